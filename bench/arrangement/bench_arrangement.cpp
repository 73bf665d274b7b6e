// The Device Arrangement tab with 64 channel slots bound and polled, against a simulated 64-channel rack: cold start
// to the first painted window, level readings per second next to what the line can carry, the UI thread's CPU time
// and the resident memory.
//
//   bench_arrangement [--seconds S] [--latency-us N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "bench_helper.h"
#include "models/rack_manager.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/arrangement/rx_channel_widget.h"
#include "views/home.h"
#include "views/my_app.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>

#include <cstdio>

using namespace bench;

// Each stage needs the one before it: the simulated rack must answer before the window starts its
// scan, the scan must find every channel before slots are bound, and the slots must be polling
// before the window is measured. A stage that fails returns 1, so no later figure is printed from
// a partial set-up.
int main(int argc, char** argv) {
  // Read before anything else, so it holds only the time spent loading the process and running
  // static initialisers.
  const double atMain = processAgeMs();
  // Qt picks its platform plug-in while QApplication is constructed, so the variable has to be set
  // before that.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions(
      {{QStringLiteral("seconds"), QStringLiteral("Measuring window (default 10)."), QStringLiteral("s")},
       {QStringLiteral("latency-us"), QStringLiteral("Receiver think time (default 3000)."), QStringLiteral("us")}});
  parser.addHelpOption();
  parser.process(app);
  const double seconds =
      parser.isSet(QStringLiteral("seconds")) ? parser.value(QStringLiteral("seconds")).toDouble() : 10;
  const qint64 latencyUs =
      parser.isSet(QStringLiteral("latency-us")) ? parser.value(QStringLiteral("latency-us")).toLongLong() : 3000;

  SimRackServer rack;
  if (!startRack(rack, latencyUs, "bench_arrangement")) return 1;

  MyApp::registerFonts();
  MyApp::applyTheme(app);
  int result = 0;
  {
    // The inner scope destroys the window while the simulated rack is still running.
    Home home;
    FirstPaint firstPaint;
    // Installed before show(), or the first paint could pass unseen.
    home.installEventFilter(&firstPaint);
    home.setWindowTitle(QStringLiteral("Rfdesk[*]"));
    home.resize(1400, 830);
    home.show();
    waitUntil([&firstPaint] { return firstPaint.atMs >= 0; }, 5000);
    std::printf("cold start: %.0f ms to the first painted window (%.0f ms of it before main)\n", firstPaint.atMs,
                atMain);

    auto* page = home.findChild<DeviceArrangementPage*>();
    QElapsedTimer clock;
    // The scan time printed below counts from here, after the wait for the first paint.
    clock.start();
    if (!page || !waitUntil([page] { return page->scanner()->scanFinished(); }, 60000)) {
      std::fprintf(stderr, "bench_arrangement: the start-up scan did not end\n");
      return 1;
    }
    const int found = OrvikWirelessSystem::instance().getFoundChannelCount();
    std::printf("start-up scan: %d of %d channels in %.1f s\n", found, kChannels, clock.elapsed() / 1000.0);
    if (found != kChannels) return 1;

    std::printf("resident memory after the scan, before the racks: %.1f MB\n", residentMb());
    // Four racks of four 4-channel receivers: every address in one slot.
    RackManager& document = rackManager();
    // Runs on across all racks, so a slot's address is 16r + 4x + slot + 1: rack 2, receiver 1,
    // slot 3 gets 40, and the last slot gets 64.
    int address = 1;
    for (int r = 0; r < 4; ++r) {
      const std::shared_ptr<Rack> rackDoc = document.addNewRack();
      for (int x = 0; x < 4; ++x) {
        const std::shared_ptr<Receiver> receiver = rackDoc->addReceiver(QStringLiteral("RX%1").arg(x + 1), 4);
        for (int slot = 0; slot < 4; ++slot) receiver->setChannel(slot, ChannelId::onFirstLine(address++));
      }
      rackDoc->receiverCountProvider.set(4);
    }
    // Going through 0 makes the final 4 a change of value, whatever the count was before.
    document.rackCountProvider.set(0);
    document.rackCountProvider.set(4);
    const int slotCount = int(home.findChildren<RxChannelWidget*>().size());
    std::printf("slots on the page: %d\n", slotCount);
    wait(3000);  // every slot is polling and the meters have their first levels

    int polling = 0;
    // Counts channels whose requesters include the slot widget, so a result below the number of
    // channels shows that some slot is not polling.
    for (int a = 1; a <= kChannels; ++a)
      if (auto* entry = OrvikProviders::instance().getChannelProvider(a))
        polling += entry->read().monitoringRequesters.contains(kRxChannelWidgetRequester) ? 1 : 0;
    const PollingSample sample = measurePolling(seconds);
    // Uses the latency the simulator was started with, so the ratio compares the readings with the
    // limit of this same line; 45 readings against a limit of 50 would print 90 %.
    const double limit = lineLimitPerSecond(latencyUs);
    std::printf("channels polled by their slot: %d\n", polling);
    std::printf("window: %.2f s, receiver latency %lld us\n", sample.seconds, static_cast<long long>(latencyUs));
    std::printf("level readings: %.1f per second; line limit %.1f per second; ratio %.1f %%\n",
                sample.readingsPerSecond, limit, 100.0 * sample.readingsPerSecond / limit);
    std::printf("UI thread CPU: %.1f %% of one core (whole process, rack simulator included: %.1f %%)\n",
                100.0 * sample.uiCpuShare, 100.0 * sample.processCpuShare);
    std::printf("resident memory with %d polled slots: %.1f MB\n", polling, residentMb());

    // Channels are cleared before the link is disposed of, and the racks are deleted last, with
    // the window still alive. The document is only a reference here and is not destroyed with this
    // scope, so it is emptied by hand.
    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().dispose();
    wait(300);
    while (!document.isEmpty()) document.deleteRack(document.racks().first(), {});
  }
  rack.stop();
  return result;
}
