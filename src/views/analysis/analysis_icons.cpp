/*
 * Paints icons at run time on transparent pixmaps: arrow draws one right-pointing shape and
 * rotates the painter for the other directions, while clock derives its measures from the
 * requested size.
 */
#include "views/analysis/analysis_icons.h"

#include "my_uikits/vy_theme.h"

#include <QPainter>
#include <QPainterPath>

QIcon AnalysisIcons::arrow(Arrow direction) {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The origin moves to the centre first, so the rotation turns the arrow about the middle of the
  // pixmap.
  painter.translate(24, 24);
  switch (direction) {
    case Arrow::left: painter.rotate(180); break;
    case Arrow::up: painter.rotate(-90); break;
    case Arrow::down: painter.rotate(90); break;
    case Arrow::right: break;
  }
  QPainterPath head;
  head.moveTo(14, 0);
  head.lineTo(-2, -13);
  head.lineTo(-2, 13);
  head.closeSubpath();
  const QColor color = VyTheme::onPrimaryContainer();
  painter.fillPath(head, color);
  painter.setPen(QPen(color, 6, Qt::SolidLine, Qt::FlatCap));
  // The shaft ends at 0, inside the head that begins at -2, so no gap shows between them.
  painter.drawLine(QPointF(-14, 0), QPointF(0, 0));
  return QIcon(pixmap);
}

QPixmap AnalysisIcons::clock(int size, const QColor& color) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal w = size / 10.0;
  painter.setPen(QPen(color, w));
  // At size 20, w is 2 and the face spans y 3.2 to 18, which leaves room for the stub on top.
  const QRectF face(w, w * 1.6, size - 2 * w, size - 2.6 * w);
  painter.drawEllipse(face);
  painter.drawLine(QPointF(size / 2.0, w * 0.2), QPointF(size / 2.0, w * 1.6));
  const QPointF centre = face.center();
  painter.drawLine(centre, centre - QPointF(0, face.height() * 0.32));
  painter.drawLine(centre, centre + QPointF(face.width() * 0.25, 0));
  return pixmap;
}
