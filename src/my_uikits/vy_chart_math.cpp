/*
 * Does the arithmetic for charts: choosing axis steps and labels, finding the point nearest a
 * touch, and thinning curves to screen columns. An axis goes from autoInterval, which settles on a
 * round step through niceInterval, to ticks, which puts the two ends around the multiples from
 * innerMultiples; formatValue takes its decimals from the same step. Nothing is stored between
 * calls. The fast touch search relies on the order isSortedByX tests for, so its flag must be true
 * to the data.
 */
#include "my_uikits/vy_chart_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Far more ticks than any screen can show; caps the work for a tiny interval over a wide range.
constexpr int kMaxTicks = 2000;

// Gives 0 for a step that is zero, negative, infinite or NaN, which innerMultiples reads as no
// ticks. A step of 1 over 0 to 10000 would pass the cap, so it becomes niceInterval(5) = 5.
double effectiveInterval(double min, double max, double interval) {
  if (!(interval > 0) || !std::isfinite(interval)) return 0;
  if ((max - min) / interval > kMaxTicks) return VyChartAxis::niceInterval((max - min) / kMaxTicks);
  return interval;
}
}  // namespace

// Rounds up to 1, 2, 5 or 10 times a power of ten. For 37 the magnitude is 10; 10 and 20 are too
// small, so the result is 50. Zero, negative and non-finite input gives 1.
double VyChartAxis::niceInterval(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    // A little slack so 20.000000001 still counts as 20.
    if (step * magnitude >= raw * (1 - 1e-9)) return step * magnitude;
  }
  return 10 * magnitude;
}

double VyChartAxis::autoInterval(double min, double max, double lengthPx, double minSpacingPx) {
  const double range = max - min;
  if (!(range > 0) || !(lengthPx > 0)) return niceInterval(range);
  // 0 to 100 on 300 px with 40 px spacing allows 7 gaps. 100 / 7 = 14.3 rounds up to 20, so 5 gaps
  // of 60 px result. An axis shorter than one spacing still counts as one gap.
  const double allowed = std::max(1.0, std::floor(lengthPx / minSpacingPx));
  return niceInterval(range / allowed);
}

QList<double> VyChartAxis::innerMultiples(double min, double max, double interval) {
  QList<double> out;
  const double step = effectiveInterval(min, max, interval);
  if (!(max > min) || step <= 0) return out;
  const double eps = step * 1e-9;
  // Multiplying k by the step, rather than adding the step up, keeps rounding errors from piling
  // up. From 3 to 20 in steps of 5 this gives 5, 10 and 15; the margin eps leaves out values that
  // fall on either end.
  for (double k = std::ceil(min / step); k * step < max - eps; k += 1) {
    const double v = k * step;
    if (v > min + eps) out.append(v);
  }
  return out;
}

// The ends come first and last even when they are no multiples: 3 to 20 by 5 gives 3, 5, 10, 15,
// 20. An empty or reversed range gives only min.
QList<double> VyChartAxis::ticks(double min, double max, double interval) {
  QList<double> out{min};
  if (!(max > min)) return out;
  out.append(innerMultiples(min, max, interval));
  out.append(max);
  return out;
}

QString VyChartAxis::formatValue(double value, double interval) {
  int decimals = 0;
  // A step of 0.05 has -log10 = 1.3 and gets 2 decimals; steps of 1 and more get none. The slack
  // keeps 0.1 at 1 decimal if the logarithm comes out slightly high.
  if (interval > 0 && interval < 1) decimals = std::min(6, int(std::ceil(-std::log10(interval) - 1e-9)));
  // Half-interval noise (0.30000000004) must not show, and -0 reads as 0.
  const double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
  return QString::number(rounded == 0 ? 0.0 : rounded, 'f', decimals);
}

bool VyChartTouch::isSortedByX(const QList<QPointF>& spots) {
  return std::is_sorted(spots.cbegin(), spots.cend(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
}

int VyChartTouch::nearestSpotIndex(const QList<QPointF>& spots, double x, double maxDistance, bool sortedByX) {
  if (spots.isEmpty() || !std::isfinite(x) || !(maxDistance >= 0)) return -1;
  int best = -1;
  double bestDistance = maxDistance;
  const auto consider = [&](int i) {
    const double d = std::abs(spots[i].x() - x);
    // A point exactly maxDistance away still counts while nothing has been found. On a tie the
    // lower index wins, so x = 5 between points at 4 and 6 picks the earlier one.
    if (d < bestDistance || (d == bestDistance && (best < 0 || i < best))) {
      best = i;
      bestDistance = d;
    }
  };
  if (sortedByX) {
    // A binary search, valid only when x never decreases along the list.
    const auto it =
        std::lower_bound(spots.cbegin(), spots.cend(), x, [](const QPointF& p, double value) { return p.x() < value; });
    const int i = int(it - spots.cbegin());
    // The nearest is the first at or after x, or the last before it; among equal x the first of them.
    if (i > 0) {
      const double before = spots[i - 1].x();
      // For x values 1, 4, 4, 9 and a touch at 5, i is 3 and the point before is the second 4.
      // This steps back to index 1, the answer the full scan would give.
      const int firstOfBefore = int(std::lower_bound(spots.cbegin(), spots.cend(), before,
                                                     [](const QPointF& p, double value) { return p.x() < value; }) -
                                    spots.cbegin());
      consider(firstOfBefore);
    }
    if (i < spots.size()) consider(i);
    return best;
  }
  for (int i = 0; i < spots.size(); ++i) consider(i);
  return best;
}

// Reduces each run of points in one column to at most four: first, highest, lowest and last. Peaks
// survive and the line still joins its neighbours where it did.
QPolygonF VyChartDecimate::toPixelColumns(const QPolygonF& pixels, double columnWidth) {
  QPolygonF out;
  if (pixels.size() <= 2 || !(columnWidth > 0)) return pixels;
  out.reserve(int(std::min<qsizetype>(pixels.size(), 4096)));
  int column = 0;
  bool open = false;
  QPointF first, last, low, high;
  int lowAt = 0, highAt = 0, count = 0;
  const auto flush = [&] {
    out.append(first);
    if (count > 1) {
      // The two extremes in the order they were met, skipping those that are the first or last point already.
      const QPointF& a = lowAt <= highAt ? low : high;
      const QPointF& b = lowAt <= highAt ? high : low;
      if (a != first && a != last) out.append(a);
      if (b != first && b != last && b != a) out.append(b);
      out.append(last);
    }
  };
  for (int i = 0; i < pixels.size(); ++i) {
    const QPointF& p = pixels[i];
    // Floor, not a plain cast: x = -0.5 belongs to column -1, while a cast would put it in column
    // 0.
    const int c = int(std::floor(p.x() / columnWidth));
    if (!open || c != column) {
      if (open) flush();
      open = true;
      column = c;
      first = last = low = high = p;
      lowAt = highAt = i;
      count = 1;
      continue;
    }
    last = p;
    ++count;
    // Pixel y grows downwards: "low" is the smallest y, the top of the column.
    if (p.y() < low.y()) {
      low = p;
      lowAt = i;
    }
    if (p.y() > high.y()) {
      high = p;
      highAt = i;
    }
  }
  // The loop writes a column only when the next one begins, so the last is still waiting here.
  if (open) flush();
  return out;
}

// Finds the smallest y, the highest point on screen, that the line reaches in each column. Columns
// it does not touch stay at infinity.
QList<double> VyChartDecimate::columnTops(const QPolygonF& pixels, double left, double columnWidth, int columns) {
  QList<double> tops(qMax(0, columns), std::numeric_limits<double>::infinity());
  if (columns <= 0 || !(columnWidth > 0) || pixels.isEmpty()) return tops;
  const auto touch = [&](int c, double y) {
    if (c >= 0 && c < columns && y < tops[c]) tops[c] = y;
  };
  // A single point forms no segment, so the loop below would miss it.
  if (pixels.size() == 1) {
    touch(int(std::floor((pixels[0].x() - left) / columnWidth)), pixels[0].y());
    return tops;
  }
  for (int i = 1; i < pixels.size(); ++i) {
    // Column units from here on.
    const double x0 = (pixels[i - 1].x() - left) / columnWidth, y0 = pixels[i - 1].y();
    const double x1 = (pixels[i].x() - left) / columnWidth, y1 = pixels[i].y();
    if (x1 < 0 || x0 >= columns) continue;
    const int first = qMax(0, int(std::floor(x0)));
    const int last = qMin(columns - 1, int(std::floor(x1)));
    // A vertical piece stays in one column and would divide by zero in the slope.
    if (x1 <= x0) {
      touch(first, qMin(y0, y1));
      continue;
    }
    const double slope = (y1 - y0) / (x1 - x0);
    for (int c = first; c <= last; ++c) {
      // A straight piece is highest at one of its ends within the column.
      const double a = qMax(x0, double(c)), b = qMin(x1, double(c + 1));
      // From (0.5, 10) to (2.5, 30) in column units the slope is 10, so columns 0, 1 and 2 get 10,
      // 15 and 25.
      touch(c, qMin(y0 + (a - x0) * slope, y0 + (b - x0) * slope));
    }
  }
  return tops;
}
