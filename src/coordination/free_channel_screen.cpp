#include "coordination/free_channel_screen.h"

#include <algorithm>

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

  // On air while the k-th channel is being handed out: the kept carriers, the receivers not yet re-tuned and
  // the channels handed out so far. Handing out one more only takes a carrier away, so a channel that fits
  // now still fits when the rest are handed out; one refused may fit after more receivers were re-tuned, hence
  // the passes until nothing changes.
  QList<bool> taken(n, false);
  auto onAir = [&](qsizetype retuned) {
    QList<Carrier> air;
    for (int f : keptKHz) air << Carrier{f, true};
    for (qsizetype r = retuned; r < receiversKHz.size(); ++r) air << Carrier{receiversKHz[r], true};
    for (int i : result.handOut) air << Carrier{candidates[i].kHz, false};
    return air;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (qsizetype i = 0; i < n && result.handOut.size() < receiversKHz.size(); ++i) {
      if (taken[i]) continue;
      // The receiver that takes it leaves its own frequency.
      if (!_engine.fits(onAir(result.handOut.size() + 1), candidates[i].kHz)) continue;
      taken[i] = true;
      result.handOut << int(i);
      changed = true;
    }
  }
  // Passes may have taken a later channel before an earlier one; the upload goes in the order given.
  std::sort(result.handOut.begin(), result.handOut.end());

  const qsizetype handed = result.handOut.size();
  for (int f : keptKHz) result.carriers << Carrier{f, true};
  for (qsizetype r = handed; r < receiversKHz.size(); ++r) result.carriers << Carrier{receiversKHz[r], true};
  for (qsizetype i = 0; i < n; ++i) {
    result.hit[i] = _engine.productHitting(result.carriers, candidates[i].kHz);
    result.imd[i] = result.hit[i].has_value();
  }
  return result;
}
