// rfdesk-cli's monitor, set, identify and pair commands, end to end against the simulated rack.

#include "../cli_process.h"
#include "sim_rack_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {
using Run = CliRun;

// The rack line has to parse, because the result is dereferenced at once. One squelch level goes
// to every channel, and the configuration is handed over before start(). A failed start ends the
// process through qFatal, so a caller that gets a server back has a running one.
std::unique_ptr<SimRackServer> startRack(const QString& rackLine, int squelch = 2, qint64 pairingMs = 4000) {
  auto server = std::make_unique<SimRackServer>();
  SimRackConfig config;
  config.rack = *parseSimRack(rackLine);
  for (SimChannelSetup& ch : config.rack) ch.squelchLevel = squelch;
  config.pairingMs = pairingMs;
  server->setConfig(config);
  if (!server->start()) qFatal("rack did not start: %s", qPrintable(server->errorString()));
  return server;
}

// Puts the port option ahead of the command name: {set, 01} becomes --port, the rack's port path,
// set, 01.
QStringList withPort(const SimRackServer& rack, QStringList args) {
  return QStringList{QStringLiteral("--port"), rack.portPath()} + args;
}

// Text that is not a JSON object comes back as an empty object, whose lookups give 0, false or an
// empty string, so comparisons against other values fail.
QJsonObject parseObject(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }
}  // namespace

// Every test starts a rack of its own, runs the command line program against that rack's port and
// checks the exit code and the printed text. Where a command changes a receiver, the rack's own
// state is read as well, so a command that merely claims success does not pass.
class TstCliChannelCommands : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void setChangesTheReceiverAndReportsIt() {
    auto rack = startRack(QStringLiteral("01:synq8,05:synq7"));
    const Run run = runCli(withPort(
        *rack, {QStringLiteral("set"), QStringLiteral("01"), QStringLiteral("--frequency"), QStringLiteral("480.010"),
                QStringLiteral("--squelch"), QStringLiteral("4"), QStringLiteral("--mute"), QStringLiteral("on"),
                QStringLiteral("--eq"), QStringLiteral("3"), QStringLiteral("--name"), QStringLiteral("Lead"),
                QStringLiteral("--encryption"), QStringLiteral("on"), QStringLiteral("--json")}));
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = parseObject(run.out.trimmed());
    // The receiver tunes to the 25 kHz step below; that is what is reported.
    QCOMPARE(json.value(QStringLiteral("frequency")).toDouble(), 480.0);
    QCOMPARE(json.value(QStringLiteral("userDefinedFrequency")).toBool(), true);
    QCOMPARE(json.value(QStringLiteral("squelch")).toInt(), 4);
    QCOMPARE(json.value(QStringLiteral("mute")).toBool(), true);
    QCOMPARE(json.value(QStringLiteral("encryption")).toBool(), true);
    QCOMPARE(json.value(QStringLiteral("equaliser")).toInt(), 3);
    QCOMPARE(json.value(QStringLiteral("name")).toString(), QStringLiteral("Lead"));

    const SimChannelState state = *rack->channelState(1);
    // The rack counts frequency in 25 kHz steps from zero: 480000 / 25 = 19200. The requested
    // 480.010 MHz would be 19200.4 steps.
    QCOMPARE(state.settings.steps, 480000 / 25);
    QCOMPARE(state.squelchLevel(), 4);
    QVERIFY(state.settings.mute);
    QVERIFY(state.settings.encryption);
    QCOMPARE(state.settings.eqLevel, 3);
    // The stored name is six characters wide, so Lead carries two trailing spaces here, while the
    // JSON above shows it without them.
    QCOMPARE(state.stored.name, QByteArray("Lead  "));  // kept over a power cycle
    QVERIFY(!state.remoteControl);                      // handed back to the front panel
  }

  // Exit code 1 stands for a request that is refused, 2 for a receiver that does not answer. The
  // rack below holds 01 and 05, so address 07 is free for the second case.
  void setRefusesWhatTheChannelCannotTake_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("outside the band") << QStringList{QStringLiteral("01"), QStringLiteral("--frequency"),
                                                     QStringLiteral("600")}
                                      << 1 << QStringLiteral("outside the band 470.000-542.000 MHz");
    QTest::newRow("no equaliser") << QStringList{QStringLiteral("05"), QStringLiteral("--eq"), QStringLiteral("2")} << 1
                                  << QStringLiteral("has no equaliser");
    QTest::newRow("group alone") << QStringList{QStringLiteral("01"), QStringLiteral("--group"), QStringLiteral("2")}
                                 << 1 << QStringLiteral("go together");
    QTest::newRow("name too long") << QStringList{QStringLiteral("01"), QStringLiteral("--name"),
                                                  QStringLiteral("Lead vocal")}
                                   << 1 << QStringLiteral("1 to 6 plain ASCII characters");
    QTest::newRow("nothing to set") << QStringList{QStringLiteral("01")} << 1 << QStringLiteral("nothing to set");
    QTest::newRow("nobody there") << QStringList{QStringLiteral("07"), QStringLiteral("--squelch"), QStringLiteral("1")}
                                  << 2 << QStringLiteral("no receiver answered at address 07");
  }
  void setRefusesWhatTheChannelCannotTake() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    auto rack = startRack(QStringLiteral("01:synq8,05:synq7"));
    // Taken before the command runs, so that a refused command which still wrote something to 01
    // shows up as a difference.
    const SimChannelSettings before = rack->channelState(1)->settings;
    const Run run = runCli(withPort(*rack, QStringList{QStringLiteral("set")} + args));
    QCOMPARE(run.exitCode, exitCode);
    // The reason goes to the error stream and standard output stays empty, so whoever parses the
    // output never meets an error text there.
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(rack->channelState(1)->settings == before);
  }

  void monitorPrintsOneLinePerChange() {
    auto rack = startRack(QStringLiteral("01:synq8,05:synq7"));
    // The callback captures a plain pointer; rack keeps ownership and outlives the call to runCli.
    // Silencing 05 while the four-second monitor runs gives it online lines first and an offline
    // one last.
    SimRackServer* server = rack.get();
    const Run run =
        runCli(withPort(*rack, {QStringLiteral("monitor"), QStringLiteral("01"), QStringLiteral("05"),
                                QStringLiteral("--seconds"), QStringLiteral("4"), QStringLiteral("--json")}),
               60000, 2000, [server] { server->setChannelSilent(5, true); });
    QCOMPARE(run.exitCode, 0);
    QHash<QString, QList<QJsonObject>> byAddress;
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
      const QJsonObject json = parseObject(line);
      // An offline line carries no levels: none were read.
      const bool offline = json.value(QStringLiteral("offline")).toBool();
      // Comparing contains() with offline by != demands exactly one of the two: levels present on
      // an online line, absent on an offline one.
      QVERIFY2(json.contains(QStringLiteral("time")) && json.contains(QStringLiteral("dBuVA")) != offline &&
                   json.contains(QStringLiteral("antenna")) != offline,
               qPrintable(line));
      byAddress[json.value(QStringLiteral("address")).toString()] << json;
    }
    // A line without an address would land under an empty key and make this three.
    QCOMPARE(byAddress.keys().size(), 2);
    const QList<QJsonObject>& first = byAddress.value(QStringLiteral("01"));
    QVERIFY(first.size() >= 3);
    for (const QJsonObject& json : first) {
      // Silencing 05 must not spill over to its neighbour on the same line.
      QVERIFY(!json.value(QStringLiteral("offline")).toBool());
      QVERIFY(json.value(QStringLiteral("dBuVA")).toDouble() > 6.0);
    }
    // 05 fell silent half-way: its last line says so, with the levels gone.
    const QJsonObject last = byAddress.value(QStringLiteral("05")).last();
    QVERIFY(last.value(QStringLiteral("offline")).toBool());
    QVERIFY(!last.contains(QStringLiteral("dBuVA")));
    QVERIFY(!byAddress.value(QStringLiteral("05")).first().value(QStringLiteral("offline")).toBool());
  }

  void identifyPutsTheSquelchBack() {
    // Squelch 3 differs from the helper's default of 2, so putting back a fixed level instead of
    // the one found would be noticed.
    auto rack = startRack(QStringLiteral("05:synq7"), 3);
    const Run run = runCli(withPort(*rack, {QStringLiteral("identify"), QStringLiteral("05")}));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("05  location check done, squelch 3")), qPrintable(run.out));
    QCOMPARE(rack->channelState(5)->squelchLevel(), 3);
  }

  void pairEndsAtTheFirstAnswer() {
    // The rack's pairing ends after 1000 ms, well inside the 15 seconds allowed below, which also
    // cover starting the process.
    auto rack = startRack(QStringLiteral("01:synq8"), 2, 1000);
    QElapsedTimer clock;
    clock.start();
    const Run run = runCli(withPort(*rack, {QStringLiteral("pair"), QStringLiteral("01"), QStringLiteral("--json")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(parseObject(run.out.trimmed()).value(QStringLiteral("paired")).toBool(), true);
    QVERIFY(clock.elapsed() < 15000);  // not the whole count-down
    // -1 means that no pairing is open on this channel any more.
    QCOMPARE(rack->channelState(1)->pairingUntilMs, -1);
  }
};

// Supplies main() with an event loop but no GUI. The moc include after it is needed because the
// Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TstCliChannelCommands)
#include "tst_cli_channel_commands.moc"
