// Level readings per second through a serial-to-network server against the same rack's pseudo-terminal opened
// directly. The rack runs at 115200-baud byte timing with its usual reply latency, so the figures are what an
// operator sees; ser2net bridges the pseudo-terminal to a loopback port, raw TCP and Telnet with RFC 2217.
//
//   bench_network [SECONDS_PER_RUN]      (default 10; needs ser2net on the PATH or in /usr/sbin)

#include "orvik_connect/orvik_connect_serial.h"
#include "sim_loopback.h"
#include "sim_rack_server.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

namespace {

struct Bridge {
  QString accepter;  // "" for raw TCP, "telnet(rfc2217)," for RFC 2217
  QString options;   // extra ser2net connection options, YAML lines
};

// Starts ser2net for `device`; returns the port, or 0.
int startSer2net(QProcess& process, const QTemporaryDir& dir, const QString& device, const Bridge& bridge) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin")});
  if (program.isEmpty()) return 0;
  const int port = freeLoopbackPort();
  const QString config = dir.filePath(QStringLiteral("ser2net.yaml"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 0;
  file.write(QStringLiteral("%YAML 1.1\n---\nconnection: &rack\n  accepter: %1tcp,127.0.0.1,%2\n"
                            "  connector: serialdev,%3,115200n81,local\n  options:\n    kickolduser: true\n%4")
                 .arg(bridge.accepter)
                 .arg(port)
                 .arg(device, bridge.options)
                 .toUtf8());
  file.close();
  process.start(program, {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"), QStringLiteral("-c"), config});
  if (!process.waitForStarted(5000)) return 0;
  for (int i = 0; i < 100; ++i) {
    if (loopbackAccepts(port)) return port;
    QThread::msleep(50);
  }
  return 0;
}

// Level readings ("%01N") one after another for `seconds`, as the monitor polls them.
QCoro::Task<double> readingsPerSecond(QString port, double seconds) {
  OrvikConnectSerial link;
  const bool opened = co_await link.open(port);
  if (!opened) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(port), qPrintable(link.lastOpenError()));
    co_return 0.0;
  }
  for (int i = 0; i < 50; ++i) co_await link.send(QStringLiteral("%01N\r"), 80);  // warm up
  QElapsedTimer clock;
  clock.start();
  qint64 readings = 0, failures = 0;
  while (clock.elapsed() < qint64(seconds * 1000)) {
    const OrvikCommand cmd = co_await link.send(QStringLiteral("%01N\r"), 80);
    if (cmd.status == OrvikCmdStatus::success)
      ++readings;
    else
      ++failures;
  }
  const double rate = double(readings) * 1000.0 / double(clock.elapsed());
  if (failures > 0) std::fprintf(stderr, "%s: %lld readings failed\n", qPrintable(port), (long long)failures);
  link.close();
  co_return rate;
}

QCoro::Task<int> run(double seconds) {
  SimRackServer rack;
  SimRackConfig config;
  config.rack = *parseSimRack(QStringLiteral("01:synq8"));
  config.remoteControlAtStart = true;
  rack.setConfig(config);
  if (!rack.start()) {
    std::fprintf(stderr, "simulated rack: %s\n", qPrintable(rack.errorString()));
    co_return 1;
  }
  std::printf("rack: 115200-baud byte timing, %.1f ms reply latency; %.0f s per run\n",
              double(config.timing.latencyUs) / 1000.0, seconds);

  const double direct = co_await readingsPerSecond(rack.slavePath(), seconds);
  std::printf("%-44s %7.1f readings/s\n", "pseudo-terminal directly", direct);
  if (direct <= 0) co_return 1;

  {
    // The rack served over TCP by the simulator itself: our side of a network line, without a server between.
    SimRackServer overTcp;
    SimRackConfig tcpConfig = config;
    tcpConfig.listenHost = QStringLiteral("127.0.0.1");
    tcpConfig.listenPort = 0;
    overTcp.setConfig(tcpConfig);
    if (!overTcp.start()) {
      std::fprintf(stderr, "simulated rack over TCP: %s\n", qPrintable(overTcp.errorString()));
      co_return 1;
    }
    const double rate = co_await readingsPerSecond(overTcp.portPath(), seconds);
    std::printf("%-44s %7.1f readings/s  (%.1f %% of direct, %+.1f %%)\n", "rfdesk-sim --listen (TCP, no server)",
                rate, 100.0 * rate / direct, 100.0 * (rate - direct) / direct);
  }

  const struct {
    const char* label;
    const char* scheme;
    Bridge bridge;
  } runs[] = {
      {"ser2net raw TCP", "tcp", {QString(), QString()}},
      {"ser2net raw TCP, chardelay off", "tcp", {QString(), QStringLiteral("    chardelay: false\n")}},
      {"ser2net raw TCP, sendon CR", "tcp", {QString(), QStringLiteral("    sendon: \"\\r\"\n")}},
      {"ser2net telnet RFC 2217", "rfc2217", {QStringLiteral("telnet(rfc2217),"), QString()}},
      {"ser2net telnet RFC 2217, chardelay off", "rfc2217",
       {QStringLiteral("telnet(rfc2217),"), QStringLiteral("    chardelay: false\n")}},
  };
  for (const auto& r : runs) {
    QTemporaryDir dir;
    QProcess ser2net;
    const int port = startSer2net(ser2net, dir, rack.slavePath(), r.bridge);
    if (port == 0) {
      std::fprintf(stderr, "ser2net could not be started\n");
      co_return 1;
    }
    const double rate =
        co_await readingsPerSecond(QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(r.scheme)).arg(port), seconds);
    std::printf("%-44s %7.1f readings/s  (%.1f %% of direct, %+.1f %%)\n", r.label, rate, 100.0 * rate / direct,
                100.0 * (rate - direct) / direct);
    ser2net.kill();
    ser2net.waitForFinished(5000);
  }
  co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const double seconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 10.0;
  int rc = 1;
  QTimer::singleShot(0, &app, [&] {
    [](double seconds, int* rc) -> QCoro::Task<> {
      *rc = co_await run(seconds);
      QCoreApplication::quit();
    }(seconds, &rc);
  });
  app.exec();
  return rc;
}
