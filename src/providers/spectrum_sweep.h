#pragma once

// The spectrum sweep of one receiver channel: tunes it step by step across its band with one frequency write per
// step, whose reply carries the levels, so each step both tunes and measures. It lives beside the channel's state
// holder (a child of it) and goes with it.
//
//   SpectrumSweep& sweep = SpectrumSweep::of(holder);
//   co_await sweep.startScanSpectrum(false, 25, std::nullopt, [](FrequencyStrength p) { ... });
//   sweep.stopScanSpectrum();   // from a button: the running sweep ends after its current step

#include "providers/spectrum_grid.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class OrvikChannelNotifier;

class SpectrumSweep : public QObject {
  Q_OBJECT
 public:
  static constexpr int kStepTimeoutMs = 80;
  static constexpr int kPassStartTimeoutMs = 150;  // the receiver needs longer for the jump back to the start
  static constexpr int kReleaseDelayMs = 50;

  // The sweep of `holder`, made at first use.
  static SpectrumSweep& of(OrvikChannelNotifier& holder);

  bool isScanningSpectrum = false;

  // False at once when the channel is gone; true when the sweep ended or was stopped. `start` (MHz) resumes a
  // pass there; without it the pass begins at the band start.
  QCoro::Task<bool> startScanSpectrum(bool continuous, int stepKHz, std::optional<double> start,
                                      std::function<void(FrequencyStrength)> onPoint);
  void stopScanSpectrum();

 Q_SIGNALS:
  void strengthStream(FrequencyStrength point);

 private:
  explicit SpectrumSweep(OrvikChannelNotifier& holder);
  QCoro::Task<bool> _scanFreq(int kHz, int timeoutMs);
  void _delayCancelSubscription();

  OrvikChannelNotifier& _holder;  // our parent
  QMetaObject::Connection _strengthSubscription;
  QTimer _releaseTimer;  // drops the subscription shortly after a sweep ends
};
