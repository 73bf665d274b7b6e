#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A spinning ring with a short text over it (a percentage while the link is scanned). It spins only while shown.
class CircularBusyIndicator : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 46;

  explicit CircularBusyIndicator(const QString& label = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  QString label() const { return _label; }
  bool isSpinning() const { return _spin.state() == QAbstractAnimation::Running; }

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QString _label;
  QVariantAnimation _spin;
};
