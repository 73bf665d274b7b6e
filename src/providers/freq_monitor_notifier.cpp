#include "providers/freq_monitor_notifier.h"

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "providers/receiver_tuning.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QPointer>

#include <chrono>

namespace {
double systemClock() { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }
std::function<double()>& monitorClock() {
  static std::function<double()> current = systemClock;
  return current;
}
}  // namespace

std::function<double()> FreqMonitorNotifier::setClock(std::function<double()> next) {
  return std::exchange(monitorClock(), next ? std::move(next) : std::function<double()>(systemClock));
}

FreqMonitorNotifier::FreqMonitorNotifier(QObject* parent) : QObject(parent) {}

// The address is held as a number and logged as one ("5", not "05").
QString FreqMonitorNotifier::_tag() const { return QString::number(address); }

void FreqMonitorNotifier::_changeChartState(SpectrumChartState state) {
  chartState = state;
  Q_EMIT changed();
}

QCoro::Task<> FreqMonitorNotifier::initWithAddress(int newAddress) {
  const QPointer<FreqMonitorNotifier> self(this);
  if (newAddress == address) co_return;
  address = newAddress;
  if (QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(channelId()))
    showsTwoAntennas = ch->model == OrvikModel::synq7 || ch->model == OrvikModel::synq5;
  co_await QCoro::sleepFor(std::chrono::milliseconds(100));
  if (self) Q_EMIT changed();
}

QCoro::Task<> FreqMonitorNotifier::runRfMonitor() {
  const QPointer<FreqMonitorNotifier> self(this);
  QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(channelId());
  if (!ch) {
    logger().warning(_tag() + QStringLiteral(" runRfMonitor - no channel"));
    co_return;
  }
  logger().info(_tag() + QStringLiteral(" runRfMonitor"));
  _changeChartState(SpectrumChartState::running);
  // The run only listens, but the receiver goes back to where it was should anything have moved it meanwhile.
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(channelId());
  const QPointer<OrvikChannelNotifier> holder = entry ? &entry->read() : nullptr;
  std::optional<ReceiverTuning> before;
  if (holder) before = co_await ReceiverTuning::read(holder);
  if (!self) co_return;
  startTime = monitorClock()();
  _series.start(startTime);

  while (chartState == SpectrumChartState::running) {
    // The channel may go with a new scan of the link; the run then ends.
    ch = OrvikWirelessSystem::instance().getChannel(channelId());
    if (!ch) break;
    const bool ok = co_await ch->readAdcValue();
    if (!self) co_return;
    // A pulled line ends the run rather than failing every 100 ms until someone notices.
    if (!ok && (!ch || !ch->canSend())) break;
    if (ok && ch) {
      const double t = monitorClock()();
      lastTime = t;
      cursorTime = t;
      if (_series.add(t, ch->dBuVA, ch->dBuVB, showsTwoAntennas))
        logger().debug(_tag() + QStringLiteral(") runSpectrum remove old spots."));
      cursorIndex = int(_series.spotsA.size()) - 1;
      Q_EMIT changed();
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(kReadingIntervalMs));
    if (!self) co_return;
  }
  if (before && holder) {
    // Only the way back is the run's: a change made in the control dialog meanwhile was the operator's.
    const OrvikChannelNotifier::MeasuringHold measuring(holder);
    co_await ReceiverTuning::restore(holder, *before);
    if (!self) co_return;
  }
  _changeChartState(SpectrumChartState::finish);
  logger().info(_tag() + QStringLiteral(") runSpectrum finished"));
}

void FreqMonitorNotifier::stopSpectrum() { chartState = SpectrumChartState::finish; }

void FreqMonitorNotifier::clearSpectrum() {
  logger().info(_tag() + QStringLiteral(" clearSpectrum"));
  _series.clear();
  cursorIndex = -1;
  startTime = 0;
  lastTime = 0;
  _changeChartState(SpectrumChartState::none);
}

QCoro::Task<> FreqMonitorNotifier::selectSpotOnChart(int index) {
  if (index < 0 || index >= _series.spotsA.size()) co_return;
  cursorIndex = index;
  cursorTime = _series.spotsA[index].x();
  Q_EMIT changed();
}
