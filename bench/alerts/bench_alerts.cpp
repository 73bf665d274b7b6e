// 64 simulated channels polled as the Monitor tab polls them, with the alert rules fed by every reading and
// without them, in alternating windows so the machine's load falls on both alike: the UI thread's share of a core
// each way. Then the rules alone: time per reading.
//
//   bench_alerts [--seconds S] [--rounds N] [--latency-us N]
//
// Some channels clip and one transmitter is off, so alerts are raised and held while it runs.

#include "alerts/alert_center.h"
#include "alerts/alert_rules.h"
#include "bench_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/global_provider.h"
#include "providers/monitor_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {
using namespace bench;

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int run(double seconds, int rounds, qint64 latencyUs) {
  SimRackServer rack;
  if (!startRack(rack, latencyUs, "bench_alerts")) return 1;
  for (int a = 3; a <= kChannels; a += 8) rack.setTransmitterClipping(a, true);
  rack.setTransmitterOn(7, false);

  QList<int> addresses;
  for (int a = 1; a <= kChannels; ++a) addresses << a;
  QCoro::waitFor(OrvikWirelessSystem::instance().startScanAddresses(addresses));
  const int found = OrvikWirelessSystem::instance().getFoundChannelCount();
  std::printf("scan: %d of %d channels\n", found, kChannels);
  if (found != kChannels) return 1;

  AlertCenter& alerts = AlertCenter::instance();
  qint64 events = 0;
  QObject::connect(&alerts, &AlertCenter::alertEvent, &alerts, [&events] { ++events; });
  OrvikLevelReadings& hub = OrvikChannelNotifier::levelReadings();

  gHomeTabProvider().set(MonitorNotifier::kMonitorTab);
  gMonitorProvider().selectAll();
  wait(4000);  // each channel's settings are read first

  QList<double> with, without, rateWith, rateWithout;
  for (int round = 0; round < rounds; ++round) {
    for (const bool on : {false, true}) {
      hub.blockSignals(!on);  // blocked: the readings reach no rules
      const PollingSample s = measurePolling(seconds);
      (on ? with : without) << 100.0 * s.uiCpuShare;
      (on ? rateWith : rateWithout) << s.readingsPerSecond;
    }
  }
  hub.blockSignals(false);
  gMonitorProvider().unselectAll();

  std::printf("windows: %d x 2 of %.1f s, receiver latency %lld us\n", rounds, seconds,
              static_cast<long long>(latencyUs));
  std::printf("readings per second: %.1f with alerts, %.1f without\n", median(rateWith), median(rateWithout));
  std::printf("UI thread, %% of a core (median): %.2f with alerts, %.2f without, difference %.2f\n", median(with),
              median(without), median(with) - median(without));
  QStringList w, wo;
  for (double v : with) w << QString::number(v, 'f', 2);
  for (double v : without) wo << QString::number(v, 'f', 2);
  std::printf("  with:    %s\n  without: %s\n", qPrintable(w.join(u' ')), qPrintable(wo.join(u' ')));
  std::printf("alert events while measured: %lld, active at the end: %lld\n", static_cast<long long>(events),
              static_cast<long long>(alerts.active().size()));

  // The rules alone, per reading, 64 channels in turn with flicker around every threshold.
  AlertRules rules;
  const int n = 2000000;
  qint64 produced = 0;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < n; ++i) {
    const int address = i % kChannels + 1;
    AlertReading r{(i / 64) % 3, 4 + (i / 128) % 3, (i / 256) % 4 ? 30.0 : 10.0, 19.6};
    produced += qint64(rules.feedReading(ChannelId::onFirstLine(address), QStringLiteral("CH"), r, i).size());
  }
  const double nsPerReading = double(clock.nsecsElapsed()) / n;
  std::printf("rules alone: %.0f ns per reading (%lld events); 64 channels at 10 readings a second: %.4f %% of a core\n",
              nsPerReading, static_cast<long long>(produced), nsPerReading * 640 / 1e9 * 100);

  OrvikProviders::instance().clearAllChannels();
  wait(200);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions(
      {{QStringLiteral("seconds"), QStringLiteral("Each measuring window (default 5)."), QStringLiteral("s")},
       {QStringLiteral("rounds"), QStringLiteral("Pairs of windows (default 4)."), QStringLiteral("n")},
       {QStringLiteral("latency-us"), QStringLiteral("Receiver think time (default 3000)."), QStringLiteral("us")}});
  parser.addHelpOption();
  parser.process(app);
  const double seconds = parser.isSet(QStringLiteral("seconds")) ? parser.value(QStringLiteral("seconds")).toDouble() : 5;
  const int rounds = parser.isSet(QStringLiteral("rounds")) ? parser.value(QStringLiteral("rounds")).toInt() : 4;
  const qint64 latency =
      parser.isSet(QStringLiteral("latency-us")) ? parser.value(QStringLiteral("latency-us")).toLongLong() : 3000;
  return run(seconds > 0 ? seconds : 5, std::max(1, rounds), std::max<qint64>(0, latency));
}
