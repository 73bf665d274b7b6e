// rfdesk-cli end to end: the program against the simulated rack.

#include "../cli_process.h"
#include "sim_engine.h"
#include "sim_rack_server.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <memory>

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
  void levelsOnAPulledLineNameTheLink();
  void infoJsonLeavesOutWhatWasNotRead();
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

void TstRfdeskCli::levelsOnAPulledLineNameTheLink() {
  auto rack = startRack(QStringLiteral("03:synq8"));
  const QString port = rack->portPath();
  QElapsedTimer clock;
  clock.start();
  qint64 pulledAt = -1;
  const Run run = runCli({QStringLiteral("--port"), port, QStringLiteral("levels"), QStringLiteral("03"),
                          QStringLiteral("--count"), QStringLiteral("1000000")},
                         60000, 2500, [&] {
                           rack->unplug();
                           pulledAt = clock.elapsed();
                         });
  QCOMPARE(run.exitCode, 1);
  // The readings stop with the line instead of failing through the count.
  QVERIFY2(clock.elapsed() - pulledAt < 5000, qPrintable(QString::number(clock.elapsed() - pulledAt)));
  const QString last = run.err.trimmed().section(u'\n', -1);
  QCOMPARE(last, QStringLiteral("rfdesk-cli: the serial link failed (%1)").arg(port));
}

// The band replies come too late to count: the JSON has no band rather than a band of 0.0, and the exit status and
// the last line say what was not read.
void TstRfdeskCli::infoJsonLeavesOutWhatWasNotRead() {
  SimRackServer rack;
  SimRackConfig config;
  config.rack = *parseSimRack(QStringLiteral("03:synq8"));
  config.faults.lateLetters = "IJ";
  config.faults.lateUs = 300000;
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

QTEST_GUILESS_MAIN(TstRfdeskCli)
#include "tst_rfdesk_cli.moc"
