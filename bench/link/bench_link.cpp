// Software overhead of one link transaction: the real link and serial transport against the simulated rack with
// no reply latency and no byte timing, so what is measured is our code plus the pseudo-terminal, next to the
// time the same bytes take on the wire at 115200 baud.

#include "orvik_connect/orvik_connect_serial.h"
#include "sim_rack_server.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

QCoro::Task<int> run(int count) {
  SimRackServer rack;
  SimRackConfig config;
  config.rack = *parseSimRack(QStringLiteral("01:synq8"));
  config.timing.byteTiming = false;
  config.timing.latencyUs = 0;
  config.remoteControlAtStart = true;
  rack.setConfig(config);
  if (!rack.start()) {
    std::fprintf(stderr, "simulated rack: %s\n", qPrintable(rack.errorString()));
    co_return 1;
  }
  OrvikConnectSerial link;
  const bool opened = co_await link.open(rack.portPath());
  if (!opened) co_return 1;

  for (const QString& frame : {QStringLiteral("%01A\r"), QStringLiteral("%01N\r")}) {
    std::vector<double> us;
    us.reserve(size_t(count));
    qsizetype replyBytes = 0;
    for (int i = 0; i < count + 200; ++i) {
      QElapsedTimer t;
      t.start();
      const OrvikCommand cmd = co_await link.send(frame, 80);
      const double elapsed = double(t.nsecsElapsed()) / 1000.0;
      if (cmd.status != OrvikCmdStatus::success) {
        std::fprintf(stderr, "transaction %d failed\n", i);
        co_return 1;
      }
      replyBytes = cmd.recvData.size() + 1;  // and its CR
      if (i >= 200) us.push_back(elapsed);   // the first ones warm caches and the pty
    }
    const double wireUs = double(SimTiming::wireUs(frame.size() + replyBytes));
    const double median = percentile(us, 0.5), p99 = percentile(us, 0.99);
    std::printf("%-6s request %lld B, reply %lld B: wire %.0f us; overhead median %.1f us (%.1f %% of wire), "
                "p99 %.1f us, max %.1f us over %d transactions\n",
                qPrintable(frame.trimmed()), (long long)frame.size(), (long long)replyBytes, wireUs, median,
                100.0 * median / wireUs, p99, percentile(us, 1.0), count);
  }
  link.close();
  co_return 0;
}
}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(100, atoi(argv[1])) : 5000;
  int rc = 1;
  QTimer::singleShot(0, &app, [&] {
    [](int count, int* rc) -> QCoro::Task<> {
      *rc = co_await run(count);
      QCoreApplication::quit();
    }(count, &rc);
  });
  app.exec();
  return rc;
}
