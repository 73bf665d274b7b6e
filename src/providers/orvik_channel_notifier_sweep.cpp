// The spectrum sweep of the channel state holder: tunes the receiver step by step across its band with one
// frequency write per step, whose reply carries the levels, so each step both tunes and measures.

#include "providers/orvik_channel_notifier.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
QString mhz(double f, int decimals = 3) { return QString::number(f, 'f', decimals); }
}  // namespace

QCoro::Task<bool> OrvikChannelNotifier::startScanSpectrum(bool continuous, int stepKHz, std::optional<double> start,
                                                          std::function<void(FrequencyStrength)> onPoint) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch || isDisposed) co_return false;
  stepKHz = std::max(stepKHz, SpectrumGrid::kGridKHz);

  const bool rangeRead = co_await _readFrequencyRange(ch);
  if (!rangeRead || isDisposed) co_return false;
  if (!(minFrequency > 0 && maxFrequency > minFrequency)) {
    _logger().warning(_tag() + QStringLiteral(" scanSpectrum - no band to sweep"));
    co_return false;
  }
  isScanningSpectrum = true;
  // A sweep restarted within the release delay keeps its points: the pending release is dropped, and this run's
  // handler replaces the last one's, so points never reach a caller that is no longer sweeping.
  _releaseTimer.stop();
  disconnect(_strengthSubscription);
  _strengthSubscription = {};
  if (onPoint) _strengthSubscription = connect(this, &OrvikChannelNotifier::strengthStream, this, std::move(onPoint));

  _logger().info(_tag() + QStringLiteral(" scanSpectrum from ") + mhz(minFrequency) + QStringLiteral(" to ") +
                 mhz(maxFrequency) + QStringLiteral(", step = ") + QString::number(stepKHz) + QStringLiteral(" kHz"));

  const int lo = SpectrumGrid::toKHz(minFrequency);
  const int hi = SpectrumGrid::toKHz(maxFrequency);
  int f = start ? std::clamp(SpectrumGrid::toKHz(*start), lo, hi) : lo;
  int lastMeasured = -1;

  // Every step yields to the event loop, so a stop, a timer or the reader's error gets its turn even when the
  // steps end at once; a step that could not be sent (refused, link failed) ends the sweep.
  OrvikOutcome step = co_await _scanFreq(f, kPassStartTimeoutMs);
  if (!self) co_return false;
  bool sending = step != OrvikOutcome::notSent;
  do {
    while (sending && f <= hi && isScanningSpectrum) {
      step = co_await _scanFreq(f, kStepTimeoutMs);
      if (!self) co_return false;
      sending = step != OrvikOutcome::notSent;
      if (!sending) break;
      lastMeasured = f;
      f += stepKHz;
      co_await QCoro::sleepFor(0ms);
      if (!self) co_return false;
    }
    if (sending && continuous && isScanningSpectrum) {
      step = co_await _scanFreq(lo, kPassStartTimeoutMs);
      if (!self) co_return false;
      sending = step != OrvikOutcome::notSent;
      f = lo;
    }
  } while (sending && continuous && isScanningSpectrum);

  // A single run always ends with the band's top edge, whatever the step.
  if (sending && lastMeasured != hi && isScanningSpectrum) {
    step = co_await _scanFreq(hi, kStepTimeoutMs);
    if (!self) co_return false;
    sending = step != OrvikOutcome::notSent;
  }
  if (!sending) _logger().warning(_tag() + QStringLiteral(" scanSpectrum - a step could not be sent, sweep ended"));
  isScanningSpectrum = false;
  _delayCancelSubscription();
  co_return sending;
}

void OrvikChannelNotifier::stopScanSpectrum() {
  _logger().info(_tag() + QStringLiteral(" stopScanSpectrum"));
  isScanningSpectrum = false;
  _delayCancelSubscription();
}

void OrvikChannelNotifier::_delayCancelSubscription() {
  if (!isDisposed) _releaseTimer.start();
}

void OrvikChannelNotifier::_closeStrengthStream() {
  _releaseTimer.stop();
  disconnect(_strengthSubscription);
  _strengthSubscription = {};
  disconnect(this, &OrvikChannelNotifier::strengthStream, nullptr, nullptr);
}

QCoro::Task<OrvikOutcome> OrvikChannelNotifier::_scanFreq(int kHz, int timeoutMs) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) co_return OrvikOutcome::notSent;
  const double f = kHz / 1000.0;
  const OrvikOutcome outcome = co_await ch->tuneAndMeasure(timeoutMs, f);
  if (!self || !ch) co_return OrvikOutcome::notSent;
  if (outcome != OrvikOutcome::done) co_return outcome;
  frequency = f;
  isUserDefinedFrequency = true;
  if (isDisposed) co_return outcome;  // the stream is closed with the holder
  Q_EMIT changed();
  const double level = std::max(ch->dBuVA, ch->dBuVB);
  _logger().debug(QStringLiteral("Spectrum - Freq: ") + mhz(f) + QStringLiteral(", ") + QString::number(level, 'f', 2) +
                  QStringLiteral(" dBuV"));
  Q_EMIT strengthStream({f, level});
  co_return outcome;
}
