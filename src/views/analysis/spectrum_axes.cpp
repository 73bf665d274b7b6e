/*
 * Turns sweep data and view limits into what a plot draws: tick positions, labels, the visible
 * span and one level range per pixel column. Levels stay in dBuV throughout, and the chosen unit
 * changes only the text and which round values get a tick. A full trace goes through
 * reduceToColumns; after a single spot changes, columnsOfSpot gives the range that reduceColumns
 * has to redo. Spot lists must be in ascending frequency, because they are searched by bisection.
 */
#include "views/analysis/spectrum_axes.h"

#include "orvik_connect/orvik_helper.h"

#include <algorithm>

namespace SpectrumAxes {

// For 470 to 700 MHz on 920 px with 90 px spacing there are 10 slots, so the rough step is 23. Its
// magnitude is 10; steps 10 and 20 are too small, so 50 is taken and the ticks run 500, 550 and so
// on to 700.
FrequencyTicks frequencyTicks(double from, double to, double widthPx, double minSpacingPx) {
  FrequencyTicks t;
  const double range = to - from;
  // Written as negated comparisons so that NaN is turned away too; the result then has step 0 and
  // no values.
  if (!(range > 0) || !(widthPx > 0) || !(minSpacingPx > 0)) return t;
  const double labelSlots = std::max(1.0, std::floor(widthPx / minSpacingPx));
  const double rough = range / labelSlots;
  double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  double step = magnitude;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * magnitude;
    if (step >= rough * (1 - 1e-9)) break;
  }
  t.step = step;
  // A step of 0.05 has a log of about -1.3, floored to -2, hence two decimals. The small term
  // keeps a power of ten whose log rounds low from gaining a digit.
  t.decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
  // Multiples of the step, counted rather than summed so 0.1 steps do not drift.
  const double first = std::ceil(from / step - 1e-9);
  for (double k = first;; k += 1) {
    const double v = k * step;
    // The slack keeps a tick that belongs on the upper edge when rounding puts it just above.
    if (v > to + step * 1e-9) break;
    t.values.append(v);
  }
  return t;
}

QString frequencyTickLabel(double mhz, int decimals) { return QString::number(mhz, 'f', decimals); }

QString unitName(LevelUnit unit) {
  switch (unit) {
    case LevelUnit::dBm: return QStringLiteral("dBm");
    case LevelUnit::uV: return QStringLiteral("uV");
    case LevelUnit::dBuV: break;
  }
  return QStringLiteral("dBuV");
}

LevelUnit unitFromName(const QString& name) {
  if (name == QLatin1String("dBm")) return LevelUnit::dBm;
  if (name == QLatin1String("uV")) return LevelUnit::uV;
  return LevelUnit::dBuV;
}

LevelUnit nextUnit(LevelUnit unit) {
  switch (unit) {
    case LevelUnit::dBuV: return LevelUnit::dBm;
    case LevelUnit::dBm: return LevelUnit::uV;
    case LevelUnit::uV: break;
  }
  return LevelUnit::dBuV;
}

namespace {
constexpr double kDbmOffset = 107.0;  // dBuV to dBm into 50 ohm

// 20 dB is a factor of ten in voltage: 20 dBuV gives "10", 80 dBuV gives "10k" and 120 dBuV gives
// "1M".
QString microvolts(double dBuV) {
  const double uV = std::pow(10.0, dBuV / 20.0);
  if (uV >= 1e6) return QString::number(uV / 1e6, 'g', 3) + u'M';
  if (uV >= 1e4) return QString::number(uV / 1e3, 'g', 3) + u'k';
  return uV >= 1 ? QString::number(uV, 'f', 0) : QString::number(uV, 'g', 3);
}
}  // namespace

QList<LevelTick> levelTicks(double bottom, double top, LevelUnit unit) {
  QList<LevelTick> ticks;
  if (!(top > bottom)) return ticks;
  switch (unit) {
    case LevelUnit::dBuV:
      for (double v = std::ceil(bottom / 10 - 1e-9) * 10; v <= top + 1e-9; v += 10)
        ticks.append({v, QString::number(v, 'f', 0)});
      break;
    case LevelUnit::dBm:
      // Steps in dBm but places each tick in dBuV. For an axis of 0 to 70 the first tick is -100
      // dBm at 7 and the last is -40 dBm at 67.
      for (double m = std::ceil((bottom - kDbmOffset) / 10 - 1e-9) * 10; m + kDbmOffset <= top + 1e-9; m += 10)
        ticks.append({m + kDbmOffset, QString::number(m, 'f', 0)});
      break;
    case LevelUnit::uV:
      // 20 dB is a decade of microvolts.
      for (double v = std::ceil(bottom / 20 - 1e-9) * 20; v <= top + 1e-9; v += 20)
        ticks.append({v, microvolts(v)});
      break;
  }
  return ticks;
}

QString levelText(double dBuV, LevelUnit unit) {
  switch (unit) {
    case LevelUnit::dBm: return QString::number(dBuV - kDbmOffset, 'f', 1) + QStringLiteral(" dBm");
    case LevelUnit::uV: return OrvikHelper::getString_uV_from_dBuV(dBuV);
    case LevelUnit::dBuV: break;
  }
  return QString::number(dBuV, 'f', 1) + QStringLiteral(" dBuV");
}

// A strongest level of 68 needs 73 with headroom and gives 80. A non-finite level falls back to
// the minimum.
double levelTop(double strongest) {
  if (!std::isfinite(strongest)) return kMinLevelTop;
  return std::max(kMinLevelTop, std::ceil((strongest + kHeadroom) / 10.0) * 10.0);
}

void SpectrumView::setBand(double start, double end) {
  // Setting the same band again keeps the operator's zoom; only a new band resets the view.
  if (start == bandFrom && end == bandTo) return;
  bandFrom = start;
  bandTo = end;
  reset();
}

// Keeps `at` at the same fraction of the span. Halving 470 to 700 around 500 gives a span of 115
// with 500 still 30/230 of the way in, so the view becomes 485 to 600.
void SpectrumView::zoom(double factor, double at) {
  const double band = bandTo - bandFrom;
  if (!(band > 0) || !(factor > 0)) return;
  const double old = span();
  // The lower limit is capped at the band because std::clamp needs low <= high, which a band
  // narrower than kMinSpan would break.
  const double next = std::clamp(old * factor, std::min(kMinSpan, band), band);
  const double ratio = old > 0 ? std::clamp((at - from) / old, 0.0, 1.0) : 0.5;
  from = at - ratio * next;
  to = from + next;
  _clamp();
}

void SpectrumView::pan(double deltaMHz) {
  from += deltaMHz;
  to += deltaMHz;
  _clamp();
}

// The span is taken before either edge moves, so a view pushed past the band slides back at the
// same width instead of shrinking.
void SpectrumView::_clamp() {
  const double s = std::min(span(), bandTo - bandFrom);
  if (from < bandFrom) from = bandFrom, to = bandFrom + s;
  if (to > bandTo) to = bandTo, from = bandTo - s;
}

namespace {
bool measured(const SpectrumSpot& s) { return s.level > SpectrumGrid::kUnmeasured + 0.5; }

// Linear between the two spots: 20 at 500 MHz and 40 at 501 MHz give 25 at 500.25. Equal
// frequencies return early to avoid dividing by zero.
double levelAt(const SpectrumSpot& a, const SpectrumSpot& b, double f) {
  if (b.frequency == a.frequency) return a.level;
  return a.level + (b.level - a.level) * (f - a.frequency) / (b.frequency - a.frequency);
}

int firstAtOrAbove(const QList<SpectrumSpot>& spots, double f) {
  return int(std::lower_bound(spots.begin(), spots.end(), f,
                              [](const SpectrumSpot& s, double v) { return s.frequency < v; }) -
             spots.begin());
}

int firstAbove(const QList<SpectrumSpot>& spots, double f) {
  return int(std::upper_bound(spots.begin(), spots.end(), f,
                              [](double v, const SpectrumSpot& s) { return v < s.frequency; }) -
             spots.begin());
}
}  // namespace

void reduceColumns(const QList<SpectrumSpot>& spots, double from, double to, int columns, int first, int last,
                   std::vector<TraceColumn>& out) {
  // Columns outside [first, last] keep what `out` already held, so a caller can refresh part of a
  // trace by passing the same vector again.
  out.resize(std::max(0, columns));
  if (columns <= 0 || !(to > from)) return;
  first = std::max(first, 0);
  last = std::min(last, columns - 1);
  const int n = int(spots.size());
  const double w = (to - from) / columns;
  int i0 = firstAtOrAbove(spots, from + first * w);
  for (int c = first; c <= last; ++c) {
    const double x0 = from + c * w, x1 = from + (c + 1) * w;
    // The last column takes the band's top edge too.
    const int i1 = c == columns - 1 ? firstAbove(spots, to) : firstAtOrAbove(spots, x1);
    // Starting with lo above hi marks the column as empty until a level is taken; the test at the
    // end relies on this.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    auto take = [&lo, &hi](double v) { lo = std::min(lo, v), hi = std::max(hi, v); };
    for (int i = i0; i < i1; ++i)
      if (measured(spots[i])) take(spots[i].level);
    // Where the segments to the neighbours cross the column's edges: the line stays joined across columns, and a
    // column between two spots (zoomed in) still shows the line passing through it.
    if (i0 > 0 && i0 < n && measured(spots[i0 - 1]) && measured(spots[i0]))
      take(levelAt(spots[i0 - 1], spots[i0], x0));
    // Spot i1 lies beyond this column, so the segment is cut at the right edge. The min keeps a
    // rounded x1 from reading past the end of the segment.
    if (i1 > 0 && i1 < n && measured(spots[i1 - 1]) && measured(spots[i1]))
      take(levelAt(spots[i1 - 1], spots[i1], std::min(x1, spots[i1].frequency)));
    out[size_t(c)] = lo <= hi ? TraceColumn{float(lo), float(hi)} : TraceColumn{};
    // The next column starts where this one stopped, so a spot on a shared edge counts once, in
    // the right-hand column.
    i0 = i1;
  }
}

std::vector<TraceColumn> reduceToColumns(const QList<SpectrumSpot>& spots, double from, double to, int columns) {
  std::vector<TraceColumn> out;
  reduceColumns(spots, from, to, columns, 0, columns - 1, out);
  return out;
}

std::pair<int, int> columnsOfSpot(const QList<SpectrumSpot>& spots, int index, double from, double to,
                                  int columns) {
  const int n = int(spots.size());
  // {1, 0} is an empty range, over which the loop in reduceColumns does nothing.
  if (index < 0 || index >= n || columns <= 0 || !(to > from)) return {1, 0};
  const double fa = spots[std::max(0, index - 1)].frequency, fb = spots[std::min(n - 1, index + 1)].frequency;
  if (fb < from || fa > to) return {1, 0};
  const double w = (to - from) / columns;
  // A neighbour outside the view is pulled to the nearest edge column, as is one exactly at `to`,
  // whose quotient would be `columns`.
  const int c0 = std::clamp(int(std::floor((fa - from) / w)), 0, columns - 1);
  const int c1 = std::clamp(int(std::floor((fb - from) / w)), 0, columns - 1);
  return {c0, c1};
}

}  // namespace SpectrumAxes
