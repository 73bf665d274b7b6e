#pragma once

// Which of the channels measured free a free-channel upload hands out, chosen as a whole before anything is
// written: the receivers that take channels leave their old frequencies, the ones that do not stay on air, and the
// hand-out is the largest set of channels compatible with itself and with what stays on air.
//
//   FreeChannelScreen screen(profile);
//   FreeChannelScreening s = screen.screen(freeChannels,   // in the order they are to be handed out
//                                          kept,           // receivers that take no channel: {kHz, "03"}
//                                          takers);        // receivers that may take one, in that order
//   for (qsizetype i = 0; i < s.handOut.size(); ++i)
//     hand(freeChannels[s.handOut[i]], takers[i]);          // the first handOut.size() takers get them
//   s.reason(k, freeChannels);                              // "IMD: 2T3 of 02:05 and 02:10", "too close to 03
//                                                           // (150 kHz)", "no receiver left"; empty if handed out
//
// The takers are used in their order: with k channels handed out, the first k move and the rest stay on air, so a
// smaller hand-out leaves more on air. The search tries the largest k first and settles on the first k whose air
// still admits k compatible channels; among sets of one size it prefers the channels given first. With the check
// switched off in the profile the channels go out as measured, one per taker.

#include "coordination/compatibility_engine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FreeChannelCandidate {
  int group = 0;
  int channel = 0;
  int kHz = 0;
  QString name() const;  // "02:05"
};

// A receiver's carrier and how the report names it (its address).
struct OnAirCarrier {
  int kHz = 0;  // 0: not known; puts nothing known on air
  QString name;
};

struct FreeChannelScreening {
  QList<int> handOut;            // candidate indexes, in the order given
  QList<Carrier> carriers;       // what stays on air besides the channels handed out
  QStringList carrierNames;      // who puts each carrier there
  // Per candidate not handed out: the conflict that keeps it out, judged on `air()`; a source or victim index of
  // air().size() is the candidate itself. None: it fits, but no receiver was left for it.
  QList<std::optional<Conflict>> hit;
  QList<bool> imd;               // per candidate: refused for a conflict (hit has a value)
  bool largest = true;           // the search ran to its end; false when it gave up on a huge case (greedy then)

  // The rack after the upload: `carriers`, then the channels handed out in hand-out order.
  QList<Carrier> air(const QList<FreeChannelCandidate>& candidates) const;
  // Why candidate `index` is not handed out, in words; empty when it is.
  QString reason(qsizetype index, const QList<FreeChannelCandidate>& candidates) const;
};

class FreeChannelScreen {
 public:
  // Search steps (compatibility tests) before the search settles for what it has.
  static constexpr int kSearchBudget = 400000;

  explicit FreeChannelScreen(CoordinationProfile profile = {}) : _engine(profile) {}

  FreeChannelScreening screen(const QList<FreeChannelCandidate>& candidates, const QList<OnAirCarrier>& kept,
                              const QList<OnAirCarrier>& takers) const;

 private:
  CompatibilityEngine _engine;
};
