// Several racks, each on a line of its own, 64 channels each, every channel polled by its tile on the Monitor tab at
// 115200-baud timing. Each rack is an rfdesk-sim process, so its threads and memory are not this program's.
//
//   xvfb-run -a bench_lines [--lines N] [--seconds S] [--latency-ms N] [--all-visible]
//
// Prints, per line, the level readings per second next to what one line alone can carry; the UI thread's CPU share
// with every tile on the page; resident memory. --all-visible makes the window tall enough for every tile to repaint.

#include "bench_helper.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/monitor_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "views/arrangement/device_arrangement_page.h"
#include "views/home.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_drawer.h"
#include "views/monitor/monitor_page.h"
#include "views/my_app.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace bench;

namespace {
// Successful level readings of one line's holders so far.
qint64 readingsOnLine(int line) {
  qint64 total = 0;
  for (int a = 1; a <= kChannels; ++a)
    if (auto* entry = OrvikProviders::instance().getChannelProvider(ChannelId(line, a)))
      total += entry->read().adcReadingCount;
  return total;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions(
      {{QStringLiteral("lines"), QStringLiteral("Racks, each on a line of its own (default 4)."), QStringLiteral("n")},
       {QStringLiteral("seconds"), QStringLiteral("Measuring window (default 10)."), QStringLiteral("s")},
       {QStringLiteral("latency-ms"), QStringLiteral("Receiver think time (default 3)."), QStringLiteral("ms")},
       {QStringLiteral("all-visible"), QStringLiteral("A window tall enough to show every tile.")}});
  parser.addHelpOption();
  parser.process(app);
  const int lines = parser.isSet(QStringLiteral("lines")) ? parser.value(QStringLiteral("lines")).toInt() : 4;
  const double seconds =
      parser.isSet(QStringLiteral("seconds")) ? parser.value(QStringLiteral("seconds")).toDouble() : 10;
  const int latencyMs =
      parser.isSet(QStringLiteral("latency-ms")) ? parser.value(QStringLiteral("latency-ms")).toInt() : 3;
  const bool allVisible = parser.isSet(QStringLiteral("all-visible"));
  if (lines < 1 || lines > 16) {
    std::fprintf(stderr, "bench_lines: --lines goes from 1 to 16\n");
    return 1;
  }

  std::vector<std::unique_ptr<SimProcess>> racks;
  QStringList ports;
  for (int k = 0; k < lines; ++k) {
    auto rack = std::make_unique<SimProcess>();
    if (!rack->start(QStringLiteral(RFDESK_SIM_PATH),
                     {QStringLiteral("--rack"), rackText(), QStringLiteral("--latency"), QString::number(latencyMs),
                      QStringLiteral("--seed"), QString::number(7 + k)})) {
      std::fprintf(stderr, "bench_lines: rfdesk-sim %d did not start\n", k + 1);
      return 1;
    }
    ports << rack->port;
    racks.push_back(std::move(rack));
  }
  OrvikConnectSerial::setPortLister([ports] { return ports; });
  OrvikWirelessSystem::instance().setMaxLines(lines);

  MyApp::registerFonts();
  MyApp::applyTheme(app);
  {
    Home home;
    home.setWindowTitle(QStringLiteral("Rfdesk[*]"));
    home.resize(1400, allVisible ? 2900 * lines : 830);
    home.show();

    auto* arrangement = home.findChild<DeviceArrangementPage*>();
    QElapsedTimer clock;
    clock.start();
    if (!arrangement || !waitUntil([arrangement] { return arrangement->scanner()->scanFinished(); }, 120000)) {
      std::fprintf(stderr, "bench_lines: the start-up scan did not end\n");
      return 1;
    }
    int found = OrvikWirelessSystem::instance().getFoundChannelCount();
    std::printf("start-up scan: %d of %d channels on %d lines in %.1f s\n", found, lines * kChannels,
                OrvikWirelessSystem::instance().lineCount(), clock.elapsed() / 1000.0);
    // Two cores shared by this program and every rack process: a reply can miss its 80 ms in the scan. What is
    // measured here is the polling, so scan again until every channel is there.
    for (int again = 1; again <= 3 && found != lines * kChannels; ++again) {
      for (int k = 0; k < lines; ++k) {
        QStringList missing;
        for (int a = 1; a <= kChannels; ++a)
          if (!OrvikWirelessSystem::instance().getChannel(ChannelId(k, a))) missing << QString::number(a);
        if (!missing.isEmpty())
          std::printf("  line %s missed %s\n", qPrintable(ChannelId::lineLabel(k)), qPrintable(missing.join(u' ')));
      }
      clock.restart();
      QCoro::waitFor(OrvikProviders::instance().startScan());
      found = OrvikWirelessSystem::instance().getFoundChannelCount();
      std::printf("scan again: %d of %d channels in %.1f s\n", found, lines * kChannels, clock.elapsed() / 1000.0);
    }
    if (found != lines * kChannels) return 1;

    home.setHomeTabIndex(MonitorNotifier::kMonitorTab);
    auto* page = home.findChild<MonitorPage*>();
    if (!page || !waitUntil([page] { return page->drawer()->isOpen(); }, 3000)) {
      std::fprintf(stderr, "bench_lines: the Monitor tab did not come up\n");
      return 1;
    }
    page->drawer()->close();
    // Each tile's channel reads its name and flags first; let that settle before counting.
    wait(6000);
    int inView = 0;
    const QRect viewport(QPoint(0, 0), page->size());
    for (MonitorChannelWidget* tile : page->tiles())
      inView += viewport.intersects(QRect(tile->mapTo(page, QPoint(0, 0)), tile->size())) ? 1 : 0;

    std::vector<qint64> before(static_cast<size_t>(lines));
    for (int k = 0; k < lines; ++k) before[size_t(k)] = readingsOnLine(k);
    const double uiBefore = threadCpuMs();
    const double processBefore = processCpuMs();
    QElapsedTimer window;
    window.start();
    wait(int(seconds * 1000));
    const double elapsed = window.nsecsElapsed() / 1e9;
    const double uiShare = (threadCpuMs() - uiBefore) / (elapsed * 1000);
    const double processShare = (processCpuMs() - processBefore) / (elapsed * 1000);

    const double limit = lineLimitPerSecond(qint64(latencyMs) * 1000);
    std::printf("tiles: %d (%d in view), window %.2f s, receiver latency %d ms\n", int(page->tiles().size()), inView,
                elapsed, latencyMs);
    double worst = 1e9;
    for (int k = 0; k < lines; ++k) {
      const double rate = (readingsOnLine(k) - before[size_t(k)]) / elapsed;
      worst = std::min(worst, rate / limit);
      std::printf("line %s: %.1f readings per second; one line's limit %.1f; ratio %.1f %%\n",
                  qPrintable(ChannelId::lineLabel(k)), rate, limit, 100.0 * rate / limit);
    }
    std::printf("lowest line ratio: %.1f %% (goal 90 %%)\n", 100.0 * worst);
    std::printf("UI thread CPU: %.1f %% of one core (goal 25 %%); whole process: %.1f %%\n", 100.0 * uiShare,
                100.0 * processShare);
    std::printf("resident memory with %d tiles: %.1f MB (goal 150 MB)\n", int(page->tiles().size()), residentMb());

    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().dispose();
    wait(300);
  }
  return 0;
}
