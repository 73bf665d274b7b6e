#pragma once

#include <QColor>
#include <QPixmap>
#include <QSizeF>

// A rounded rectangle of one colour, antialiased, drawn once and kept for every caller that asks for the same one.
// Meters that repaint many times a second copy it instead of filling a clipped path, which was most of the paint
// time of a page of 256 tiles. UI thread only.
QPixmap vyRoundedSwatch(QSizeF size, qreal radius, const QColor& color, qreal devicePixelRatio);
