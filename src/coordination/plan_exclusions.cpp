#include "coordination/plan_exclusions.h"

#include <algorithm>

namespace {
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
