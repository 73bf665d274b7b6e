// A full-band 25 kHz sweep through the real state holders, link and serial transport against the simulated rack
// with 115200-baud byte timing and no reply latency: steps per second next to what the line allows for the same
// frames, so what falls short is our own time between steps.

#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"
#include "utils/vy_console.h"
#include "utils/vy_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {
QCoro::Task<int> run(const QString& rackLine, int passes) {
  SimRackServer rack;
  SimRackConfig config;
  config.rack = *parseSimRack(rackLine);
  config.timing.byteTiming = true;
  config.timing.latencyUs = 0;
  rack.setConfig(config);
  if (!rack.start()) {
    std::fprintf(stderr, "simulated rack: %s\n", qPrintable(rack.errorString()));
    co_return 1;
  }
  const QString port = rack.portPath();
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

    // The same frames on the wire: "#01E" + hex steps + CR out, a 12-byte level reply back.
    const int lo = SpectrumGrid::toKHz(spectrum.startFrequency), hi = SpectrumGrid::toKHz(spectrum.endFrequency);
    double wireUs = 0;
    auto frameUs = [](int kHz) {
      const qsizetype request = 4 + QString::number(kHz / 25, 16).size() + 1;
      return double(SimTiming::wireUs(request + 12));
    };
    wireUs += frameUs(lo);  // the settling write of the pass
    for (int kHz = lo; kHz <= hi; kHz += 25) wireUs += frameUs(kHz);
    const double limit = steps / (wireUs / 1e6);
    const double rate = steps / seconds;
    std::printf("pass %d: %.3f-%.3f MHz, %d steps in %.2f s: %.1f steps/s; line limit %.1f steps/s; %.1f %%\n",
                pass + 1, spectrum.startFrequency, spectrum.endFrequency, steps, seconds, rate, limit,
                100.0 * rate / limit);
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
