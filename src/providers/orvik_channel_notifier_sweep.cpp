// The spectrum sweep of the channel state holder: tunes the receiver step by step across its band with one
// frequency write per step, whose reply carries the levels, so each step both tunes and measures.

#include "providers/orvik_channel_notifier.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
QString mhz(double f, int decimals = 3) { return QString::number(f, 'f', decimals); }

// Whether a sweep goes on after a step. A step the line refuses (a frequency the receiver cannot be tuned to) is
// skipped; a gone link or channel ends the sweep, and so does a receiver that has answered nothing for a whole
// second: a step then costs its full time-out, and a silent band would otherwise look swept.
class SweepWatch {
 public:
  SweepWatch() { _clock.start(); }
  qint64 now() const { return _clock.elapsed(); }
  void startPass() { _passSent = false; }
  bool passSentAny() const { return _passSent; }
  bool measuredAny() const { return _measured; }
  // `sentAtMs`: when the step began, on now()'s clock. `linkUp`: whether the line can still send.
  bool goesOn(OrvikOutcome outcome, int kHz, qint64 sentAtMs, bool linkUp) {
    switch (outcome) {
      case OrvikOutcome::done:
        _passSent = _measured = true;
        _silentKHz.reset();
        return true;
      case OrvikOutcome::notSent: return linkUp;
      case OrvikOutcome::failed:
        _passSent = true;
        if (!_silentKHz) {
          _silentKHz = kHz;
          _silentSinceMs = sentAtMs;
        }
        if (now() - _silentSinceMs < OrvikChannelNotifier::kSilentSweepMs) return true;
        _silent = true;
        return false;
    }
    return false;
  }
  // Where the receiver fell silent, when that ended the sweep.
  std::optional<int> silentFromKHz() const { return _silent ? _silentKHz : std::nullopt; }

 private:
  QElapsedTimer _clock;
  std::optional<int> _silentKHz;
  qint64 _silentSinceMs = 0;
  bool _silent = false;
  bool _passSent = false;
  bool _measured = false;
};
}  // namespace

QCoro::Task<bool> OrvikChannelNotifier::startScanSpectrum(bool continuous, int stepKHz, std::optional<double> start,
                                                          std::function<void(FrequencyStrength)> onPoint) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch || isDisposed) co_return false;
  stepKHz = std::max(stepKHz, SpectrumGrid::kGridKHz);
  sweepSilentFrom.reset();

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
  int lastTaken = -1;  // measured, failed or refused
  SweepWatch watch;

  // A stop, a timer or the reader's error gets its turn while a step waits on the line, and after a step that
  // ended at once (a refused one) by a yield.
  qint64 sentAt = watch.now();
  OrvikOutcome step = co_await _scanFreq(f, kPassStartTimeoutMs);
  if (!self) co_return false;
  bool goOn = watch.goesOn(step, f, sentAt, ch && ch->canSend());
  do {
    watch.startPass();
    while (goOn && f <= hi && isScanningSpectrum) {
      sentAt = watch.now();
      step = co_await _scanFreq(f, kStepTimeoutMs);
      if (!self) co_return false;
      goOn = watch.goesOn(step, f, sentAt, ch && ch->canSend());
      if (!goOn) break;
      lastTaken = f;
      f += stepKHz;
      // A step the line refused ended at once: yield, so a stop, a timer or the reader's error gets its turn. A
      // step that went out waited on the line, and all of those had their turn meanwhile; the next frame goes out
      // now, and what the screen paints overlaps its time on the wire instead of delaying it.
      if (step == OrvikOutcome::notSent) {
        co_await QCoro::sleepFor(0ms);
        if (!self) co_return false;
      }
    }
    // A pass of which the line refused every step would only repeat itself.
    if (goOn && continuous && isScanningSpectrum && !watch.passSentAny()) break;
    if (goOn && continuous && isScanningSpectrum) {
      sentAt = watch.now();
      step = co_await _scanFreq(lo, kPassStartTimeoutMs);
      if (!self) co_return false;
      goOn = watch.goesOn(step, lo, sentAt, ch && ch->canSend());
      f = lo;
    }
  } while (goOn && continuous && isScanningSpectrum);

  // A single run always ends with the band's top edge, whatever the step.
  if (goOn && lastTaken != hi && isScanningSpectrum) {
    sentAt = watch.now();
    step = co_await _scanFreq(hi, kStepTimeoutMs);
    if (!self) co_return false;
    goOn = watch.goesOn(step, hi, sentAt, ch && ch->canSend());
  }
  if (watch.silentFromKHz()) {
    sweepSilentFrom = *watch.silentFromKHz() / 1000.0;
    _logger().warning(_tag() + QStringLiteral(" scanSpectrum - no answer since ") + mhz(*sweepSilentFrom) +
                      QStringLiteral(" MHz, sweep ended"));
  } else if (!goOn) {
    _logger().warning(_tag() + QStringLiteral(" scanSpectrum - the link went, sweep ended"));
  }
  // A run that went its whole way without one measurement (every step refused) failed; one the operator stopped did
  // not.
  const bool nothingMeasured = isScanningSpectrum && !watch.measuredAny();
  isScanningSpectrum = false;
  _delayCancelSubscription();
  co_return (goOn && !nothingMeasured) || sweepSilentFrom.has_value();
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
