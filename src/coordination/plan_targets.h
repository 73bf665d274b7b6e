#pragma once

// Which receivers a plan is applied to: the first `count` found channels (in found order) that are not on a
// fixed frequency. The others keep their frequencies, so the planner must treat them as fixed carriers; the plan
// must lie in the band every re-tuned receiver can take.
//
//   PlanTargets t = PlanTargets::choose(rack, fixedKHz, 4);
//   if (t.retune.size() < 4) refuse;
//   request.fixedKHz = fixedKHz + t.keptKHz(rack);

#include "coordination/frequency_planner.h"

#include <QList>
#include <QString>

#include <optional>

struct RackChannel {
  QString address;
  int kHz = 0;
  KHzRange band;
};

struct PlanTargets {
  // A channel within half a tuning step of a fixed frequency is on it.
  static constexpr int kSameFrequencyKHz = 12;

  QList<int> retune;  // indexes into the rack, found order
  QList<int> keep;    // the rest: fixed ones and those beyond the count
  std::optional<KHzRange> band;  // shared by every channel in `retune`; none when they share none

  static PlanTargets choose(const QList<RackChannel>& rack, const QList<int>& fixedKHz, int count);
  QList<int> keptKHz(const QList<RackChannel>& rack) const;
};
