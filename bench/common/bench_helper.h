#pragma once

// What the screen benchmarks share: a simulated rack of up to 64 channels, the clocks they read and the measuring
// window over the polled channels.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class QEvent;
class SimRackServer;

namespace bench {
constexpr int kChannels = 64;
constexpr int kRequestBytes = 5;  // "%01N" CR
constexpr int kReplyBytes = 12;   // "$01" + 8 hex digits + CR, every family

// "01:synq8,02:synq7,03:synq6,04:synq5,05:synq8,...": the four families in turn.
QString rackText(int channels = kChannels);
// Starts `rack` with rackText(channels) at 115200-baud timing and this receiver think time, and makes it the only
// port a scan tries. False, with the reason on stderr after `program`'s name, when it cannot start.
bool startRack(SimRackServer& rack, qint64 latencyUs, const char* program, int channels = kChannels);
// Milliseconds since the kernel started this process (clock-tick resolution).
double processAgeMs();
double threadCpuMs();
double processCpuMs();
double residentMb();
// Runs the event loop.
void wait(int ms);
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);
// Successful level readings of the holders of addresses 1..channels so far.
qint64 totalReadings(int channels = kChannels);
// The most level readings per second one line carries: request and reply at 115200 baud, 8N1, plus the receiver's
// think time, one transaction at a time.
double lineLimitPerSecond(qint64 latencyUs);
double wireUsPerReading();

// Readings and CPU time over one window of the running event loop.
struct PollingSample {
  double seconds = 0;
  double readingsPerSecond = 0;
  double uiCpuShare = 0;       // of one core, the calling (UI) thread
  double processCpuShare = 0;  // of one core, the whole process (an in-process rack included)
};
PollingSample measurePolling(double seconds, int channels = kChannels);

// An `rfdesk-sim` process, so the rack's threads and memory are not the measured program's; stopped with the object.
class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess();
  // Starts `simPath` with `arguments` and reads the port from its first line of output.
  bool start(const QString& simPath, const QStringList& arguments);
  QString port;

 private:
  QProcess _process;
};

// Catches the first paint of the widget it filters.
class FirstPaint : public QObject {
 public:
  double atMs = -1;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
}  // namespace bench
