#pragma once

// Where the planner must not put a carrier: TV channels on air and what a sweep measured busy.
//
//   QList<KHzRange> tv = PlanExclusions::tvChannels(table, {21, 24});        // [start, end) MHz of each
//   QList<KHzRange> busy = PlanExclusions::busyInSweep(points, -80.0);        // levels strictly above
//   QList<int> onAir = PlanExclusions::tvChannelsOnAir(table, points, -80.0); // most of the channel above

#include "coordination/frequency_planner.h"
#include "models/tv_channel_table.h"

#include <QList>

struct SweepPoint {
  int kHz = 0;
  double level = 0;
};

class PlanExclusions {
 public:
  // The table's rows of these channels; a channel the table does not have gives nothing.
  static QList<KHzRange> tvChannels(const TvChannelTable& table, const QList<int>& channels);
  // The channels (table order, each once) of which more than half the swept points lie above `threshold`: a TV
  // transmitter fills its channel, a wireless carrier only a sliver of it. Channels the sweep missed are not.
  static QList<int> tvChannelsOnAir(const TvChannelTable& table, const QList<SweepPoint>& points, double threshold);
  // Each point above `threshold` stands for the stretch half-way to its neighbours (the sweep's step); adjacent
  // busy stretches merge. Points need not be sorted.
  static QList<KHzRange> busyInSweep(QList<SweepPoint> points, double threshold);
  // Where the sweep measured: runs of points no further apart than its step (the commonest spacing of
  // neighbours), each from its first point to its last. Between the runs, and outside them, nothing was measured,
  // so nothing there is known to be clear. Points need not be sorted.
  static QList<KHzRange> measuredInSweep(QList<SweepPoint> points);
  // The parts of `ranges` inside `within` (sorted, not overlapping); the grid cells of what lies outside go to
  // *outside, each piece cut to the first and last 25 kHz cell in it.
  static QList<KHzRange> clip(const QList<KHzRange>& ranges, const QList<KHzRange>& within, QList<KHzRange>* outside);
};
