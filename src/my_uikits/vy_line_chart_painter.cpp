/*
 * Turns chart data into painter calls in three passes: the frame with its grid and labels, the
 * series with fills and dots, and the touch highlights with the tooltip. Each pass works out the
 * plot rectangle and a value-to-pixel mapping from the same data and area, so the passes line up
 * only when their callers give them the same area. Series are cut into runs of finite points, then
 * filled, stroked and, where points are dense, thinned; neighbouring vertical lines that look
 * alike are drawn together. The passes keep no state between calls and restore the painter's
 * settings before they return.
 */
#include "my_uikits/vy_line_chart_painter.h"

#include "my_uikits/vy_chart_math.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace {
// Applies where no interval is set. Labels and grid lines both go through xInterval or yInterval,
// so with the same settings they get the same step.
constexpr double kMinTickSpacingPx = 40;

// Rejects infinities as well as NaN, and in x as well as in y.
bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// A requested interval of zero, below zero or NaN fails the test and gives way to the automatic
// one, which depends on the plot's width and so changes when the chart is resized.
double xInterval(const VyLineChartData& data, qreal requested, const QRectF& plot) {
  return requested > 0 ? requested : VyChartAxis::autoInterval(data.minX, data.maxX, plot.width(), kMinTickSpacingPx);
}

double yInterval(const VyLineChartData& data, qreal requested, const QRectF& plot) {
  return requested > 0 ? requested : VyChartAxis::autoInterval(data.minY, data.maxY, plot.height(), kMinTickSpacingPx);
}

// The clip for the series: the plot's edges on the clipped sides, far away on the others.
QRectF clipRect(const VyClipData& clip, const QRectF& plot, const QRectF& area) {
  // An open side still needs a number, so it lies 100000 pixels beyond the area. With only `top`
  // set, the clip starts at the plot's top edge and is in effect unlimited to the left, right and
  // bottom.
  const QRectF outer = area.united(plot).adjusted(-1e5, -1e5, 1e5, 1e5);
  return QRectF(QPointF(clip.left ? plot.left() : outer.left(), clip.top ? plot.top() : outer.top()),
                QPointF(clip.right ? plot.right() : outer.right(), clip.bottom ? plot.bottom() : outer.bottom()));
}

enum class Side { left, top, right, bottom };

// `at` is the pixel position of the value along the side's axis. The text is centred on it, and
// `space` moves the text away from the plot across the axis.
void paintLabel(QPainter& painter, const VyAxisLabel& label, Side side, double at, const QRectF& plot,
                const QRectF& area) {
  const QFontMetricsF fm(label.font);
  const QSizeF size(fm.horizontalAdvance(label.text), fm.height());
  QPointF topLeft;
  switch (side) {
    case Side::left: topLeft = {plot.left() - label.space - size.width(), at - size.height() / 2}; break;
    case Side::right: topLeft = {plot.right() + label.space, at - size.height() / 2}; break;
    case Side::top: topLeft = {at - size.width() / 2, plot.top() - label.space - size.height()}; break;
    case Side::bottom: topLeft = {at - size.width() / 2, plot.bottom() + label.space}; break;
  }
  // Labels at the range ends would be cut by the widget's edge; shift them inside.
  if (side == Side::top || side == Side::bottom) {
    // In an area from 0 to 100, a label 30 wide centred at 95 would start at 80 and is moved to
    // 70. The qMax keeps the upper limit from falling below the lower one when the text is wider
    // than the area; such a label starts at the left edge and runs over on the right.
    topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - size.width())));
  } else {
    topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - size.height())));
  }
  painter.setFont(label.font);
  painter.setPen(label.color);
  painter.drawText(QRectF(topLeft, size), Qt::AlignCenter | Qt::TextSingleLine, label.text);
}

void paintSideLabels(QPainter& painter, const VyAxisTitles& titles, Side side, const QList<double>& values,
                     const VyChartMapping& map, const QRectF& bounds) {
  if (!titles.show || !titles.label) return;
  // The owner's callback runs once for each value on each frame paint. No label and a label with
  // empty text are skipped alike.
  for (const double v : values) {
    const std::optional<VyAxisLabel> label = titles.label(v);
    if (!label || label->text.isEmpty()) continue;
    const bool horizontal = side == Side::top || side == Side::bottom;
    paintLabel(painter, *label, side, horizontal ? map.pixelX(v) : map.pixelY(v), map.plot(), bounds);
  }
}

std::shared_ptr<const VyDotPainter> defaultDot(const VyLineSeries& series) {
  return std::make_shared<VyCircleDotPainter>(4, series.color, 1, series.color.darker(130));
}

// The series in pixels, one polygon per run of finite points: a point that is not finite breaks the line (a
// stretch with no data shows as a gap, not as a line drawn across it).
QList<QPolygonF> toPixelRuns(const VyLineSeries& series, const VyChartMapping& map) {
  QList<QPolygonF> runs;
  bool open = false;
  for (const QPointF& spot : series.spots) {
    if (!finite(spot)) {
      open = false;
      continue;
    }
    // A run is opened when a finite point arrives, not when a gap ends, so no run is ever empty
    // and the fill code may call first() and last() on it. Two points, two NaNs and one more point
    // give runs of two and one.
    if (!open) runs.append(QPolygonF());
    open = true;
    runs.last().append(map.toPixel(spot));
  }
  return runs;
}

// Never below 1, also for a painter without a device, so callers can divide by it.
qreal devicePixelRatio(const QPainter& painter) {
  return painter.device() ? qMax<qreal>(1, painter.device()->devicePixelRatio()) : 1;
}

// The area under a series sorted by x, drawn as an image built column by column: one blend of the area instead of
// a polygon with thousands of edges (the rasteriser is slow with those), and a smooth top edge for free.
void paintColumnFill(QPainter& painter, const QPolygonF& line, const QColor& color, const QRectF& plot,
                     const QRectF& clip) {
  const qreal dpr = devicePixelRatio(painter);
  // Only as wide as the line (sorted by x): a line broken into many runs costs no more than one.
  const qreal left = qMax(plot.left(), std::floor(line.first().x()));
  // Together with `left` this limits the image to whole pixels around the run and to the plot's
  // sides; the intersection below then applies the clip as well.
  const qreal right = qMin(plot.right(), std::ceil(line.last().x()));
  const QRectF box = QRectF(QPointF(left, clip.top()), QPointF(right, plot.bottom())).intersected(clip);
  const int columns = int(std::ceil(box.width() * dpr));
  if (box.isEmpty() || columns <= 0) return;
  // One top per device pixel column: at a pixel ratio of 2 the step is 0.5. A column whose top is
  // not finite gets no fill.
  const QList<double> tops = VyChartDecimate::columnTops(line, box.left(), 1.0 / dpr, columns);
  // Rows in device pixels from the highest top (or the box's top) down to the plot's bottom.
  double highest = std::numeric_limits<double>::infinity();
  for (const double t : tops) highest = qMin(highest, t);
  // Nothing to fill: either no column has a top, or the whole line lies at or below the box's
  // bottom.
  if (!std::isfinite(highest) || highest >= box.bottom()) return;
  const qreal top = qMax(box.top(), highest);
  // The image starts at the highest top, not at the box's top, which saves rows above the line.
  // With a bottom of 300, a highest top of 250.25 and a ratio of 2, the height is 99.5 device
  // pixels, rounded up to 100 rows.
  const int rows = int(std::ceil((box.bottom() - top) * dpr));
  if (rows <= 0) return;

  QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The image format stores colours already multiplied by alpha, so the colour is converted once
  // here. A partly covered pixel must then scale all four channels by the same factor.
  const QRgb full = qPremultiply(color.rgba());
  const int fullA = qAlpha(full), fullR = qRed(full), fullG = qGreen(full), fullB = qBlue(full);
  // Column by column, so the work follows the filled area rather than the whole box.
  auto* bits = reinterpret_cast<QRgb*>(image.bits());
  // bytesPerLine counts bytes while `bits` steps in pixels, hence the division.
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  for (int c = 0; c < columns; ++c) {
    if (!std::isfinite(tops[c])) continue;
    // The column's top in device rows from the image's top. A line above the box gives a negative
    // value, which becomes 0 so that the column is filled from the first row.
    const double t = qMax(0.0, (tops[c] - top) * dpr);
    if (t >= rows) continue;
    const int edge = int(std::floor(t));
    // The pixel the line's top edge passes through is covered in part.
    const double k = edge + 1 - t;
    // With t = 2.25, edge is 2 and k is 0.75: row 2 gets three quarters of the colour, and row 3
    // and those below get all of it.
    bits[edge * stride + c] = qRgba(int(fullR * k), int(fullG * k), int(fullB * k), int(fullA * k));
    for (int y = edge + 1; y < rows; ++y) bits[y * stride + c] = full;
  }
  // Makes the image's pixels count as device pixels, so it is drawn at its logical size and not
  // dpr times too large.
  image.setDevicePixelRatio(dpr);
  painter.drawImage(QPointF(box.left(), top), image);
}

// For series not sorted by x, where the line can have several heights in one column. Two corners
// on the plot's bottom, below the last and the first point, close the area. It stays within the
// clip through the painter's own clip region.
void paintPolygonFill(QPainter& painter, const QPolygonF& line, const QColor& color, const QRectF& plot) {
  QPolygonF area = line;
  area.append(QPointF(line.last().x(), plot.bottom()));
  area.append(QPointF(line.first().x(), plot.bottom()));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(area);
}

// The fill comes first so that the line lies over it. A single point has no area and gets no fill.
// `sorted` chooses the column image over the polygon and also permits thinning.
void paintOneRun(QPainter& painter, const VyLineSeries& series, const QPolygonF& pixels, const VyChartMapping& map,
                 bool sorted, const QRectF& clip) {
  if (series.filled && series.fillColor.alpha() > 0 && pixels.size() > 1) {
    if (sorted)
      paintColumnFill(painter, pixels, series.fillColor, map.plot(), clip);
    else
      paintPolygonFill(painter, pixels, series.fillColor, map.plot());
  }
  if (series.width > 0 && series.color.alpha() > 0) {
    // More points than pixel columns: draw only what lands on a pixel.
    const qreal columnWidth = 1.0 / devicePixelRatio(painter);
    // The limit is two points per device column: a plot 600 wide at a ratio of 2 has 1200 columns,
    // so a run is thinned above 2400 points. Thinning needs points in x order, so unsorted runs
    // are drawn whole.
    const QPolygonF line = sorted && pixels.size() > 2 * map.plot().width() / columnWidth
                               ? VyChartDecimate::toPixelColumns(pixels, columnWidth)
                               : pixels;
    // The polygon fill turns antialiasing off, so it has to be set again for the line.
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(series.color, series.width);
    pen.setCapStyle(series.cap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A run of one point, such as a value between two gaps, has no segment for a polyline to draw.
    if (line.size() == 1)
      painter.drawPoint(line.first());
    else
      painter.drawPolyline(line);
  }
}

// `sorted` describes the whole series but holds for each run too, since a run keeps the order of
// the spots and the mapping never reverses x.
void paintOneSeries(QPainter& painter, const VyLineSeries& series, const VyChartMapping& map, bool sorted,
                    const QRectF& clip) {
  if (series.spots.isEmpty()) return;
  for (const QPolygonF& run : toPixelRuns(series, map)) paintOneRun(painter, series, run, map, sorted, clip);
}

// A vertical two-point line without dots or fill, which can be drawn with others like it in one go.
bool isPlainVertical(const VyLineSeries& s) {
  // The batch draws each line as a plain rectangle. That can stand for flat and square caps but
  // not for round ones, so those go the normal way.
  return s.spots.size() == 2 && s.spots[0].x() == s.spots[1].x() && finite(s.spots[0]) && finite(s.spots[1]) &&
         !s.filled && !s.showDot && s.cap != Qt::RoundCap && s.width > 0;
}

// The order of the two points does not matter: 0 to 10 matches 10 to 0. Width and cap must match
// as well, because a square cap lengthens the span by half the width at each end.
bool sameSpan(const VyLineSeries& a, const VyLineSeries& b) {
  return qMin(a.spots[0].y(), a.spots[1].y()) == qMin(b.spots[0].y(), b.spots[1].y()) &&
         qMax(a.spots[0].y(), a.spots[1].y()) == qMax(b.spots[0].y(), b.spots[1].y()) && a.width == b.width &&
         a.cap == b.cap;
}

// Vertical lines over the same span (the analysis lines): drawn once into a one-pixel-high row, which is then
// stretched over the span. Hundreds of rows of short runs each would cost far more.
void paintVerticalBatch(QPainter& painter, const QList<VyLineSeries>& series, int from, int to,
                        const VyChartMapping& map, const QRectF& clip) {
  const VyLineSeries& first = series[from];
  const qreal capExtent = first.cap == Qt::SquareCap ? first.width / 2 : 0;
  const double y0 = map.pixelY(qMax(first.spots[0].y(), first.spots[1].y())) - capExtent;
  const double y1 = map.pixelY(qMin(first.spots[0].y(), first.spots[1].y())) + capExtent;
  const QRectF band = QRectF(QPointF(clip.left(), y0), QPointF(clip.right(), y1)).intersected(clip);
  if (band.isEmpty()) return;
  double left = std::numeric_limits<double>::infinity(), right = -left;
  for (int i = from; i <= to; ++i) {
    const double x = map.pixelX(series[i].spots[0].x());
    left = qMin(left, x - series[i].width / 2);
    right = qMax(right, x + series[i].width / 2);
  }
  // Widened to whole pixels so that the antialiased outer edges fit in the row, then cut to the
  // band, so lines outside the clip add no columns.
  const QRectF box =
      QRectF(QPointF(std::floor(left), band.top()), QPointF(std::ceil(right), band.bottom())).intersected(band);
  const qreal dpr = devicePixelRatio(painter);
  const int columns = int(std::ceil(box.width() * dpr));
  if (box.isEmpty() || columns <= 0) return;
  QImage row(columns, 1, QImage::Format_ARGB32_Premultiplied);
  row.fill(Qt::transparent);
  {
    // The block ends this painter before the row is used as a source. Rectangles are filled in
    // series order, so where lines overlap the later one blends over the earlier, as it would if
    // drawn singly.
    QPainter rp(&row);
    rp.setRenderHint(QPainter::Antialiasing);
    for (int i = from; i <= to; ++i) {
      // From chart pixels to columns of the row. With the box at 10, a line at 12.5 that is 1 wide
      // and a ratio of 2, x is 5 and w is 2, which covers columns 4 and 5.
      const double x = (map.pixelX(series[i].spots[0].x()) - box.left()) * dpr;
      const double w = series[i].width * dpr;
      rp.fillRect(QRectF(x - w / 2, 0, w, 1), series[i].color);
    }
  }
  painter.save();
  // Without smoothing the row is repeated down the span and its columns are not blurred into each
  // other.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(box, row, QRectF(0, 0, columns, 1));
  painter.restore();
}
void paintDots(QPainter& painter, const VyLineSeries& series, const VyChartMapping& map) {
  if (!series.showDot) return;
  painter.save();
  // Dot painters get positions relative to the plot's top left corner, so the origin moves there
  // and is subtracted from each position below.
  painter.translate(map.plot().topLeft());
  const QPointF origin = map.plot().topLeft();
  for (int i = 0; i < series.spots.size(); ++i) {
    const QPointF& spot = series.spots[i];
    // Goes through the full list of spots, not the thinned line, so the index the callbacks get is
    // the index in `spots`. Points in a gap are skipped before the owner is asked.
    if (!finite(spot) || !series.showDot(spot, i)) continue;
    const auto dot = series.dotPainter ? series.dotPainter(spot, series, i) : defaultDot(series);
    if (dot) dot->draw(painter, map.toPixel(spot) - origin);
  }
  painter.restore();
}

// Holds each text with its measured size, because the box must be sized and placed before the
// first text can be drawn.
struct TooltipLine {
  VyTooltipItem item;
  QSizeF size;
};
}  // namespace

// A scale stays 0 when its range is empty or reversed, or when the difference is not finite, which
// avoids a division by zero. Otherwise it is pixels per unit: 600 pixels for a range of 0 to 300
// give 2.
VyChartMapping::VyChartMapping(const QRectF& plot, double minX, double maxX, double minY, double maxY)
    : _plot(plot), _minX(minX), _minY(minY) {
  if (maxX > minX && std::isfinite(maxX - minX)) _sx = plot.width() / (maxX - minX);
  if (maxY > minY && std::isfinite(maxY - minY)) _sy = plot.height() / (maxY - minY);
}

// The inverse of pixelX. It does not limit the result to the range: a pixel left of the plot gives
// a value below _minX.
double VyChartMapping::valueX(double px) const { return _sx > 0 ? _minX + (px - _plot.left()) / _sx : _minX; }

// Hidden titles take no room, and a negative reserve counts as 0. An area 640 wide with 50
// reserved on the left and 20 on the right leaves 570. Reserves larger than the area give a size
// of 0 rather than a negative one.
QRectF VyLineChartPainter::plotRect(const VyLineChartData& data, const QRectF& area) {
  const auto reserved = [](const VyAxisTitles& t) { return t.show ? qMax<qreal>(0, t.reservedSize) : 0; };
  QRectF plot = area.adjusted(reserved(data.titles.left), reserved(data.titles.top), -reserved(data.titles.right),
                              -reserved(data.titles.bottom));
  if (plot.width() < 0) plot.setWidth(0);
  if (plot.height() < 0) plot.setHeight(0);
  return plot;
}

QList<double> VyLineChartPainter::xTickValues(const VyLineChartData& data, const VyAxisTitles& titles,
                                              const QRectF& plot) {
  return VyChartAxis::ticks(data.minX, data.maxX, xInterval(data, titles.interval, plot));
}

QList<double> VyLineChartPainter::yTickValues(const VyLineChartData& data, const VyAxisTitles& titles,
                                              const QRectF& plot) {
  return VyChartAxis::ticks(data.minY, data.maxY, yInterval(data, titles.interval, plot));
}

void VyLineChartPainter::paintFrame(QPainter& painter, const VyLineChartData& data, const QRectF& area,
                                    const QRectF& bounds) {
  const QRectF plot = plotRect(data, area);
  // A null rectangle is the default argument and means that labels are kept inside the area.
  const QRectF labelBounds = bounds.isNull() ? area : bounds;
  const VyChartMapping map(plot, data.minX, data.maxX, data.minY, data.maxY);
  painter.save();
  if (data.background.alpha() > 0) painter.fillRect(plot, data.background);

  if (data.grid.show && data.grid.width > 0) {
    QPen pen(data.grid.color, data.grid.width);
    // Setting a pattern makes the pen dashed; leaving it out for an empty list keeps the pen
    // solid.
    if (!data.grid.dashPattern.isEmpty()) pen.setDashPattern(data.grid.dashPattern);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (data.grid.horizontal) {
      // The step is the grid's own interval if set, else the left titles' interval, else an
      // automatic one. The left interval counts even when the left titles are hidden.
      const double step = yInterval(
          data, data.grid.horizontalInterval > 0 ? data.grid.horizontalInterval : data.titles.left.interval, plot);
      for (const double v : VyChartAxis::innerMultiples(data.minY, data.maxY, step))
        painter.drawLine(QPointF(plot.left(), map.pixelY(v)), QPointF(plot.right(), map.pixelY(v)));
    }
    if (data.grid.vertical) {
      const double step = xInterval(
          data, data.grid.verticalInterval > 0 ? data.grid.verticalInterval : data.titles.bottom.interval, plot);
      for (const double v : VyChartAxis::innerMultiples(data.minX, data.maxX, step))
        painter.drawLine(QPointF(map.pixelX(v), plot.top()), QPointF(map.pixelX(v), plot.bottom()));
    }
  }

  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const auto& t = data.titles;
  paintSideLabels(painter, t.left, Side::left, yTickValues(data, t.left, plot), map, labelBounds);
  // Left and right labels share the one y range, as top and bottom share the x range; the two
  // sides differ only in their interval and label settings.
  paintSideLabels(painter, t.right, Side::right, yTickValues(data, t.right, plot), map, labelBounds);
  paintSideLabels(painter, t.top, Side::top, xTickValues(data, t.top, plot), map, labelBounds);
  paintSideLabels(painter, t.bottom, Side::bottom, xTickValues(data, t.bottom, plot), map, labelBounds);
  painter.restore();
}

void VyLineChartPainter::paintSeries(QPainter& painter, const VyLineChartData& data, const QRectF& area,
                                     const QList<bool>& sortedByX) {
  const QRectF plot = plotRect(data, area);
  if (plot.isEmpty()) return;
  const VyChartMapping map(plot, data.minX, data.maxX, data.minY, data.maxY);
  painter.save();
  // Intersecting keeps a clip the caller has already set. The separate `clip` below limits the
  // size of the images built for fills and batches, since an open side alone would let them reach
  // 100000 pixels out.
  if (data.clip.any()) painter.setClipRect(clipRect(data.clip, plot, area), Qt::IntersectClip);
  // Where the image-built parts may reach: the clip, and never further than one plot size beside the plot.
  const QRectF clip = clipRect(data.clip, plot, area)
                          .intersected(plot.adjusted(-plot.width(), -plot.height(), plot.width(), plot.height()));
  for (int i = 0; i < data.series.size(); ++i) {
    const VyLineSeries& series = data.series[i];
    // Only neighbours in the list are joined, so the drawing order stays as given. If series 3, 4
    // and 5 match, they are drawn at once, `i` becomes 5 and the loop goes on with 6.
    if (isPlainVertical(series)) {
      int last = i;
      while (last + 1 < data.series.size() && isPlainVertical(data.series[last + 1]) &&
             sameSpan(series, data.series[last + 1]))
        ++last;
      if (last > i) {
        paintVerticalBatch(painter, data.series, i, last, map, clip);
        i = last;
        continue;
      }
    }
    // Flags from the caller are used as they are, so they must belong to this data and follow the
    // order of its series. For a series beyond the list's end the order is worked out here.
    const bool sorted = i < sortedByX.size() ? sortedByX[i] : VyChartTouch::isSortedByX(series.spots);
    paintOneSeries(painter, series, map, sorted, clip);
  }
  // Dots go over every line.
  for (const VyLineSeries& series : data.series) paintDots(painter, series, map);
  painter.restore();
}

void VyLineChartPainter::paintTouch(QPainter& painter, const VyLineChartData& data, const QRectF& area,
                                    const QRectF& bounds, const QList<VyTouchedSpot>& touched) {
  if (touched.isEmpty()) return;
  const QRectF plot = plotRect(data, area);
  const VyChartMapping map(plot, data.minX, data.maxX, data.minY, data.maxY);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  // Highlights, clipped like the lines they belong to.
  painter.save();
  // Set inside a second save, so that the clip is dropped again before the tooltip, which may
  // reach outside the plot.
  if (data.clip.any()) painter.setClipRect(clipRect(data.clip, plot, area), Qt::IntersectClip);
  for (const VyTouchedSpot& t : touched) {
    if (t.seriesIndex < 0 || t.seriesIndex >= data.series.size() || !finite(t.spot)) continue;  // a gap: no mark
    const VyLineSeries& series = data.series[t.seriesIndex];
    VyTouchedIndicator indicator;
    if (data.touch.touchedIndicator) {
      indicator = data.touch.touchedIndicator(series, t.spotIndex);
    } else {
      QColor line = series.color;
      // Scales the series' own opacity, so a line that is already half transparent gets a
      // highlight at a quarter.
      line.setAlphaF(line.alphaF() * 0.5);
      indicator = {line, 2, std::make_shared<VyCircleDotPainter>(5, series.color, 2, Qt::white)};
    }
    const QPointF at = map.toPixel(t.spot);
    if (indicator.lineWidth > 0 && indicator.lineColor.alpha() > 0) {
      painter.setPen(QPen(indicator.lineColor, indicator.lineWidth));
      painter.drawLine(at, QPointF(at.x(), plot.bottom()));
    }
    if (indicator.dot) {
      painter.save();
      painter.translate(plot.topLeft());
      indicator.dot->draw(painter, at - plot.topLeft());
      painter.restore();
    }
  }
  painter.restore();

  // From here on just the outer save is open, and each early return has to restore it.
  if (!data.touch.tooltipItems) {
    painter.restore();
    return;
  }
  const QList<std::optional<VyTooltipItem>> items = data.touch.tooltipItems(touched);
  const VyTooltipStyle& style = data.touch.tooltip;
  QList<TooltipLine> lines;
  std::optional<QPointF> anchor;
  // Answers are paired with touched points by position. The loop ends with the shorter list, so
  // missing answers draw nothing and surplus ones are ignored.
  for (int i = 0; i < items.size() && i < touched.size(); ++i) {
    if (!items[i] || items[i]->text.isEmpty() || !finite(touched[i].spot)) continue;
    const QFontMetricsF fm(items[i]->font);
    // Measured with the same wrapping and alignment flags as the drawing below. The height of
    // 10000 leaves room for many wrapped lines.
    const QRectF r = fm.boundingRect(QRectF(0, 0, style.maxContentWidth, 1e4), Qt::TextWordWrap | items[i]->alignment,
                                     items[i]->text);
    // A word too long to wrap can measure wider than allowed, so the width is capped.
    lines.append({*items[i], QSizeF(qMin(style.maxContentWidth, r.width()), r.height())});
    const QPointF at = map.toPixel(touched[i].spot);
    // The box goes above the highest point that has a text.
    if (!anchor || at.y() < anchor->y()) anchor = at;
  }
  if (lines.isEmpty()) {
    painter.restore();
    return;
  }
  qreal contentWidth = 0, contentHeight = 0;
  for (const TooltipLine& l : lines) {
    contentWidth = qMax(contentWidth, l.size.width());
    contentHeight += l.size.height();
  }
  const QSizeF boxSize(contentWidth + style.padding.left() + style.padding.right(),
                       contentHeight + style.padding.top() + style.padding.bottom());
  // A point outside the y range can lie far from the plot, so its height is limited to the plot's
  // edges. With the plot's top at 20, a point at -300 places the box as if it were at 20.
  const QPointF at(anchor->x(), qBound(plot.top(), anchor->y(), plot.bottom()));
  // Centred over the point with the margin between them: for a point at 200, a margin of 16 and a
  // box 40 high, the top is at 144.
  QRectF box(QPointF(at.x() - boxSize.width() / 2, at.y() - style.margin - boxSize.height()), boxSize);
  const auto keepInside = [&box](const QRectF& r, bool horizontally, bool vertically) {
    // A box larger than the rectangle is aligned to its left edge, and below to its top, because
    // qMax keeps the limits in order.
    if (horizontally) box.moveLeft(qBound(r.left(), box.left(), qMax(r.left(), r.right() - box.width())));
    if (vertically) box.moveTop(qBound(r.top(), box.top(), qMax(r.top(), r.bottom() - box.height())));
  };
  keepInside(plot, style.fitInsideHorizontally, style.fitInsideVertically);
  // Comes last so that the widget's limits win over the plot's. A box pushed down from the upper
  // edge may cover its point.
  keepInside(bounds, true, true);

  QPainterPath path;
  path.addRoundedRect(box, style.cornerRadius, style.cornerRadius);
  painter.fillPath(path, style.background);
  qreal y = box.top() + style.padding.top();
  for (const TooltipLine& l : lines) {
    painter.setFont(l.item.font);
    painter.setPen(l.item.color);
    // Each text gets the full content width, so its alignment is relative to the widest text and
    // not to its own.
    const QRectF textRect(box.left() + style.padding.left(), y, contentWidth, l.size.height());
    painter.drawText(textRect, Qt::TextWordWrap | l.item.alignment, l.item.text);
    y += l.size.height();
  }
  painter.restore();
}

// Leaves out highlights and the tooltip. Without flags from the caller, the x order of the series
// is worked out on each call.
void VyLineChartPainter::paint(QPainter& painter, const VyLineChartData& data, const QRectF& area) {
  paintFrame(painter, data, area);
  paintSeries(painter, data, area);
}
