// The Monitor tab with a tile for each of 64 simulated channels, every one polled at 115200-baud timing: level
// readings per second next to what the line can carry, and the UI thread's CPU time while the tiles follow them.
//
//   bench_monitor_tab [--seconds S] [--latency-us N] [--all-visible]
//
// At the usual 1400 x 830 window about two rows of tiles are in view; --all-visible makes the window tall enough to
// show all 64, so every tile repaints. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "bench_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/global_provider.h"
#include "providers/monitor_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/home.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_drawer.h"
#include "views/monitor/monitor_page.h"
#include "views/my_app.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>

#include <cstdio>

using namespace bench;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions(
      {{QStringLiteral("seconds"), QStringLiteral("Measuring window (default 10)."), QStringLiteral("s")},
       {QStringLiteral("latency-us"), QStringLiteral("Receiver think time (default 3000)."), QStringLiteral("us")},
       {QStringLiteral("all-visible"), QStringLiteral("A window tall enough to show every tile.")}});
  parser.addHelpOption();
  parser.process(app);
  const double seconds =
      parser.isSet(QStringLiteral("seconds")) ? parser.value(QStringLiteral("seconds")).toDouble() : 10;
  const qint64 latencyUs =
      parser.isSet(QStringLiteral("latency-us")) ? parser.value(QStringLiteral("latency-us")).toLongLong() : 3000;
  const bool allVisible = parser.isSet(QStringLiteral("all-visible"));

  SimRackServer rack;
  if (!startRack(rack, latencyUs, "bench_monitor_tab")) return 1;

  MyApp::registerFonts();
  MyApp::applyTheme(app);
  int result = 0;
  {
    Home home;
    home.setWindowTitle(QStringLiteral("Rfdesk[*]"));
    home.resize(1400, allVisible ? 2900 : 830);
    home.show();

    auto* arrangement = home.findChild<DeviceArrangementPage*>();
    QElapsedTimer clock;
    clock.start();
    if (!arrangement || !waitUntil([arrangement] { return arrangement->scanner()->scanFinished(); }, 60000)) {
      std::fprintf(stderr, "bench_monitor_tab: the start-up scan did not end\n");
      return 1;
    }
    const int found = OrvikWirelessSystem::instance().getFoundChannelCount();
    std::printf("start-up scan: %d of %d channels in %.1f s\n", found, kChannels, clock.elapsed() / 1000.0);
    if (found != kChannels) return 1;

    // The scan ticked every channel; the Monitor tab shows them all.
    home.setHomeTabIndex(MonitorNotifier::kMonitorTab);
    auto* page = home.findChild<MonitorPage*>();
    if (!page || !waitUntil([page] { return page->drawer()->isOpen(); }, 3000)) {
      std::fprintf(stderr, "bench_monitor_tab: the Monitor tab did not come up\n");
      return 1;
    }
    page->drawer()->close();
    // Each tile's channel reads its name and flags first; let that settle before counting.
    wait(4000);
    int polling = 0;
    for (int a = 1; a <= kChannels; ++a)
      if (auto* entry = OrvikProviders::instance().getChannelProvider(a))
        polling += entry->read().monitoringRequesters.contains(kMonitorChannelWidgetRequester) ? 1 : 0;
    int inView = 0;
    const QRect viewport(QPoint(0, 0), page->size());
    for (MonitorChannelWidget* tile : page->tiles())
      inView += viewport.intersects(QRect(tile->mapTo(page, QPoint(0, 0)), tile->size())) ? 1 : 0;

    const PollingSample sample = measurePolling(seconds);
    const double limit = lineLimitPerSecond(latencyUs);
    std::printf("tiles: %d (%d in view), channels polled by their tile: %d\n", int(page->tiles().size()), inView,
                polling);
    std::printf("window: %.2f s, receiver latency %lld us\n", sample.seconds, static_cast<long long>(latencyUs));
    std::printf(
        "level readings: %.1f per second; line limit %.1f per second (%.0f us wire + %lld us latency); "
        "ratio %.1f %%\n",
        sample.readingsPerSecond, limit, wireUsPerReading(), static_cast<long long>(latencyUs),
        100.0 * sample.readingsPerSecond / limit);
    std::printf("UI thread CPU: %.1f %% of one core (whole process, rack simulator included: %.1f %%)\n",
                100.0 * sample.uiCpuShare, 100.0 * sample.processCpuShare);
    std::printf("resident memory with %d tiles: %.1f MB\n", int(page->tiles().size()), residentMb());

    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().dispose();
    wait(300);
  }
  rack.stop();
  return result;
}
