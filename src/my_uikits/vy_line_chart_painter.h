#pragma once

#include "my_uikits/vy_line_chart_data.h"

#include <QRectF>

class QPainter;

// Maps chart values to pixels for one plot rectangle. A range of zero width maps everything to its start.
class VyChartMapping {
 public:
  VyChartMapping(const QRectF& plot, double minX, double maxX, double minY, double maxY);

  QPointF toPixel(const QPointF& value) const { return {pixelX(value.x()), pixelY(value.y())}; }
  double pixelX(double x) const { return _plot.left() + (x - _minX) * _sx; }
  double pixelY(double y) const { return _plot.bottom() - (y - _minY) * _sy; }
  double valueX(double px) const;
  // Value units per pixel along x; 0 when the x range is empty.
  double valuePerPixelX() const { return _sx > 0 ? 1.0 / _sx : 0; }
  const QRectF& plot() const { return _plot; }

 private:
  QRectF _plot;
  double _minX, _minY;
  double _sx = 0, _sy = 0;
};

// Draws a VyLineChartData in layers. Nothing here keeps state; VyLineChart caches what these draw.
namespace VyLineChartPainter {
// The plot inside `area` once the shown titles have their reserved room.
QRectF plotRect(const VyLineChartData& data, const QRectF& area);

// What stays while points come and go: plot background, grid and axis labels. Labels are kept inside `bounds`
// (the area itself when it is null).
void paintFrame(QPainter& painter, const VyLineChartData& data, const QRectF& area, const QRectF& bounds = {});
// The series with their fills and dots.
// `sortedByX` may give, per series, whether its spots are sorted by x (so it need not be worked out here).
void paintSeries(QPainter& painter, const VyLineChartData& data, const QRectF& area, const QList<bool>& sortedByX = {});
// Touched-point highlights and the tooltip box. `bounds` is where the tooltip must stay (the widget).
void paintTouch(QPainter& painter, const VyLineChartData& data, const QRectF& area, const QRectF& bounds,
                const QList<VyTouchedSpot>& touched);

// The whole chart in one go (frame, then series).
void paint(QPainter& painter, const VyLineChartData& data, const QRectF& area);

// The values each side's label callback is asked at, for this plot size.
QList<double> xTickValues(const VyLineChartData& data, const VyAxisTitles& titles, const QRectF& plot);
QList<double> yTickValues(const VyLineChartData& data, const VyAxisTitles& titles, const QRectF& plot);
}  // namespace VyLineChartPainter
