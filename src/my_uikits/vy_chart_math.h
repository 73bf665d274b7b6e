#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>

// The chart's arithmetic, kept apart from any widget so it can be checked on its own.

namespace VyChartAxis {
// The smallest of 1, 2 or 5 times a power of ten that is at least `raw`; 1 for a raw value that is not positive.
double niceInterval(double raw);
// An interval that keeps ticks at least `minSpacingPx` apart over `lengthPx` pixels.
double autoInterval(double min, double max, double lengthPx, double minSpacingPx = 40);
// The values the chart asks a label for: both range ends, and every multiple of `interval` strictly between them.
// An empty or reversed range gives its start only.
QList<double> ticks(double min, double max, double interval);
// The multiples of `interval` strictly inside the range (where grid lines go).
QList<double> innerMultiples(double min, double max, double interval);
// A value written with as many decimals as the interval needs ("0.25" for interval 0.05, "470" for 10).
QString formatValue(double value, double interval);
}  // namespace VyChartAxis

namespace VyChartTouch {
// Index of the spot nearest to x along x, if it lies within maxDistance of it; -1 otherwise. Spots sorted by x are
// searched in logarithmic time; on a tie the earlier spot wins.
int nearestSpotIndex(const QList<QPointF>& spots, double x, double maxDistance, bool sortedByX);
bool isSortedByX(const QList<QPointF>& spots);
}  // namespace VyChartTouch

namespace VyChartDecimate {
// Reduces a polyline sorted by x (in pixels) to at most four points per pixel column: the column's first point, its
// lowest and highest in the order they occur, and its last. What lands on one pixel column looks the same.
// `columnWidth` is the width of one device pixel (1 / device pixel ratio).
QPolygonF toPixelColumns(const QPolygonF& sortedPixels, double columnWidth = 1.0);

// For `columns` columns of `columnWidth` starting at x = `left`: the smallest y the polyline (sorted by x) reaches
// within each column, segments between points included; +infinity where it does not pass.
QList<double> columnTops(const QPolygonF& sortedPixels, double left, double columnWidth, int columns);
}  // namespace VyChartDecimate
