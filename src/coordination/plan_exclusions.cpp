/*
 * Turns TV channel rows and sweep points into closed kHz ranges, and cuts wanted ranges down to a
 * given set. busyInSweep and measuredInSweep sort their own copy of the points before walking
 * neighbours. What measuredInSweep returns is ascending and disjoint, the form clip needs for
 * `within`. No state is kept between calls.
 */
#include "coordination/plan_exclusions.h"

#include <algorithm>
#include <map>

namespace {
// Ends 1 kHz short so that adjoining rows share no frequency: 470 to 478 MHz becomes 470000 to
// 477999.
KHzRange rowRange(const ChannelRange& row) { return {row.start * 1000, row.end * 1000 - 1}; }
}  // namespace

QList<KHzRange> PlanExclusions::tvChannels(const TvChannelTable& table, const QList<int>& channels) {
  QList<KHzRange> ranges;
  for (const ChannelRange& row : table.ranges())
    if (channels.contains(row.channel)) ranges << rowRange(row);
  return ranges;
}

QList<int> PlanExclusions::tvChannelsOnAir(const TvChannelTable& table, const QList<SweepPoint>& points,
                                           double threshold) {
  QList<int> channels;
  for (const ChannelRange& row : table.ranges()) {
    const KHzRange r = rowRange(row);
    int swept = 0, busy = 0;
    for (const SweepPoint& p : points) {
      if (!r.contains(p.kHz)) continue;
      ++swept;
      busy += p.level > threshold ? 1 : 0;
    }
    // A strict majority in whole numbers: 4 busy of 8 is not enough, 5 of 8 is. Rows are judged
    // one by one, so a channel with several rows needs just one to pass.
    if (swept > 0 && 2 * busy > swept && !channels.contains(row.channel)) channels << row.channel;
  }
  return channels;
}

QList<KHzRange> PlanExclusions::busyInSweep(QList<SweepPoint> points, double threshold) {
  std::sort(points.begin(), points.end(), [](const SweepPoint& a, const SweepPoint& b) { return a.kHz < b.kHz; });
  QList<KHzRange> busy;
  for (qsizetype i = 0; i < points.size(); ++i) {
    if (!(points[i].level > threshold)) continue;
    const int f = points[i].kHz;
    // Half-way to the neighbours, rounded outwards; at the ends of the sweep the point alone.
    const int lo = i > 0 ? f - (f - points[i - 1].kHz) / 2 : f;
    const int hi = i + 1 < points.size() ? f + (points[i + 1].kHz - f + 1) / 2 : f;
    if (!busy.isEmpty() && busy.last().hi >= lo - 1)
      busy.last().hi = std::max(busy.last().hi, hi);
    else
      busy << KHzRange{lo, hi};
  }
  return busy;
}

QList<KHzRange> PlanExclusions::measuredInSweep(QList<SweepPoint> points) {
  std::sort(points.begin(), points.end(), [](const SweepPoint& a, const SweepPoint& b) { return a.kHz < b.kHz; });
  // The step: the commonest spacing, the smaller of equals; a sweep's top edge may add one shorter spacing.
  std::map<int, int> spacings;
  // Repeated frequencies are skipped, or a spacing of 0 could win; with fewer than two distinct
  // points the step stays 0.
  for (qsizetype i = 1; i < points.size(); ++i)
    if (points[i].kHz > points[i - 1].kHz) ++spacings[points[i].kHz - points[i - 1].kHz];
  int step = 0, seen = 0;
  // The map runs from small to large, so the strict comparison keeps the smaller spacing on a tie.
  for (const auto& [spacing, count] : spacings)
    if (count > seen) {
      step = spacing;
      seen = count;
    }
  QList<KHzRange> runs;
  for (qsizetype i = 0; i < points.size(); ++i) {
    const int f = points[i].kHz;
    if (!runs.isEmpty() && f - runs.last().hi <= step)
      runs.last().hi = f;
    else
      runs << KHzRange{f, f};
  }
  return runs;
}

QList<KHzRange> PlanExclusions::clip(const QList<KHzRange>& ranges, const QList<KHzRange>& within,
                                     QList<KHzRange>* outside) {
  constexpr int grid = FrequencyPlanner::kGridKHz;
  // 470010 to 470090 is reported as 470025 to 470075; 470001 to 470024 holds no cell and is
  // dropped, as is everything when `outside` is null.
  auto leftOut = [outside](int lo, int hi) {
    // Only the cells the planner could have used.
    const int first = (lo % grid == 0) ? lo : (lo / grid + 1) * grid;
    const int last = hi / grid * grid;
    if (outside && first <= last && lo >= 0) *outside << KHzRange{first, last};
  };
  QList<KHzRange> inside;
  for (const KHzRange& r : ranges) {
    int from = r.lo;  // the part of r not dealt with yet
    for (const KHzRange& w : within) {
      if (w.hi < from) continue;
      // Stopping here relies on `within` being sorted; whatever is left of r is reported after the
      // loop.
      if (w.lo > r.hi) break;
      if (w.lo > from) leftOut(from, w.lo - 1);
      inside << KHzRange{std::max(from, w.lo), std::min(r.hi, w.hi)};
      from = w.hi + 1;
      if (from > r.hi) break;
    }
    if (from <= r.hi) leftOut(from, r.hi);
  }
  return inside;
}
