// 64 simulated channels, every one on the Monitor list while the Monitor tab is shown: how many level readings
// per second the state holders get across the rack, next to the most the line can carry for those frames.
//
//   bench_monitor [--seconds S] [--latency-us N]
//
// The line's limit per reading: the request and the reply at 115200 baud, 8N1, plus the receiver's think time
// (the simulator's latency), one transaction at a time.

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
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using namespace bench;

// The link's own ceiling: every channel reads back to back, so the queue never runs dry.
QCoro::Task<> readBackToBack(QPointer<OrvikChannel> channel, const bool* stop, qint64* readings) {
  while (channel && !*stop) {
    const bool read = co_await channel->readAdcValue();
    if (read) ++*readings;
  }
}

QCoro::Task<double> baselineRate(double seconds) {
  bool stop = false;
  qint64 readings = 0;
  std::vector<QCoro::Task<>> loops;
  for (const QPointer<OrvikChannel>& channel : OrvikWirelessSystem::instance().getFoundChannelList())
    loops.push_back(readBackToBack(channel, &stop, &readings));
  co_await QCoro::sleepFor(std::chrono::seconds(1));
  const qint64 start = readings;
  QElapsedTimer clock;
  clock.start();
  co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(seconds * 1000)));
  const double rate = (readings - start) / (clock.nsecsElapsed() / 1e9);
  stop = true;
  for (QCoro::Task<>& loop : loops) co_await loop;
  co_return rate;
}

QCoro::Task<int> run(double seconds, qint64 latencyUs) {
  SimRackServer rack;
  if (!startRack(rack, latencyUs, "bench_monitor")) co_return 1;

  QList<int> addresses;
  for (int a = 1; a <= kChannels; ++a) addresses << a;
  QElapsedTimer clock;
  clock.start();
  co_await OrvikWirelessSystem::instance().startScanAddresses(addresses);
  const int found = OrvikWirelessSystem::instance().getFoundChannelCount();
  std::printf("scan: %d of %d channels in %.1f s\n", found, kChannels, clock.elapsed() / 1000.0);
  if (found != kChannels) co_return 1;

  const double ceiling = co_await baselineRate(seconds);

  // As the Monitor tab does with every row ticked.
  gHomeTabProvider().set(MonitorNotifier::kMonitorTab);
  gMonitorProvider().selectAll();
  // Each tile's settings are read first; let that settle before counting.
  co_await QCoro::sleepFor(std::chrono::seconds(4));

  QList<qint64> before;
  for (int a = 1; a <= kChannels; ++a)
    before << OrvikProviders::instance().getChannelProvider(a)->read().adcReadingCount;
  const SimLine::Stats statsBefore = rack.stats();
  const qint64 readingsBefore = totalReadings();
  clock.restart();
  co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(seconds * 1000)));
  const double elapsed = clock.nsecsElapsed() / 1e9;
  const qint64 readings = totalReadings() - readingsBefore;
  const SimLine::Stats statsAfter = rack.stats();

  qint64 least = -1, most = 0;
  for (int a = 1; a <= kChannels; ++a) {
    const qint64 n = OrvikProviders::instance().getChannelProvider(a)->read().adcReadingCount - before[a - 1];
    least = least < 0 ? n : std::min(least, n);
    most = std::max(most, n);
  }
  gMonitorProvider().unselectAll();

  const double wireUs = wireUsPerReading();
  const double limit = lineLimitPerSecond(latencyUs);
  const double rate = readings / elapsed;
  std::printf("window: %.2f s, receiver latency %lld us\n", elapsed, static_cast<long long>(latencyUs));
  std::printf("line frames in the window: %d, replies %d\n", statsAfter.frames - statsBefore.frames,
              statsAfter.replies - statsBefore.replies);
  std::printf("level readings: %lld, %.1f per second across the rack\n", static_cast<long long>(readings), rate);
  std::printf("per channel in the window: %lld to %lld readings\n", static_cast<long long>(least),
              static_cast<long long>(most));
  std::printf("line limit for these frames: %.1f per second (%.0f us wire + %lld us latency per reading)\n", limit,
              wireUs, static_cast<long long>(latencyUs));
  std::printf("ratio: %.1f %%\n", 100.0 * rate / limit);
  std::printf(
      "back-to-back reads without the state holders: %.1f per second (%.1f %% of the limit); the holders "
      "reach %.1f %% of that\n",
      ceiling, 100.0 * ceiling / limit, 100.0 * rate / ceiling);

  OrvikProviders::instance().clearAllChannels();
  co_await QCoro::sleepFor(std::chrono::milliseconds(200));
  co_return 0;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions(
      {{QStringLiteral("seconds"), QStringLiteral("Measuring window (default 10)."), QStringLiteral("s")},
       {QStringLiteral("latency-us"), QStringLiteral("Receiver think time (default 3000)."), QStringLiteral("us")}});
  parser.addHelpOption();
  parser.process(app);
  const double seconds =
      parser.isSet(QStringLiteral("seconds")) ? parser.value(QStringLiteral("seconds")).toDouble() : 10;
  const qint64 latency =
      parser.isSet(QStringLiteral("latency-us")) ? parser.value(QStringLiteral("latency-us")).toLongLong() : 3000;
  return QCoro::waitFor(run(seconds > 0 ? seconds : 10, std::max<qint64>(0, latency)));
}
