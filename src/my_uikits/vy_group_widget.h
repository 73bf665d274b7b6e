#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// A rounded frame with its title set into the top edge, around one child.
class VyGroupWidget : public QWidget {
  Q_OBJECT
 public:
  VyGroupWidget(const QString& title, QWidget* child, const QColor& borderColor, const QColor& titleBackground,
                qreal spacing = 10, QWidget* parent = nullptr);

  QString title() const;
  QWidget* child() const { return _child; }
  QLabel* titleLabel() const { return _title; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF _frameRect() const;

  QWidget* _child;
  QLabel* _title;
  QColor _borderColor;
};
