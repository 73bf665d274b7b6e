#pragma once

#include <QColor>
#include <QFont>
#include <QVariantAnimation>
#include <QWidget>

// Stands in for a value not known yet: a digit that cycles 0 to 9 about every 0.8 s. Runs only while shown.
class VyLoadingText : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCycleMs = 800;

  explicit VyLoadingText(QWidget* parent = nullptr);

  void setTextStyle(const QFont& font, const QColor& color);
  int digit() const { return _digit; }
  bool isRunning() const { return _animation.state() == QAbstractAnimation::Running; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _onValue(const QVariant& value);

  QFont _font;
  QColor _color = Qt::black;
  int _digit = 0;
  QVariantAnimation _animation;
};
