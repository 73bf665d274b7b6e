/*
 * Supplies benchmarks with a simulated rack and with the clocks and counters to measure polling
 * against it. The rack runs either inside the calling process or as a child process, and either
 * way its port path is what the program connects to. Measurements are differences: totals are
 * read, the event loop runs for the window, and the totals are read again, so the work being
 * measured proceeds in between.
 */
#include "bench_helper.h"

#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "sim_line.h"
#include "sim_rack_server.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <ctime>

namespace bench {

QString rackText(int channels) {
  const char* families[] = {"synq8", "synq7", "synq6", "synq5"};
  QStringList items;
  for (int a = 1; a <= channels; ++a)
    items << QStringLiteral("%1:%2").arg(a, 2, 10, QChar(u'0')).arg(QLatin1String(families[(a - 1) % 4]));
  return items.join(u',');
}

bool startRack(SimRackServer& rack, qint64 latencyUs, const char* program, int channels) {
  SimRackConfig config;
  config.rack = *parseSimRack(rackText(channels));
  config.timing.latencyUs = latencyUs;
  rack.setConfig(config);
  if (!rack.start()) {
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(rack.errorString()));
    return false;
  }
  const QString port = rack.portPath();
  // The lambda keeps its own copy of the path, so the lister still works after this function
  // returns.
  OrvikConnectSerial::setPortLister([port] { return QStringList{port}; });
  return true;
}

double processAgeMs() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // The process name sits in parentheses and may itself hold spaces or parentheses, so splitting
  // starts after the last one. Index 0 is then field 3.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 20) return -1;
  const double startTicks = fields.at(19).toDouble();  // field 22 of the whole line
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // Both times count from boot. With 100 ticks per second, a start at tick 250 and an uptime of 4
  // s give 4000 - 2500 = 1500 ms.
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

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    wait(20);
  }
  return true;
}

qint64 totalReadings(int channels) {
  qint64 total = 0;
  for (int a = 1; a <= channels; ++a)
    if (auto* entry = OrvikProviders::instance().getChannelProvider(a)) total += entry->read().adcReadingCount;
  return total;
}

double wireUsPerReading() { return double(SimTiming::wireUs(kRequestBytes) + SimTiming::wireUs(kReplyBytes)); }

// With 3000 us of latency, 17 bytes of 10 bits take about 1476 us, giving roughly 223 readings per
// second.
double lineLimitPerSecond(qint64 latencyUs) { return 1e6 / (wireUsPerReading() + double(latencyUs)); }

PollingSample measurePolling(double seconds, int channels) {
  const qint64 readingsBefore = totalReadings(channels);
  const double uiBefore = threadCpuMs();
  const double processBefore = processCpuMs();
  QElapsedTimer clock;
  clock.start();
  wait(int(seconds * 1000));
  PollingSample sample;
  // The loop can end late, so rates use the measured time, not the requested one.
  sample.seconds = clock.nsecsElapsed() / 1e9;
  sample.readingsPerSecond = (totalReadings(channels) - readingsBefore) / sample.seconds;
  sample.uiCpuShare = (threadCpuMs() - uiBefore) / (sample.seconds * 1000);
  sample.processCpuShare = (processCpuMs() - processBefore) / (sample.seconds * 1000);
  return sample;
}

bool SimProcess::start(const QString& simPath, const QStringList& arguments) {
  _process.setStandardErrorFile(QProcess::nullDevice());  // its start-up and exit notes
  _process.start(simPath, arguments);
  if (!_process.waitForReadyRead(10000)) return false;
  port = QString::fromUtf8(_process.readLine()).trimmed();
  return !port.isEmpty();
}

SimProcess::~SimProcess() {
  if (_process.state() == QProcess::NotRunning) return;
  _process.terminate();
  // The final wait also covers a killed process, which must end before its QProcess is destroyed.
  if (!_process.waitForFinished(5000)) _process.kill();
  _process.waitForFinished();
}

bool FirstPaint::eventFilter(QObject*, QEvent* event) {
  // The negative start value lets only the first paint set the time; returning false passes the
  // event on to the widget.
  if (event->type() == QEvent::Paint && atMs < 0) atMs = processAgeMs();
  return false;
}
}  // namespace bench
