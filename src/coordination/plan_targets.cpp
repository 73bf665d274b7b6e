/*
 * Splits the rack into channels to retune and channels to keep, both as rack indexes.
 */
#include "coordination/plan_targets.h"

#include <algorithm>
#include <cstdlib>

PlanTargets PlanTargets::choose(const QList<RackChannel>& rack, const QList<int>& fixedKHz, int count) {
  PlanTargets t;
  for (qsizetype i = 0; i < rack.size(); ++i) {
    const int f = rack[i].kHz;
    const bool fixed = std::any_of(fixedKHz.cbegin(), fixedKHz.cend(),
                                   [f](int x) { return std::abs(x - f) <= kSameFrequencyKHz; });
    if (!fixed && t.retune.size() < count)
      t.retune << int(i);
    else
      t.keep << int(i);
  }
  if (!t.retune.isEmpty()) {
    KHzRange shared = rack[t.retune.first()].band;
    for (int i : t.retune) {
      shared.lo = std::max(shared.lo, rack[i].band.lo);
      shared.hi = std::min(shared.hi, rack[i].band.hi);
    }
    // Bands 470000-534000 and 606000-630000 give lo 606000 above hi 534000, so `band` stays empty.
    if (shared.lo <= shared.hi) t.band = shared;
  }
  return t;
}

// Needs the same rack that choose() saw, since `keep` holds indexes; a channel at 0 kHz adds no
// carrier.
QList<int> PlanTargets::keptKHz(const QList<RackChannel>& rack) const {
  QList<int> kHz;
  for (int i : keep)
    if (rack[i].kHz > 0) kHz << rack[i].kHz;
  return kHz;
}
