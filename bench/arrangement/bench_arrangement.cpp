// The Device Arrangement tab with 64 channel slots bound and polled, against a simulated 64-channel rack: cold start
// to the first painted window, level readings per second next to what the line can carry, the UI thread's CPU time
// and the resident memory.
//
//   bench_arrangement [--seconds S] [--latency-us N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "models/rack_manager.h"
#include "orvik_connect/orvik_connect_serial.h"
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
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
constexpr int kChannels = 64;
constexpr int kRequestBytes = 5;  // "%01N" CR
constexpr int kReplyBytes = 12;   // "$01" + 8 hex digits + CR

// Milliseconds since the kernel started this process (clock-tick resolution, 10 ms here).
double processAgeMs() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 20) return -1;
  const double startTicks = fields.at(19).toDouble();  // field 22 of the whole line
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (now.tv_sec + now.tv_nsec / 1e9) * 1000 - startTicks * 1000 / sysconf(_SC_CLK_TCK);
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return -1;
}

void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    wait(20);
  }
  return true;
}

QString rackText() {
  const char* families[] = {"synq8", "synq7", "synq6", "synq5"};
  QStringList items;
  for (int a = 1; a <= kChannels; ++a)
    items << QStringLiteral("%1:%2").arg(a, 2, 10, QChar(u'0')).arg(QLatin1String(families[(a - 1) % 4]));
  return items.join(u',');
}

// Catches the first paint of the window.
class FirstPaint : public QObject {
 public:
  double atMs = -1;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && atMs < 0) atMs = processAgeMs();
    return false;
  }
};

qint64 totalReadings() {
  qint64 total = 0;
  for (int a = 1; a <= kChannels; ++a)
    if (auto* entry = OrvikProviders::instance().getChannelProvider(a)) total += entry->read().adcReadingCount;
  return total;
}
}  // namespace

int main(int argc, char** argv) {
  const double atMain = processAgeMs();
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
  SimRackConfig config;
  config.rack = *parseSimRack(rackText());
  config.timing.latencyUs = latencyUs;
  rack.setConfig(config);
  if (!rack.start()) {
    std::fprintf(stderr, "bench_arrangement: %s\n", qPrintable(rack.errorString()));
    return 1;
  }
  const QString port = rack.portPath();
  OrvikConnectSerial::setPortLister([port] { return QStringList{port}; });

  MyApp::registerFonts();
  MyApp::applyTheme(app);
  int result = 0;
  {
    Home home;
    FirstPaint firstPaint;
    home.installEventFilter(&firstPaint);
    home.setWindowTitle(QStringLiteral("Rfdesk[*]"));
    home.resize(1400, 830);
    home.show();
    waitUntil([&firstPaint] { return firstPaint.atMs >= 0; }, 5000);
    std::printf("cold start: %.0f ms to the first painted window (%.0f ms of it before main)\n", firstPaint.atMs,
                atMain);

    auto* page = home.findChild<DeviceArrangementPage*>();
    QElapsedTimer clock;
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
    int address = 1;
    for (int r = 0; r < 4; ++r) {
      const std::shared_ptr<Rack> rackDoc = document.addNewRack();
      for (int x = 0; x < 4; ++x) {
        const std::shared_ptr<Receiver> receiver = rackDoc->addReceiver(QStringLiteral("RX%1").arg(x + 1), 4);
        for (int slot = 0; slot < 4; ++slot) receiver->setChannel(slot, address++);
      }
      rackDoc->receiverCountProvider.set(4);
    }
    document.rackCountProvider.set(0);
    document.rackCountProvider.set(4);
    const int slotCount = int(home.findChildren<RxChannelWidget*>().size());
    std::printf("slots on the page: %d\n", slotCount);
    wait(3000);  // every slot is polling and the meters have their first levels

    int polling = 0;
    for (int a = 1; a <= kChannels; ++a)
      if (auto* entry = OrvikProviders::instance().getChannelProvider(a))
        polling += entry->read().monitoringRequesters.contains(kRxChannelWidgetRequester) ? 1 : 0;
    const qint64 readingsBefore = totalReadings();
    const double uiBefore = threadCpuMs();
    const double processBefore = processCpuMs();
    clock.restart();
    wait(int(seconds * 1000));
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const double uiCpu = threadCpuMs() - uiBefore;
    const double processCpu = processCpuMs() - processBefore;
    const qint64 readings = totalReadings() - readingsBefore;

    const double wireUs = double(SimTiming::wireUs(kRequestBytes) + SimTiming::wireUs(kReplyBytes));
    const double limit = 1e6 / (wireUs + double(latencyUs));
    const double rate = readings / elapsed;
    std::printf("channels polled by their slot: %d\n", polling);
    std::printf("window: %.2f s, receiver latency %lld us\n", elapsed, static_cast<long long>(latencyUs));
    std::printf("level readings: %.1f per second; line limit %.1f per second; ratio %.1f %%\n", rate, limit,
                100.0 * rate / limit);
    std::printf("UI thread CPU: %.1f %% of one core (whole process, rack simulator included: %.1f %%)\n",
                100.0 * uiCpu / (elapsed * 1000), 100.0 * processCpu / (elapsed * 1000));
    std::printf("resident memory with %d polled slots: %.1f MB\n", polling, residentMb());

    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().dispose();
    wait(300);
    while (!document.isEmpty()) document.deleteRack(document.racks().first(), {});
  }
  rack.stop();
  return result;
}
