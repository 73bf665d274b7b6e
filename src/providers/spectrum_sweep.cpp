/*
 * Sweeps a receiver by writing one frequency after another and emitting the level that comes back
 * with each write. startScanSpectrum walks the band, _scanFreq does one write and publishes its
 * result, and stopScanSpectrum clears the flag that the walk tests between steps. The sweep or its
 * channel may be destroyed during a co_await, so guarded pointers are checked after each wait
 * before members are used again.
 */
#include "providers/spectrum_sweep.h"

#include "providers/orvik_channel_notifier.h"
#include "utils/vy_log.h"

#include <QPointer>

#include <algorithm>

namespace {
const VyLogger& logger() {
  static const VyLogger instance = VyLog::getLogger();
  return instance;
}
QString mhz(double f, int decimals = 3) { return QString::number(f, 'f', decimals); }
}  // namespace

SpectrumSweep& SpectrumSweep::of(OrvikChannelNotifier& holder) {
  // The constructor makes the sweep a child of the holder, so later calls find it here and the
  // holder deletes it.
  if (auto* existing = holder.findChild<SpectrumSweep*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
  return *new SpectrumSweep(holder);
}

SpectrumSweep::SpectrumSweep(OrvikChannelNotifier& holder) : QObject(&holder), _holder(holder) {
  _releaseTimer.setSingleShot(true);
  _releaseTimer.setInterval(kReleaseDelayMs);
  connect(&_releaseTimer, &QTimer::timeout, this, [this] {
    disconnect(_strengthSubscription);
    _strengthSubscription = {};
  });
}

QCoro::Task<bool> SpectrumSweep::startScanSpectrum(bool continuous, int stepKHz, std::optional<double> start,
                                                   std::function<void(FrequencyStrength)> onPoint) {
  const QPointer<SpectrumSweep> self(this);
  QPointer<OrvikChannel> ch = _holder.channelRef;
  if (!ch) co_return false;
  // A step of zero or less would never move f forward and the pass would not end.
  stepKHz = std::max(stepKHz, SpectrumGrid::kGridKHz);

  co_await ch->guaranteedGetFrequencyRange();
  if (!self || !ch) co_return false;
  isScanningSpectrum = true;
  // A sweep restarted within the release delay keeps its points: the pending release is dropped, and this run's
  // handler replaces the last one's.
  _releaseTimer.stop();
  disconnect(_strengthSubscription);
  if (onPoint) _strengthSubscription = connect(this, &SpectrumSweep::strengthStream, this, std::move(onPoint));

  _holder.minFrequency = ch->startFrequency;
  _holder.maxFrequency = ch->endFrequency;
  logger().info(_holder.address + QStringLiteral(" scanSpectrum from ") + mhz(_holder.minFrequency) +
                QStringLiteral(" to ") + mhz(_holder.maxFrequency) + QStringLiteral(", step = ") +
                QString::number(stepKHz) + QStringLiteral(" kHz"));

  const int lo = SpectrumGrid::toKHz(_holder.minFrequency);
  const int hi = SpectrumGrid::toKHz(_holder.maxFrequency);
  int f = start ? std::clamp(SpectrumGrid::toKHz(*start), lo, hi) : lo;
  int lastMeasured = -1;

  // This first write allows for the longer jump to the start of the pass. The loop then measures
  // the same frequency again, so a listener can get two points for it.
  co_await _scanFreq(f, kPassStartTimeoutMs);
  if (!self) co_return false;
  do {
    while (f <= hi && isScanningSpectrum) {
      co_await _scanFreq(f, kStepTimeoutMs);
      if (!self) co_return false;
      // Set whether or not the write succeeded: a step that times out emits no point, and the
      // sweep goes on with the next one.
      lastMeasured = f;
      f += stepKHz;
    }
    if (continuous && isScanningSpectrum) {
      co_await _scanFreq(lo, kPassStartTimeoutMs);
      if (!self) co_return false;
      f = lo;
    }
  } while (continuous && isScanningSpectrum);

  // Measures the top edge when the step does not land on it: from 470.000 to 472.000 in 75 kHz
  // steps the loop ends at 471.950, and 472.000 is added here.
  if (lastMeasured != hi && isScanningSpectrum) {
    co_await _scanFreq(hi, kStepTimeoutMs);
    if (!self) co_return false;
  }
  isScanningSpectrum = false;
  _delayCancelSubscription();
  co_return true;
}

void SpectrumSweep::stopScanSpectrum() {
  logger().info(_holder.address + QStringLiteral(" stopScanSpectrum"));
  isScanningSpectrum = false;
  _delayCancelSubscription();
}

// Starting a running timer restarts it, so after a stop the delay counts anew once the interrupted
// run has ended.
void SpectrumSweep::_delayCancelSubscription() { _releaseTimer.start(); }

QCoro::Task<bool> SpectrumSweep::_scanFreq(int kHz, int timeoutMs) {
  const QPointer<SpectrumSweep> self(this);
  const QPointer<OrvikChannel> ch = _holder.channelRef;
  if (!ch) co_return false;
  const double f = kHz / 1000.0;
  const bool ok = co_await ch->writeFrequencyReturnADC(timeoutMs, f);
  if (!self || !ch || !ok) co_return false;
  // Set only after a successful write. The holder stays on the last frequency written, as nothing
  // here returns to the earlier tuning.
  _holder.frequency = f;
  _holder.isUserDefinedFrequency = true;
  if (_holder.isDisposed) co_return true;  // the stream is closed with the holder
  Q_EMIT _holder.changed();
  const double level = std::max(ch->dBuVA, ch->dBuVB);
  logger().debug(QStringLiteral("Spectrum - Freq: ") + mhz(f) + QStringLiteral(", ") + QString::number(level, 'f', 2) +
                 QStringLiteral(" dBuV"));
  Q_EMIT strengthStream({f, level});
  co_return true;
}
