#pragma once

#include <QColor>
#include <QDialog>

// Base of the kit's dialogs: a frameless rounded card centred over its parent's window. Opened with open(), it
// takes all input until it closes, and a click outside it closes it (result Rejected) without reaching what lies
// under it.
class VyModalCard : public QDialog {
  Q_OBJECT
 public:
  explicit VyModalCard(QWidget* parent = nullptr, qreal cornerRadius = 12);

  void setCardBackground(const QColor& color);
  QColor cardBackground() const { return _background; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _centreOverParent();

  qreal _cornerRadius;
  QColor _background;
};
