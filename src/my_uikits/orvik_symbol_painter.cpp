/*
 * Draws a coloured disc centred on a chart point with a white symbol in its middle. getSize
 * measures the symbol, not the disc, with the font draw uses, which keeps the text centred.
 */
#include "my_uikits/orvik_symbol_painter.h"

#include <QFontMetricsF>
#include <QPainter>

QFont OrvikSymbolPainter::_font() const {
  QFont f;
  // Qt rejects pixel sizes of zero or less, hence the floor of 1.
  f.setPixelSize(qMax(1, qRound(_size)));
  f.setWeight(QFont::DemiBold);
  return f;
}

QSizeF OrvikSymbolPainter::getSize() const { return QFontMetricsF(_font()).size(Qt::TextSingleLine, _symbol); }

void OrvikSymbolPainter::draw(QPainter& painter, QPointF point) const {
  painter.save();
  // Above the plot: move down so the disc's centre sits half a disc below the top edge.
  if (point.y() < 0) painter.translate(0, _size / 2 - point.y());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_color);
  painter.drawEllipse(point, _size / 2, _size / 2);
  painter.setFont(_font());
  painter.setPen(Qt::white);
  const QSizeF text = getSize();
  painter.drawText(QRectF(point.x() - text.width() / 2, point.y() - text.height() / 2, text.width(), text.height()),
                   Qt::AlignCenter, _symbol);
  painter.restore();
}
