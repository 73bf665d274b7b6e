// A full-band 25 kHz sweep through the real state holders, link and serial transport against the simulated rack
// with 115200-baud byte timing and no reply latency: steps per second next to what the line allows for the same
// frames. The pseudo-terminal and the thread wake-ups between the rack and us cost time of their own, so a bare
// blocking loop that writes the same frames and reads the replies on one thread is measured first: it is the
// best this machine's medium allows, and the gap between it and the sweep is our own time between steps.

#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"
#include "sweep_measure.h"
#include "utils/vy_console.h"
#include "utils/vy_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using SweepMeasure::stepFrame;
using SweepMeasure::stepWireUs;

// One pass of frequency writes from lo to hi with nothing but write, poll and read; steps per second, or a
// negative number when the port fails.
double bareLoop(const QString& port, int lo, int hi) {
#ifdef _WIN32
  Q_UNUSED(port) Q_UNUSED(lo) Q_UNUSED(hi) return -1;
#else
  const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios settings{};
  ::tcgetattr(fd, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(fd, TCSANOW, &settings);
  QElapsedTimer clock;
  clock.start();
  int steps = 0;
  bool failed = false;
  for (int kHz = lo; kHz <= hi && !failed; kHz += 25, ++steps) {
    const QByteArray frame = stepFrame(kHz);
    failed = ::write(fd, frame.constData(), size_t(frame.size())) != frame.size();
    char buffer[64];
    for (bool done = false; !done && !failed;) {
      pollfd p{fd, POLLIN, 0};
      const ssize_t n = ::poll(&p, 1, 200) > 0 ? ::read(fd, buffer, sizeof buffer) : -1;
      failed = n <= 0;  // no reply is no figure
      done = !failed && std::memchr(buffer, '\r', size_t(n)) != nullptr;
    }
  }
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  ::close(fd);
  return failed ? -1 : steps / seconds;
#endif
}

QCoro::Task<int> run(const QString& rackLine, int passes) {
  SimRackServer rack;
  SimRackConfig config;
  config.rack = *parseSimRack(rackLine);
  config.timing.byteTiming = true;
  config.timing.latencyUs = 0;
  config.remoteControlAtStart = true;  // the bare loop does not ask for remote control
  rack.setConfig(config);
  if (!rack.start()) {
    std::fprintf(stderr, "simulated rack: %s\n", qPrintable(rack.errorString()));
    co_return 1;
  }
  const QString port = rack.portPath();
  const SimBand band = rack.channelState(1) ? rack.channelState(1)->band : SimBand{};
  double bareLimit = 0, bareRate = -1;
  {
    double wireUs = 0;
    for (int kHz = band.startKHz; kHz <= band.endKHz; kHz += 25) wireUs += stepWireUs(kHz);
    bareLimit = (band.stepCount() + 1) / (wireUs / 1e6);
    for (int i = 0; i < 2; ++i) bareRate = std::max(bareRate, bareLoop(port, band.startKHz, band.endKHz));
    std::printf("bare loop: %.1f steps/s; line limit %.1f steps/s; %.1f %%\n", bareRate, bareLimit,
                100.0 * bareRate / bareLimit);
  }
  OrvikConnectSerial::setPortLister([port] { return QStringList{port}; });
  QList<int> addresses;
  addresses << 1;
  co_await OrvikWirelessSystem::instance().startScanAddresses(addresses);
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(1);
  if (!entry) {
    std::fprintf(stderr, "no receiver at 01\n");
    co_return 1;
  }
  OrvikChannelNotifier& holder = entry->read();
  co_await holder.initForSpectrumHome();
  FreqSpectrumNotifier spectrum;
  co_await spectrum.initWithAddress(1);

  for (int pass = 0; pass < passes; ++pass) {
    spectrum.clearSpectrum();
    const int before = rack.stats().frames;
    QElapsedTimer clock;
    clock.start();
    co_await spectrum.runSpectrum(&holder, false, 25);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const int steps = rack.stats().frames - before;

    // The same frames on the wire, and the settling write that starts the pass.
    const int lo = SpectrumGrid::toKHz(spectrum.startFrequency), hi = SpectrumGrid::toKHz(spectrum.endFrequency);
    const double limit = SweepMeasure::passLineLimit(steps, lo, hi);
    const double rate = steps / seconds;
    std::printf("pass %d: %.3f-%.3f MHz, %d steps in %.2f s: %.1f steps/s; line limit %.1f steps/s; %.1f %%; "
                "%.1f %% of the bare loop\n",
                pass + 1, spectrum.startFrequency, spectrum.endFrequency, steps, seconds, rate, limit,
                100.0 * rate / limit, bareRate > 0 ? 100.0 * (rate / limit) / (bareRate / bareLimit) : 0.0);
  }
  OrvikProviders::instance().clearAllChannels();
  co_return 0;
}
}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QString rackLine = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("01:synq8");
  const int passes = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  VyLog::setLineSink([](VyLogLevel, const QString&) {});
  VyConsole::setSink([](const QString&) {});
  int rc = 1;
  QTimer::singleShot(0, &app, [&] {
    [](QString rackLine, int passes, int* rc) -> QCoro::Task<> {
      *rc = co_await run(rackLine, passes);
      QCoreApplication::quit();
    }(rackLine, passes, &rc);
  });
  app.exec();
  return rc;
}
