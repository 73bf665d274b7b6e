#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

// Draws one chart point. Points are given in the plot's own coordinates: (0, 0) is its top-left corner, so a
// negative y lies above the plot.
class VyDotPainter {
 public:
  virtual ~VyDotPainter() = default;
  virtual QSizeF getSize() const = 0;
  virtual void draw(QPainter& painter, QPointF point) const = 0;
};

// A filled disc with a ring around it.
class VyCircleDotPainter final : public VyDotPainter {
 public:
  VyCircleDotPainter(qreal radius, const QColor& color, qreal strokeWidth = 0, const QColor& strokeColor = Qt::white)
      : _radius(radius), _color(color), _strokeWidth(strokeWidth), _strokeColor(strokeColor) {}

  QSizeF getSize() const override;
  void draw(QPainter& painter, QPointF point) const override;

  qreal radius() const { return _radius; }
  QColor color() const { return _color; }
  qreal strokeWidth() const { return _strokeWidth; }
  QColor strokeColor() const { return _strokeColor; }

 private:
  qreal _radius;
  QColor _color;
  qreal _strokeWidth;
  QColor _strokeColor;
};

// A filled square with a border.
class VySquareDotPainter final : public VyDotPainter {
 public:
  VySquareDotPainter(qreal size, const QColor& color, qreal strokeWidth = 0, const QColor& strokeColor = Qt::white)
      : _size(size), _color(color), _strokeWidth(strokeWidth), _strokeColor(strokeColor) {}

  QSizeF getSize() const override;
  void draw(QPainter& painter, QPointF point) const override;

 private:
  qreal _size;
  QColor _color;
  qreal _strokeWidth;
  QColor _strokeColor;
};
