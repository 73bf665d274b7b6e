#pragma once

// The intermodulation check of a free-channel upload: which channels measured free are hit by a product of the
// carriers that stay on air, and which of them can be handed out so that the rack ends up compatible.
//
//   FreeChannelScreen screen(profile);
//   FreeChannelScreening s = screen.screen(freeChannels,          // in the order they are to be handed out
//                                          keptKHz,               // found channels that take no channel
//                                          receiversKHz);         // the receivers that take them, in that order
//   for (int i : s.handOut) ...                                   // indexes into freeChannels
//   if (s.imd[i]) ...                                             // mark "IMD" in the report
//
// What counts is the rack once the upload is done: a receiver handed a channel leaves its old frequency, the
// receivers left over when the channels run out stay on air. With the check switched off in the profile every free
// channel is handed out, as measured.

#include "coordination/compatibility_engine.h"

#include <QList>

#include <optional>

struct FreeChannelCandidate {
  int group = 0;
  int channel = 0;
  int kHz = 0;
};

struct FreeChannelScreening {
  QList<int> handOut;                  // candidate indexes, in the order given
  QList<bool> imd;                     // per candidate: within guard of a product of the carriers left on air
  QList<std::optional<Conflict>> hit;  // per candidate: that product; sources index `carriers`
  QList<Carrier> carriers;             // what stays on air besides the channels handed out
};

class FreeChannelScreen {
 public:
  explicit FreeChannelScreen(CoordinationProfile profile = {}) : _engine(profile) {}

  FreeChannelScreening screen(const QList<FreeChannelCandidate>& candidates, const QList<int>& keptKHz,
                              const QList<int>& receiversKHz) const;

 private:
  CompatibilityEngine _engine;
};
