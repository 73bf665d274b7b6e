#pragma once

#include "my_uikits/vy_dot_painter.h"

#include <QFont>
#include <QString>

// Marks a chart point whose value lies above the top of the chart: an arrow on a disc. A point above the plot is
// pulled inside so the disc is drawn whole, touching the top edge.
class OrvikSymbolPainter final : public VyDotPainter {
 public:
  explicit OrvikSymbolPainter(const QColor& color, const QString& symbol = QStringLiteral("\u2191"), qreal size = 20)
      : _symbol(symbol), _color(color), _size(size) {}

  QSizeF getSize() const override;
  void draw(QPainter& painter, QPointF point) const override;

  QString symbol() const { return _symbol; }
  QColor color() const { return _color; }
  qreal size() const { return _size; }

  bool operator==(const OrvikSymbolPainter& other) const {
    return _symbol == other._symbol && _color == other._color && _size == other._size;
  }

 private:
  QFont _font() const;

  QString _symbol;
  QColor _color;
  qreal _size;
};
