/*
 * Draws one digit centred in the widget and steps it with a looping animation. Each animation
 * value is cut down to a digit in _onValue, which asks for a repaint only when the digit changes,
 * so the frames in between cost no painting.
 */
#include "my_uikits/vy_loading_text.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

VyLoadingText::VyLoadingText(QWidget* parent) : QWidget(parent) {
  _font = QFont(QStringLiteral("NotoMono"));
  _font.setPixelSize(16);
  _animation.setStartValue(0.0);
  _animation.setEndValue(10.0);
  _animation.setDuration(kCycleMs);
  _animation.setLoopCount(-1);
  connect(&_animation, &QVariantAnimation::valueChanged, this, &VyLoadingText::_onValue);
}

void VyLoadingText::setTextStyle(const QFont& font, const QColor& color) {
  if (font == _font && color == _color) return;
  _font = font;
  _color = color;
  updateGeometry();
  update();
}

void VyLoadingText::_onValue(const QVariant& value) {
  // The loop's end value 10.0 would give 10; the modulo folds it to 0, where the next loop begins.
  // 7.9 gives 7.
  const int digit = int(std::floor(value.toReal())) % 10;
  if (digit == _digit) return;
  _digit = digit;
  update();
}

QSize VyLoadingText::sizeHint() const {
  const QFontMetrics fm(_font);
  return {fm.horizontalAdvance(QLatin1Char('0')), fm.height()};
}

void VyLoadingText::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _animation.start();
}

void VyLoadingText::hideEvent(QHideEvent* event) {
  _animation.stop();
  QWidget::hideEvent(event);
}

void VyLoadingText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(_font);
  painter.setPen(_color);
  painter.drawText(rect(), Qt::AlignCenter, QString::number(_digit));
}
