/*
 * Paints chart points as discs or squares, each reporting through getSize() the full extent it
 * covers, outline included.
 */
#include "my_uikits/vy_dot_painter.h"

#include <QPainter>

QSizeF VyCircleDotPainter::getSize() const {
  const qreal d = 2 * (_radius + _strokeWidth);
  return {d, d};
}

void VyCircleDotPainter::draw(QPainter& painter, QPointF point) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The ring lies outside the disc, so a radius-2 dot with a 3-wide ring is 10 across.
  if (_strokeWidth > 0) {
    painter.setPen(QPen(_strokeColor, _strokeWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path runs half a stroke outside the disc: radius 2 and
    // width 3 give 3.5, covering 2 to 5.
    const qreal r = _radius + _strokeWidth / 2;
    painter.drawEllipse(point, r, r);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(_color);
  painter.drawEllipse(point, _radius, _radius);
  painter.restore();
}

QSizeF VySquareDotPainter::getSize() const {
  // Half the border falls outside on each side: size 8 with a 2-wide border spans 10.
  const qreal d = _size + _strokeWidth;
  return {d, d};
}

void VySquareDotPainter::draw(QPainter& painter, QPointF point) const {
  painter.save();
  const QRectF square(point.x() - _size / 2, point.y() - _size / 2, _size, _size);
  painter.fillRect(square, _color);
  if (_strokeWidth > 0) {
    painter.setPen(QPen(_strokeColor, _strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square);
  }
  painter.restore();
}
