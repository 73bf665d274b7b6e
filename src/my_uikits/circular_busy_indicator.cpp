/*
 * Draws an arc whose angle and length both follow one looping animation from 0 to 1. Each tick
 * requests a repaint and paintEvent reads the current value, so the motion needs no other state.
 */
#include "my_uikits/circular_busy_indicator.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {
const QColor kRingColor = QColor::fromRgba(0xFFA0F0FEu);
constexpr int kCycleMs = 1400;
}  // namespace

CircularBusyIndicator::CircularBusyIndicator(const QString& label, QWidget* parent) : QWidget(parent), _label(label) {
  setFixedSize(kSize, kSize);
  _spin.setStartValue(0.0);
  _spin.setEndValue(1.0);
  _spin.setDuration(kCycleMs);
  // A count of -1 loops until hideEvent stops it.
  _spin.setLoopCount(-1);
  connect(&_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void CircularBusyIndicator::setLabel(const QString& label) {
  if (label == _label) return;
  _label = label;
  update();
}

void CircularBusyIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _spin.start();
}

void CircularBusyIndicator::hideEvent(QHideEvent* event) {
  _spin.stop();
  QWidget::hideEvent(event);
}

void CircularBusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal t = _spin.currentValue().toReal();
  // No fixed end: the arc turns and breathes between a short and a long sweep.
  const qreal sweep = 30 + 240 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * t));
  // Two whole turns per cycle make the jump from 1 back to 0 invisible. Subtracting half the sweep
  // lets the arc grow evenly about its middle: at t = 0.5 the sweep is 270 and the start -495.
  const qreal start = -360 * 2 * t - sweep / 2;
  QPen pen(kRingColor, 4);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  // The inset is half the pen width, which keeps the stroke inside the widget.
  const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
  // drawArc takes sixteenths of a degree: at t = 0 it gets 240 and -480.
  painter.drawArc(ring, qRound(-start * 16), qRound(-sweep * 16));

  QFont f = font();
  f.setPixelSize(12);
  painter.setFont(f);
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, _label);
}
