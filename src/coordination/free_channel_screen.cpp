#include "coordination/free_channel_screen.h"

FreeChannelScreening FreeChannelScreen::screen(const QList<FreeChannelCandidate>& candidates,
                                               const QList<int>& keptKHz, const QList<int>& receiversKHz) const {
  FreeChannelScreening result;
  const qsizetype n = candidates.size();
  result.imd.fill(false, n);
  result.hit.fill(std::nullopt, n);
  if (!_engine.profile().checkFreeChannels) {
    for (qsizetype i = 0; i < n; ++i) result.handOut << int(i);
    for (int f : keptKHz) result.carriers << Carrier{f, true};
    for (qsizetype r = n; r < receiversKHz.size(); ++r) result.carriers << Carrier{receiversKHz[r], true};
    return result;
  }

  // What is on air once the upload is done: the kept carriers, the receivers left over when the channels run out,
  // and the channels handed out; a receiver that takes a channel leaves its old frequency. Try first as if every
  // receiver takes one. When fewer channels fit, the receivers left over stay where they are, so the hand-out is
  // made again with them on air, until the count holds (it only ever shrinks).
  qsizetype takers = receiversKHz.size();
  for (;;) {
    result.handOut.clear();
    QList<Carrier> air;
    for (int f : keptKHz) air << Carrier{f, true};
    for (qsizetype r = takers; r < receiversKHz.size(); ++r) air << Carrier{receiversKHz[r], true};
    for (qsizetype i = 0; i < n && result.handOut.size() < takers; ++i) {
      if (!_engine.fits(air, candidates[i].kHz)) continue;
      air << Carrier{candidates[i].kHz, false};
      result.handOut << int(i);
    }
    if (result.handOut.size() == takers) break;
    takers = result.handOut.size();
  }

  const qsizetype handed = result.handOut.size();
  for (int f : keptKHz) result.carriers << Carrier{f, true};
  for (qsizetype r = handed; r < receiversKHz.size(); ++r) result.carriers << Carrier{receiversKHz[r], true};
  for (qsizetype i = 0; i < n; ++i) {
    result.hit[i] = _engine.productHitting(result.carriers, candidates[i].kHz);
    result.imd[i] = result.hit[i].has_value();
  }
  return result;
}
