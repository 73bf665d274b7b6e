// rfdesk-cli end to end: the program against the simulated rack.

#include "../cli_process.h"
#include "../flood_peer.h"
#include "sim_engine.h"
#include "sim_rack_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <QTemporaryDir>

#include <memory>

#include <csignal>

Q_DECLARE_METATYPE(FloodPeer::Kind)

namespace {
using Run = CliRun;

// The rfdesk-sim program, stopped when the object goes.
class SimProcess {
 public:
  explicit SimProcess(const QStringList& args) {
    _process.start(QStringLiteral(RFDESK_SIM_PATH), args);
    if (_process.waitForReadyRead(10000)) portPath = QString::fromUtf8(_process.readLine()).trimmed();
  }
  ~SimProcess() {
    _process.terminate();
    if (!_process.waitForFinished(5000)) _process.kill();
    _process.waitForFinished();
  }
  QString portPath;

 private:
  QProcess _process;
};

std::unique_ptr<SimRackServer> startRack(const QString& rackLine) {
  auto server = std::make_unique<SimRackServer>();
  SimRackConfig config;
  config.rack = *parseSimRack(rackLine);
  server->setConfig(config);
  if (!server->start()) qFatal("rack did not start: %s", qPrintable(server->errorString()));
  return server;
}

// Two racks, each a line of its own. The port given last is tried first, so `a` is line A.
QStringList twoLines(const SimRackServer& a, const SimRackServer& b) {
  return {QStringLiteral("--port"), b.portPath(), QStringLiteral("--port"), a.portPath()};
}

QString lastLine(const QString& text) { return text.trimmed().section(u'\n', -1); }

// Resident memory of a running process in MB; -1 once it is gone.
double residentMb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return -1;
}

QString jsonMhz(int steps) {
  QString text = QString::number(steps * 25 / 1000.0, 'f', 3);
  while (text.endsWith(u'0') && !text.endsWith(QLatin1String(".0"))) text.chop(1);
  return text;
}

// One channel as the scan prints it, from what the rack holds.
QString expectedChannel(const SimEngine& engine, int address, const QString& model) {
  const SimChannelState& ch = *engine.channel(address);
  const QByteArray fw = ch.family().firmware;
  return QStringLiteral(R"({"address": "%1", "model": "%2", "firmware": "%3", "frequency": %4, "group": %5, )"
                        R"("channel": %6, "userDefinedFrequency": false, "startFrequency": %7, "endFrequency": %8, )"
                        R"("maxGroup": %9})")
      .arg(QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')), model,
           QString::fromLatin1(fw.left(1) + '.' + fw.mid(1)), jsonMhz(ch.settings.steps),
           QString::number(ch.settings.group), QString::number(ch.settings.channel), jsonMhz(ch.band.startSteps()),
           jsonMhz(ch.band.startSteps() + ch.band.stepCount()), QString::number(engine.presets(ch).groupCount()));
}
}  // namespace

class TstRfdeskCli : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void scanJsonAgainstTheSimulator();
  void scanWhereNothingAnswers();
  void levelsThenRemoteControlIsOff();
  void remoteOnStaysOn();
  void levelsOnAPulledLineNameTheLink_data();
  void levelsOnAPulledLineNameTheLink();
  void scanOfAFloodingPeer_data();
  void scanOfAFloodingPeer();
  void sigtermDuringAFloodingScan();
  void infoJsonLeavesOutWhatWasNotRead();
  void scanKeepsEveryLine();
  void bareAddressNeedsOneLine_data();
  void bareAddressNeedsOneLine();
  void infoReadsTheLineAsked();
  void remoteControlReachesEveryLine();
};

void TstRfdeskCli::scanJsonAgainstTheSimulator() {
  const QString rack = QStringLiteral("03:synq8,17:synq7");
  SimProcess sim({QStringLiteral("--rack"), rack});
  QVERIFY(!sim.portPath.isEmpty());

  const Run run = runCli({QStringLiteral("--port"), sim.portPath, QStringLiteral("scan"), QStringLiteral("--json")});
  QCOMPARE(run.exitCode, 0);

  const SimEngine engine(*parseSimRack(rack));
  const QString expected = QStringLiteral(R"({"port": "%1", "channels": [%2, %3]})")
                               .arg(sim.portPath, expectedChannel(engine, 3, QStringLiteral("SYNQ-8")),
                                    expectedChannel(engine, 17, QStringLiteral("SYNQ-7"))) +
                           u'\n';
  QCOMPARE(run.out, expected);
  QVERIFY(QJsonDocument::fromJson(run.out.toUtf8()).isObject());
  QVERIFY(run.err.contains(QStringLiteral("100%")));  // the progress line
}

void TstRfdeskCli::scanWhereNothingAnswers() {
  SimProcess sim(
      {QStringLiteral("--rack"), QStringLiteral("01:synq8"), QStringLiteral("--silent"), QStringLiteral("01")});
  QVERIFY(!sim.portPath.isEmpty());
  const Run run = runCli({QStringLiteral("--port"), sim.portPath, QStringLiteral("scan"), QStringLiteral("--json")});
  QCOMPARE(run.exitCode, 2);
  QCOMPARE(run.out, QStringLiteral("{\"port\": \"\", \"channels\": []}\n"));
  QVERIFY(run.err.trimmed().endsWith(QStringLiteral("rfdesk-cli: no receiver answered")));
}

void TstRfdeskCli::levelsThenRemoteControlIsOff() {
  auto rack = startRack(QStringLiteral("03:synq8,17:synq7"));
  const QStringList port{QStringLiteral("--port"), rack->portPath()};

  const Run levels = runCli(port + QStringList{"levels", "03", "--count", "3", "--json"});
  QCOMPARE(levels.exitCode, 0);
  const QStringList lines = levels.out.split(u'\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 3);
  for (int i = 0; i < lines.size(); ++i) {
    const QJsonObject reading = QJsonDocument::fromJson(lines[i].toUtf8()).object();
    QCOMPARE(reading.value(QStringLiteral("address")).toString(), QStringLiteral("03"));
    QCOMPARE(reading.value(QStringLiteral("reading")).toInt(), i + 1);
    QVERIFY(reading.value(QStringLiteral("dBuVA")).isDouble());  // the paired transmitter is well above noise
    QVERIFY(reading.value(QStringLiteral("dBuVA")).toDouble() > 20);
  }
  QVERIFY(!rack->channelState(3)->remoteControl);  // switched off before the program ended

  const Run missing = runCli(port + QStringList{"info", "05"});
  QCOMPARE(missing.exitCode, 2);
  QCOMPARE(missing.err.trimmed(), QStringLiteral("rfdesk-cli: no receiver answered at address 05"));

  const Run wrong = runCli(port + QStringList{"levels", "65"});
  QCOMPARE(wrong.exitCode, 1);
  QCOMPARE(wrong.err.count(u'\n'), 1);
}

void TstRfdeskCli::remoteOnStaysOn() {
  auto rack = startRack(QStringLiteral("17:synq7"));
  const Run run = runCli({QStringLiteral("--port"), rack->portPath(), QStringLiteral("remote"), QStringLiteral("on")});
  QCOMPARE(run.exitCode, 0);
  QVERIFY(rack->channelState(17)->remoteControl);
}

void TstRfdeskCli::levelsOnAPulledLineNameTheLink_data() {
  QTest::addColumn<bool>("onTwoLines");
  QTest::newRow("one line") << false;
  QTest::newRow("line B of two") << true;
}

void TstRfdeskCli::levelsOnAPulledLineNameTheLink() {
  QFETCH(bool, onTwoLines);
  auto other = startRack(QStringLiteral("03:synq8"));
  auto rack = startRack(QStringLiteral("03:synq8"));
  const QString port = rack->portPath();
  const QStringList ports = onTwoLines ? twoLines(*other, *rack) : QStringList{QStringLiteral("--port"), port};
  QElapsedTimer clock;
  clock.start();
  qint64 pulledAt = -1;
  const Run run =
      runCli(ports + QStringList{QStringLiteral("levels"), onTwoLines ? QStringLiteral("B:03") : QStringLiteral("03"),
                                 QStringLiteral("--count"), QStringLiteral("1000000")},
             60000, 2500, [&] {
               rack->unplug();
               pulledAt = clock.elapsed();
             });
  QCOMPARE(run.exitCode, 1);
  // The readings stop with the line instead of failing through the count.
  QVERIFY2(clock.elapsed() - pulledAt < 5000, qPrintable(QString::number(clock.elapsed() - pulledAt)));
  const QString last = run.err.trimmed().section(u'\n', -1);
  QCOMPARE(last, onTwoLines ? QStringLiteral("rfdesk-cli: the serial link of line B failed (%1)").arg(port)
                            : QStringLiteral("rfdesk-cli: the serial link failed (%1)").arg(port));
  if (onTwoLines) QVERIFY(!other->channelState(3)->remoteControl);  // the line still there is released as ever
}

void TstRfdeskCli::scanOfAFloodingPeer_data() {
  QTest::addColumn<FloodPeer::Kind>("kind");
  QTest::newRow("noise from the start") << FloodPeer::Kind::noise;
  QTest::newRow("answers the broadcast, then noise") << FloodPeer::Kind::answersThenNoise;
}

// A wrong port that sends data as fast as loopback carries it: the scan ends in its usual time and says why
// nothing was found, and the program's memory stays where it was.
void TstRfdeskCli::scanOfAFloodingPeer() {
  QFETCH(FloodPeer::Kind, kind);
  FloodPeer peer(kind);
  QVERIFY(peer.listening());
  QTemporaryDir appData;
  QVERIFY(appData.isValid());
  const QString port = peer.url("tcp");
  QProcess cli;
  QElapsedTimer clock;
  clock.start();
  startIsolated(cli, QStringLiteral(RFDESK_CLI_PATH), {QStringLiteral("--port"), port, QStringLiteral("scan")},
                appData);
  QVERIFY(cli.waitForStarted(10000));

  double before = -1, most = -1;
  while (cli.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
    const double now = residentMb(cli.processId());
    if (before < 0 && peer.bytesSent() > 0) before = now;  // the flood has begun
    if (before >= 0) most = std::max(most, now);
    cli.waitForFinished(20);
  }
  const qint64 took = clock.elapsed();
  QCOMPARE(cli.state(), QProcess::NotRunning);
  QVERIFY(peer.bytesSent() > 1024 * 1024);
  QVERIFY2(before > 0 && most - before < 20, qPrintable(QStringLiteral("%1 MB, then %2 MB").arg(before).arg(most)));
  QCOMPARE(cli.exitCode(), 2);
  const QString err = QString::fromUtf8(cli.readAllStandardError());
  QVERIFY2(err.contains(QStringLiteral("rfdesk-cli: ") + port +
                        QStringLiteral(" sends data that is not the receivers' protocol")),
           qPrintable(err));
  // A scan of the 64 addresses where nothing answers takes about six seconds.
  QVERIFY2(took < 15000, qPrintable(QString::number(took)));
}

// Ending the program is never held up by what the line brings, and the broadcast that may have switched something
// there to remote control is undone.
void TstRfdeskCli::sigtermDuringAFloodingScan() {
  FloodPeer peer;
  QVERIFY(peer.listening());
  QTemporaryDir appData;
  QVERIFY(appData.isValid());
  QProcess cli;
  startIsolated(cli, QStringLiteral(RFDESK_CLI_PATH),
                {QStringLiteral("--port"), peer.url("tcp"), QStringLiteral("scan")}, appData);
  QVERIFY(cli.waitForStarted(10000));
  const qint64 took = terminateMidFlood(peer, cli);
  QVERIFY(took >= 0);
  QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
  QVERIFY(cli.exitCode() != 0);  // not a finished scan
  QVERIFY2(took < 1000, qPrintable(QString::number(took)));
  QVERIFY(peer.received().contains("#00A0\r"));
}

// The band replies come only after the program has ended (a late reply of the same command met by a retry would be
// a true answer): the JSON has no band rather than a band of 0.0, and the exit status and the last line say what was
// not read.
void TstRfdeskCli::infoJsonLeavesOutWhatWasNotRead() {
  SimRackServer rack;
  SimRackConfig config;
  config.rack = *parseSimRack(QStringLiteral("03:synq8"));
  config.faults.lateLetters = "IJ";
  config.faults.lateUs = 30'000'000;
  rack.setConfig(config);
  QVERIFY(rack.start());
  const Run run = runCli({QStringLiteral("--port"), rack.portPath(), QStringLiteral("info"), QStringLiteral("03"),
                          QStringLiteral("--json")});
  QCOMPARE(run.exitCode, 1);
  QCOMPARE(run.err.trimmed().section(u'\n', -1), QStringLiteral("rfdesk-cli: could not read the band of 03"));
  const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
  QVERIFY2(!json.contains(QLatin1String("startFrequency")) && !json.contains(QLatin1String("endFrequency")),
           qPrintable(run.out));
  // What was read is all there.
  for (const char* key : {"address", "model", "frequency", "name", "squelch", "equaliser", "maxGroup"})
    QVERIFY2(json.contains(QLatin1String(key)), key);
  QVERIFY(json.value(QLatin1String("frequency")).toDouble() > 400);
}

// Every port that answers is a line; the JSON keeps "port" (the first line's) for scripts written for one line.
void TstRfdeskCli::scanKeepsEveryLine() {
  auto a = startRack(QStringLiteral("03:synq8,17:synq7"));
  auto b = startRack(QStringLiteral("05:synq8,17:synq8,20:synq6"));

  const Run json = runCli(twoLines(*a, *b) + QStringList{"scan", "--json"});
  QCOMPARE(json.exitCode, 0);
  const QJsonObject scan = QJsonDocument::fromJson(json.out.toUtf8()).object();
  QCOMPARE(scan.value(QLatin1String("port")).toString(), a->portPath());
  const QJsonArray lines = scan.value(QLatin1String("lines")).toArray();
  QCOMPARE(lines.size(), 2);
  QCOMPARE(lines[0].toObject(), (QJsonObject{{"line", "A"}, {"port", a->portPath()}}));
  QCOMPARE(lines[1].toObject(), (QJsonObject{{"line", "B"}, {"port", b->portPath()}}));
  QStringList found;
  for (const QJsonValue& ch : scan.value(QLatin1String("channels")).toArray())
    found << ch.toObject().value(QLatin1String("line")).toString() + u':' +
                 ch.toObject().value(QLatin1String("address")).toString() + u' ' +
                 ch.toObject().value(QLatin1String("model")).toString();
  QCOMPARE(found, (QStringList{"A:03 SYNQ-8", "A:17 SYNQ-7", "B:05 SYNQ-8", "B:17 SYNQ-8", "B:20 SYNQ-6"}));

  // The listing heads each line with its port and labels every channel with its line.
  const Run text = runCli(twoLines(*a, *b) + QStringList{"scan"});
  QCOMPARE(text.exitCode, 0);
  QStringList heads;
  for (const QString& row : text.out.split(u'\n', Qt::SkipEmptyParts)) heads << row.section(QStringLiteral("  "), 0, 1);
  QCOMPARE(heads, (QStringList{"line A  port " + a->portPath(), "A:03  SYNQ-8", "A:17  SYNQ-7",
                               "line B  port " + b->portPath(), "B:05  SYNQ-8", "B:17  SYNQ-8", "B:20  SYNQ-6"}));
}

void TstRfdeskCli::bareAddressNeedsOneLine_data() {
  QTest::addColumn<bool>("bothRacks");
  QTest::addColumn<QString>("address");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("reason");  // the last line on stderr; empty: none
  QTest::newRow("on both lines") << true << "17" << 1 << R"(rfdesk-cli: "17" is on which line? write A:17 or B:17)";
  // Only B has 05, but with two racks on the wire the operator may have meant A's.
  QTest::newRow("on line B only") << true << "5" << 1 << R"(rfdesk-cli: "05" is on which line? write A:05 or B:05)";
  QTest::newRow("one line") << false << "05" << 0 << QString();
  QTest::newRow("a line that is not open")
      << false << "B:05" << 2 << QStringLiteral("rfdesk-cli: no receiver answered at address B:05");
}

void TstRfdeskCli::bareAddressNeedsOneLine() {
  QFETCH(bool, bothRacks);
  QFETCH(QString, address);
  QFETCH(int, exitCode);
  QFETCH(QString, reason);
  auto a = startRack(QStringLiteral("17:synq7"));
  auto b = startRack(QStringLiteral("05:synq8,17:synq8"));
  const QStringList ports = bothRacks ? twoLines(*a, *b) : QStringList{QStringLiteral("--port"), b->portPath()};
  const Run run = runCli(ports + QStringList{"levels", address, "--json"});
  QCOMPARE(run.exitCode, exitCode);
  if (reason.isEmpty()) {
    const QJsonObject reading = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(reading.value(QLatin1String("address")).toString(), QStringLiteral("05"));
    QVERIFY(!reading.contains(QLatin1String("line")));  // as before lines existed
  } else {
    QCOMPARE(run.out, QString());
    QCOMPARE(lastLine(run.err), reason);
  }
}

// B:17 is rack B's receiver: its identity and port, and the name request reaches rack B alone.
void TstRfdeskCli::infoReadsTheLineAsked() {
  auto a = startRack(QStringLiteral("17:synq7"));
  auto b = startRack(QStringLiteral("17:synq8"));
  const Run run = runCli(twoLines(*a, *b) + QStringList{"info", "B:17", "--json"});
  QCOMPARE(run.exitCode, 0);
  const QJsonObject info = QJsonDocument::fromJson(run.out.toUtf8()).object();
  QCOMPARE(info.value(QLatin1String("line")).toString(), QStringLiteral("B"));
  QCOMPARE(info.value(QLatin1String("address")).toString(), QStringLiteral("17"));
  QCOMPARE(info.value(QLatin1String("model")).toString(), QStringLiteral("SYNQ-8"));
  QCOMPARE(info.value(QLatin1String("port")).toString(), b->portPath());
  QVERIFY(b->countFrames("%17C") >= 1);
  QCOMPARE(a->countFrames("%17C"), 0);
}

void TstRfdeskCli::remoteControlReachesEveryLine() {
  auto a = startRack(QStringLiteral("03:synq8"));
  auto b = startRack(QStringLiteral("05:synq8,09:synq6"));
  const Run on = runCli(twoLines(*a, *b) + QStringList{"remote", "on"});
  QCOMPARE(on.exitCode, 0);
  QCOMPARE(on.out,
           QStringLiteral("remote control on (line A port %1, line B port %2)\n").arg(a->portPath(), b->portPath()));
  QVERIFY(a->channelState(3)->remoteControl);
  QVERIFY(b->channelState(5)->remoteControl);
  QVERIFY(b->channelState(9)->remoteControl);
  // The scan's broadcast and the command's own, on each line; nothing switched them off.
  for (const SimRackServer* rack : {a.get(), b.get()}) {
    QCOMPARE(rack->countFrames("#00A1"), 2);
    QCOMPARE(rack->countFrames("#00A0"), 0);
  }

  const Run off = runCli(twoLines(*a, *b) + QStringList{"remote", "off"});
  QCOMPARE(off.exitCode, 0);
  QVERIFY(!a->channelState(3)->remoteControl);
  QVERIFY(!b->channelState(5)->remoteControl);
  QVERIFY(!b->channelState(9)->remoteControl);
  for (const SimRackServer* rack : {a.get(), b.get()}) QCOMPARE(rack->countFrames("#00A0"), 1);
}

QTEST_GUILESS_MAIN(TstRfdeskCli)
#include "tst_rfdesk_cli.moc"
