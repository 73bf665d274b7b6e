// The receiver rack behind a real serial-to-network server: ser2net bridges the simulated rack's pseudo-terminal to a
// loopback port, raw or Telnet with RFC 2217, and the program scans, reads levels, sweeps and uploads through it.

#include "../cli_process.h"
#include "provider_test_support.h"
#include "sim_loopback.h"

#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Looks only in the listed directories, not in PATH, because sbin is often absent from a user's
// PATH. An empty result means not installed, which init() turns into a skip.
QString ser2netProgram() {
  return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                         QStringLiteral("/usr/bin"), QStringLiteral("/sbin")});
}

// ser2net in the foreground, serving one device on one loopback port.
class Ser2net {
 public:
  Ser2net(QString device, bool rfc2217) : _device(std::move(device)), _rfc2217(rfc2217) {}
  // Ends the server before the members go, among them the directory that holds its config.
  ~Ser2net() { kill(); }

  // Starts on `port` (a free one when 0) and waits until it accepts connections.
  bool start(int port = 0) {
    // Ending an earlier run first lets one object be started again, even on the port it has just
    // used.
    kill();
    _port = port > 0 ? port : freeLoopbackPort();
    const QString config = _dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QStringLiteral("%YAML 1.1\n---\n"
                              "connection: &rack\n"
                              "  accepter: %1tcp,127.0.0.1,%2\n"
                              "  connector: serialdev,%3,115200n81,local\n"
                              "  options:\n"
                              "    kickolduser: true\n")
                   .arg(_rfc2217 ? QStringLiteral("telnet(rfc2217),") : QString())
                   .arg(_port)
                   .arg(_device)
                   .toUtf8());
    // Closing flushes the text to disk; ser2net reads the file as soon as it starts.
    file.close();
    _process.setProcessChannelMode(QProcess::MergedChannels);
    // -n keeps the server from detaching, so the process held here is the one that serves and
    // kill() really ends it. -u turns off UUCP lock files.
    _process.start(ser2netProgram(), {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                                      QStringLiteral("-c"), config});
    if (!_process.waitForStarted(5000)) return false;
    // A started process is not yet a listening one, so the port is tried up to 100 times, 50 ms
    // apart. A server that has exited, for example over its config, ends the wait early.
    for (int i = 0; i < 100; ++i) {
      if (loopbackAccepts(_port)) return true;
      if (_process.state() != QProcess::Running) return false;
      QTest::qWait(50);
    }
    return false;
  }
  // Gone at once, as a crashed or restarted server: the kernel closes its connections.
  void kill() {
    if (_process.state() == QProcess::NotRunning) return;
    _process.kill();
    // Waiting until the process is gone matters for a restart, which needs the same port free
    // again.
    _process.waitForFinished(5000);
  }
  // Takes what has been buffered so far; a second call returns only what arrived since.
  QString output() { return QString::fromUtf8(_process.readAll()); }
  int port() const { return _port; }
  // The link uses this text as its name too, so the tests compare it with getName() and with the
  // error message.
  QString url() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(_rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp")).arg(_port);
  }

 private:
  QString _device;
  bool _rfc2217;
  // 0 before the first start(); kept after kill(), so a test can restart on the same port.
  int _port = 0;
  QTemporaryDir _dir;
  QProcess _process;
};

// A rack on a pseudo-terminal that the wireless system reaches only through `url`.
class NetRig {
 public:
  // The description must be one that parseSimRack accepts, as its result is dereferenced at once.
  // The outcome of start() is kept for the test to check, because a QVERIFY here would leave only
  // the constructor.
  explicit NetRig(const QString& rack) {
    SimRackConfig config;
    config.rack = *parseSimRack(rack);
    server.setConfig(config);
    started = server.start();
  }
  // The provider and wireless singletons outlive the rig, so their channels, scan result and port
  // lister are put back here. The final wait lets pending events run while the simulated rack
  // still exists.
  ~NetRig() {
    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().clearScanResult();
    OrvikConnectSerial::setPortLister(std::move(_previousLister));
    QTest::qWait(200);
  }
  void reachVia(const QString& url) {
    // The lister offers nothing but this URL, so a scan cannot pick up a real serial port of the
    // machine. Call it once per rig: a second call would save this lambda as the lister to
    // restore.
    _previousLister = OrvikConnectSerial::setPortLister([url] { return QStringList{url}; });
  }
  // Makes up to three scans and succeeds once every address has a channel. For {1, 2} with only 1
  // found, it scans again.
  bool scan(QList<int> addresses) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      QCoro::waitFor(OrvikWirelessSystem::instance().startScanAddresses(addresses));
      bool all = true;
      for (int a : addresses) all = all && OrvikWirelessSystem::instance().getChannel(a);
      if (all) return true;
    }
    return false;
  }
  // Null when the address has no provider entry. The pointer leads into that entry, and the caller
  // does not own it.
  OrvikChannelNotifier* holder(int address) {
    ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
    return entry ? &entry->read() : nullptr;
  }

  SimRackServer server;
  bool started = false;

 private:
  OrvikConnectSerial::PortLister _previousLister;
};

int measuredSpots(const FreqSpectrumNotifier& spectrum) {
  return int(std::count_if(spectrum.spotList.cbegin(), spectrum.spotList.cend(),
                           [](const SpectrumSpot& spot) { return spot.level != SpectrumGrid::kUnmeasured; }));
}

}  // namespace

class TstSer2net : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    if (ser2netProgram().isEmpty()) QSKIP("ser2net is not installed (scripts/setup installs it)");
  }
  // The busy address is global, so it is reset before the next row can see it.
  void cleanup() { gBusyAddressProvider().set(ChannelId()); }

  void scanLevelsSweepUpload_data();
  void scanLevelsSweepUpload();
  void serverKilledMidSweep_data();
  void serverKilledMidSweep();
  void cliThroughTheServer();
};

void TstSer2net::scanLevelsSweepUpload_data() {
  QTest::addColumn<bool>("rfc2217");
  QTest::newRow("raw tcp") << false;
  QTest::newRow("telnet rfc2217") << true;
}

void TstSer2net::scanLevelsSweepUpload() {
  QFETCH(bool, rfc2217);
  NetRig rig(QStringLiteral("01:synq8@470-500,02:synq8@470-500"));
  QVERIFY(rig.started);
  Ser2net bridge(rig.server.slavePath(), rfc2217);
  QVERIFY2(bridge.start(), qPrintable(bridge.output()));
  rig.reachVia(bridge.url());

  QVERIFY(rig.scan({1, 2}));
  // The name proves that the scan came in over the network port.
  QCOMPARE(OrvikWirelessSystem::instance().connection()->getName(), std::optional<QString>(bridge.url()));

  // Level readings: each one a frame the rack saw and a reply the link parsed.
  QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(1);
  QVERIFY(ch);
  const FrameTap tap(rig.server);
  int read = 0;
  for (int i = 0; i < 20; ++i) {
    const bool ok = QCoro::waitFor(ch->readAdcValue());
    read += ok ? 1 : 0;
  }
  // One lost reading in twenty is tolerated.
  QVERIFY2(read >= 19, qPrintable(QString::number(read)));
  QVERIFY(tap.count(QStringLiteral("%01")) >= 20);

  // A sweep over the band in 125 kHz steps.
  OrvikChannelNotifier* holder = rig.holder(1);
  QVERIFY(holder);
  QCoro::waitFor(holder->initForSpectrumHome());
  FreqSpectrumNotifier spectrum;
  QCoro::waitFor(spectrum.initWithAddress(1));
  QCoro::waitFor(spectrum.runSpectrum(holder, false, 125));
  QCOMPARE(spectrum.chartState, SpectrumChartState::finish);
  // 470 to 500 MHz is 30000 kHz, so 240 steps of 125 kHz and, with both ends, 241 points.
  const int steps = 30000 / 125 + 1;
  // 241 * 99 / 100 is 238 in integers, so up to three points may stay unmeasured.
  QVERIFY2(measuredSpots(spectrum) >= steps * 99 / 100, qPrintable(QString::number(measuredSpots(spectrum))));

  // Free channels of group 1 go to both receivers, which report the new tuning when read back.
  QCoro::waitFor(spectrum.setAnalysisGroup(1));
  QVERIFY(QCoro::waitFor(spectrum.analyzeFreeChannels(holder, gBusyAddressProvider())));
  QList<AnalyzedChannelInfo> chosen;
  for (const AnalyzedChannelInfo& c : spectrum.report->channels)
    if (c.strength < FreeChannelRule::threshold(holder->sqLevel)) chosen << c;
  // One channel per receiver: chosen[0] belongs to address 1 and chosen[1] to address 2.
  QVERIFY(chosen.size() >= 2);
  QCoro::waitFor(spectrum.uploadReport(chosen, 4));
  QCOMPARE(spectrum.analysisState, FreeChannelAnalysisState::uploaded);
  for (int i = 0; i < 2; ++i) {
    QPointer<OrvikChannel> rx = OrvikWirelessSystem::instance().getChannel(i + 1);
    QVERIFY(rx);
    // Reading back refreshes the channel object, and the rack's own state is compared after it, so
    // a value merely remembered by the program cannot pass as an upload.
    QVERIFY(QCoro::waitFor(rx->readGroupAndChannel()));
    QCOMPARE(rx->group, 1);
    QCOMPARE(rx->channel, chosen[i].channel);
    const std::optional<SimChannelState> state = rig.server.channelState(i + 1);
    QVERIFY(state);
    QCOMPARE(state->settings.channel, chosen[i].channel);
  }
}

void TstSer2net::serverKilledMidSweep_data() { scanLevelsSweepUpload_data(); }

// The server dies mid-sweep: a link error naming the line within 5 s, the sweep ends, nothing crashes, and a
// scan after the server is back reconnects.
void TstSer2net::serverKilledMidSweep() {
  QFETCH(bool, rfc2217);
  NetRig rig(QStringLiteral("01:synq8"));
  QVERIFY(rig.started);
  Ser2net bridge(rig.server.slavePath(), rfc2217);
  QVERIFY2(bridge.start(), qPrintable(bridge.output()));
  rig.reachVia(bridge.url());
  QVERIFY(rig.scan({1}));

  QList<OrvikError> errors;
  QObject listener;
  OrvikWirelessSystem::instance().setErrorListener(&listener, [&errors](const OrvikError& e) { errors << e; });
  OrvikChannelNotifier* holder = rig.holder(1);
  QVERIFY(holder);
  QCoro::waitFor(holder->initForSpectrumHome());
  FreqSpectrumNotifier spectrum;
  QCoro::waitFor(spectrum.initWithAddress(1));
  const FrameTap tap(rig.server);
  StartedTasks tasks;
  // Started but not awaited, so that the test can act while the sweep runs. The event loop inside
  // the QTRY checks moves it on.
  QCoro::Task<>& sweep = tasks.add(spectrum.runSpectrum(holder, false, 25));
  // Thirty tuning frames show that the sweep is well under way before the server is killed.
  QTRY_VERIFY_WITH_TIMEOUT(tap.count(QStringLiteral("#01E")) >= 30, 20000);  // tuning steps

  bridge.kill();
  QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
  // Exactly one error, although the sweep still had many steps to go.
  QCOMPARE(errors.size(), 1);
  QCOMPARE(errors.first().code, 1);
  QCOMPARE(errors.first().message, bridge.url());
  // The sweep has to end by itself rather than wait for replies that can no longer come.
  QTRY_VERIFY_WITH_TIMEOUT(sweep.isReady(), 20000);
  OrvikWirelessSystem::instance().cancelErrorListener();

  // As the scanner does on a link error; then the server is back and a new scan finds the rack again.
  OrvikProviders::instance().clearAllChannels();
  QVERIFY(!OrvikWirelessSystem::instance().connection());
  // The same port again, because the installed port lister still returns the old URL.
  QVERIFY2(bridge.start(bridge.port()), qPrintable(bridge.output()));
  QVERIFY(rig.scan({1}));
  QCOMPARE(OrvikWirelessSystem::instance().connection()->getName(), std::optional<QString>(bridge.url()));
}

// rfdesk-cli takes the network port on its command line; a port nobody serves gives the reason.
void TstSer2net::cliThroughTheServer() {
  // No reachVia() here: the command line carries the port, and the rig supplies only the simulated
  // rack.
  NetRig rig(QStringLiteral("03:synq8"));
  QVERIFY(rig.started);
  Ser2net bridge(rig.server.slavePath(), true);
  QVERIFY2(bridge.start(), qPrintable(bridge.output()));

  const CliRun scan = runCli({QStringLiteral("--port"), bridge.url(), QStringLiteral("scan"), QStringLiteral("--json")});
  QVERIFY2(scan.exitCode == 0, qPrintable(scan.err));
  QVERIFY2(scan.out.contains(QStringLiteral("\"port\": \"%1\"").arg(bridge.url())), qPrintable(scan.out));
  const CliRun levels = runCli({QStringLiteral("--port"), bridge.url(), QStringLiteral("levels"), QStringLiteral("03"),
                                QStringLiteral("--count"), QStringLiteral("5")});
  QVERIFY2(levels.exitCode == 0, qPrintable(levels.err));

  // With the server gone nothing listens on the port, so the connection is refused.
  bridge.kill();
  const CliRun refused = runCli({QStringLiteral("--port"), bridge.url(), QStringLiteral("scan")});
  QCOMPARE(refused.exitCode, 2);
  QVERIFY2(refused.err.contains(bridge.url() + QStringLiteral(": connection refused")), qPrintable(refused.err));
  // The .invalid domain is reserved and never resolves, so this fails at the name lookup.
  const CliRun unknown = runCli({QStringLiteral("--port"), QStringLiteral("tcp://no-such-rack.invalid:2000"),
                                 QStringLiteral("scan")});
  QCOMPARE(unknown.exitCode, 2);
  QVERIFY2(unknown.err.contains(QStringLiteral("tcp://no-such-rack.invalid:2000: name not found")),
           qPrintable(unknown.err));
}

QTEST_MAIN(TstSer2net)
#include "tst_ser2net.moc"
