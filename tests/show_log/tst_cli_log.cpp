// rfdesk-cli log: reads the show log the console and rfdesk-cli write, filtered by time and address.

#include "show_log_test_support.h"
#include "../cli_process.h"
#include "show_log/show_log.h"
#include "sim_rack_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// Writes three events through a real ShowLog, oldest first, spaced so that each filter keeps a
// different set: 2 hours ago at address 5, 10 minutes ago at address 7, and 1 second ago at
// address 0, which the JSON gives as a null address.
void seedThreeEvents() {
  ShowLog log;
  log.start();
  log.record(showLogEvent(2 * 3600 * 1000, 5, "VOX 1", ShowLogKind::change, "Squelch: 2 → 3"));
  log.record(showLogEvent(10 * 60 * 1000, 7, "GTR", ShowLogKind::alert, "RF lost — raised"));
  log.record(showLogEvent(1000, 0, "", ShowLogKind::program, "Rfdesk exited"));
  log.stop();
}

// A line that does not parse becomes an empty object instead of being dropped, so it still counts
// in the size and fails the value checks.
QList<QJsonObject> jsonLines(const QString& out) {
  QList<QJsonObject> objects;
  for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
    objects << QJsonDocument::fromJson(line.toUtf8()).object();
  return objects;
}
}  // namespace

// The tests fill the show log in the default folder, either directly through ShowLog or by running
// the program's set command, then run the program's log command and check its exit code, stdout
// and stderr. That folder is the state they share, so each test starts by emptying it.
class TstCliLog : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test calls this before each test function and each data row. Without it the second row of
  // filtersByTimeAndAddress would find six events instead of three.
  void init() { QDir(ShowLog::defaultFolder()).removeRecursively(); }

  void filtersByTimeAndAddress_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("everything, oldest first")
        << QStringList{} << QStringList{"Squelch: 2 → 3", "RF lost — raised", "Rfdesk exited"};
    QTest::newRow("one address") << QStringList{"--address", "05"} << QStringList{"Squelch: 2 → 3"};
    QTest::newRow("address without its zero") << QStringList{"--address", "7"} << QStringList{"RF lost — raised"};
    // 30 minutes leaves out the event of 2 hours ago and keeps those of 10 minutes and 1 second
    // ago.
    QTest::newRow("since 30 minutes ago") << QStringList{"--since", "30m"}
                                          << QStringList{"RF lost — raised", "Rfdesk exited"};
    // Address 05 has only the event of 2 hours ago, so the result is empty only if both filters
    // apply together. An empty result still exits with 0.
    QTest::newRow("since and address") << QStringList{"--since", "1h", "--address", "05"} << QStringList{};
    // Two days back lies before all three events, even just after midnight, when the one of 2
    // hours ago belongs to yesterday.
    QTest::newRow("since a date") << QStringList{"--since", QDate::currentDate().addDays(-2).toString(Qt::ISODate)}
                                  << QStringList{"Squelch: 2 → 3", "RF lost — raised", "Rfdesk exited"};
    QTest::newRow("since a moment to come") << QStringList{"--since",
                                                           QDateTime::currentDateTime().addSecs(3600).toString(
                                                               QStringLiteral("yyyy-MM-ddTHH:mm:ss"))}
                                            << QStringList{};
  }

  void filtersByTimeAndAddress() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, texts);
    seedThreeEvents();
    const CliRun json = runCli(QStringList{"log", "--json"} + args);
    QCOMPARE(json.exitCode, 0);
    QStringList got;
    for (const QJsonObject& o : jsonLines(json.out)) got << o.value(QStringLiteral("text")).toString();
    QCOMPARE(got, texts);
    // The same events as lines for a person.
    const CliRun plain = runCli(QStringList{"log"} + args);
    QCOMPARE(plain.exitCode, 0);
    // One line for each event and nothing else on stdout: no heading, and no message when nothing
    // matches.
    QCOMPARE(plain.out.count(u'\n'), texts.size());
    for (const QString& text : texts) QVERIFY(plain.out.contains(text));
  }

  void jsonCarriesEveryColumn() {
    seedThreeEvents();
    const CliRun run = runCli({"log", "--json", "--address", "7"});
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> lines = jsonLines(run.out);
    QCOMPARE(lines.size(), 1);
    const QJsonObject o = lines.first();
    QCOMPARE(o.value("address").toString(), QStringLiteral("07"));
    QCOMPARE(o.value("channelName").toString(), QStringLiteral("GTR"));
    QCOMPARE(o.value("kind").toString(), QStringLiteral("alert"));
    // JSON numbers are read as doubles, which hold present-day milliseconds since the epoch
    // exactly.
    const qint64 ms = qint64(o.value("timeMs").toDouble());
    // The text and the number must be the same instant to the millisecond, so a time written in
    // whole seconds would not match.
    QCOMPARE(QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(), ms);
    // A line-wide event has no address.
    const CliRun all = runCli({"log", "--json", "--since", "1m"});
    QCOMPARE(jsonLines(all.out).size(), 1);
    // isNull() is false for a missing key, so the address must be there as an explicit null.
    QVERIFY(jsonLines(all.out).first().value("address").isNull());
  }

  // An event of a line other than the first names its line; the first line's read as they always did.
  void eventsOfAnotherLineNameIt() {
    {
      ShowLog log;
      log.start();
      log.record(showLogEvent(3000, 7, "GTR", ShowLogKind::change, "Mute: off → on"));
      ShowLogEntry onB = showLogEvent(2000, 7, "KEYS", ShowLogKind::change, "Mute: on → off");
      // showLogEvent puts every event on the first line, so the channel is replaced: line index 1
      // is printed as B.
      onB.channel = ChannelId(1, 7);
      log.record(onB);
      log.recordLinkError(1, QStringLiteral("Serial link failed: /dev/ttyUSB1"), 1);
      log.stop();
    }
    const CliRun plain = runCli({"log"});
    QCOMPARE(plain.exitCode, 0);
    const QStringList lines = plain.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // The two spaces before 07 matter: a label such as A:07 would not match.
    QVERIFY2(lines.at(0).contains(QStringLiteral("  07  GTR")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("  B:07  KEYS")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).contains(QStringLiteral("  B  ")), qPrintable(lines.at(2)));

    const QList<QJsonObject> json = jsonLines(runCli({"log", "--json"}).out);
    QCOMPARE(json.size(), 3);
    QCOMPARE(json.at(0).value("address").toString(), QStringLiteral("07"));
    QVERIFY(!json.at(0).contains("line"));
    QCOMPARE(json.at(1).value("address").toString(), QStringLiteral("07"));
    QCOMPARE(json.at(1).value("line").toString(), QStringLiteral("B"));
    QVERIFY(json.at(2).value("address").isNull());
    QCOMPARE(json.at(2).value("line").toString(), QStringLiteral("B"));

    // A bare address is the first line's channel.
    const QList<QJsonObject> onA = jsonLines(runCli({"log", "--json", "--address", "07"}).out);
    // Both lines have an event at address 7. Matching the number alone would return two.
    QCOMPARE(onA.size(), 1);
    QCOMPARE(onA.first().value("channelName").toString(), QStringLiteral("GTR"));
  }

  void badOptionsAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("since in words") << QStringList{"--since", "yesterday"} << "--since wants";
    QTest::newRow("since with a unit of its own") << QStringList{"--since", "5y"} << "--since wants";
    QTest::newRow("address out of range") << QStringList{"--address", "65"} << "--address wants";
    QTest::newRow("a stray argument") << QStringList{"05"} << "usage: rfdesk-cli log";
  }

  // Nothing is seeded, so the refusal has to come from the options themselves and not from what
  // the log holds.
  void badOptionsAreRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const CliRun run = runCli(QStringList{"log"} + args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
  }

  void damagedDayIsNamedAndTheOthersPrinted() {
    seedThreeEvents();
    // The earliest day "--since 15m" reads: the day before the one 15 minutes ago. It holds none of the two events
    // printed, even in the minutes after midnight, when the one of 10 minutes ago is in yesterday's file.
    const QDate earliest = QDateTime::currentDateTime().addSecs(-15 * 60).date().addDays(-1);
    const QString yesterday = QDir(ShowLog::defaultFolder()).filePath(ShowLogNames::dayFileName(earliest));
    QFile file(yesterday);
    // Opening for writing empties a file that is already there. At 01:00 this is the file with the
    // event of 2 hours ago, which "--since 15m" leaves out anyway. At 00:05 it is the file of the
    // day before yesterday, so the event of 23:55 survives.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("not a database ").repeated(200));
    file.close();
    const CliRun run = runCli({"log", "--since", "15m"});
    // The exit code reports the damaged day although the readable events are still printed.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QFileInfo(yesterday).fileName() + QStringLiteral(": the file is damaged")),
             qPrintable(run.err));
    QCOMPARE(run.out.count(u'\n'), 2);
    QVERIFY(QFile::exists(yesterday));  // reading never moves or deletes anything
  }

  void unwritableLogIsSaidOnceAndTheChangeIsMade() {
    // A file where the Shows folder should be.
    const QString blocked = ShowLog::defaultFolder();
    // init() removes only the Shows folder, and its parent may not exist yet on a first run. The
    // blocking file cannot be created without it.
    QVERIFY(QDir().mkpath(QFileInfo(blocked).absolutePath()));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    SimRackServer rack;
    SimRackConfig config;
    config.rack = *parseSimRack(QStringLiteral("05:synq8"));
    rack.setConfig(config);
    QVERIFY(rack.start());
    const CliRun set = runCli({"--port", rack.portPath(), "set", "05", "--squelch", "3", "--mute", "on"});
    // Removed before the checks, because a failing QCOMPARE returns at once and init() removes a
    // folder, not a plain file. Left behind, it would block the log for the tests that follow.
    QFile::remove(blocked);
    QCOMPARE(set.exitCode, 0);
    // Two settings change in this run, yet the message comes once.
    QCOMPARE(set.err.count(QStringLiteral("rfdesk-cli: Show log unavailable: ")), 1);
    QCOMPARE(rack.channelState(5)->squelchLevel(), 3);
  }

  void changesMadeByTheCliAreInTheLog() {
    SimRackServer rack;
    SimRackConfig config;
    config.rack = *parseSimRack(QStringLiteral("05:synq8"));
    // A known starting level, so that the old value in "Squelch: 2 → 4" is certain.
    for (SimChannelSetup& ch : config.rack) ch.squelchLevel = 2;
    rack.setConfig(config);
    QVERIFY(rack.start());
    const CliRun set = runCli({"--port", rack.portPath(), "set", "05", "--squelch", "4", "--mute", "on"});
    QCOMPARE(set.exitCode, 0);
    const CliRun log = runCli({"log", "--json", "--address", "05"});
    QCOMPARE(log.exitCode, 0);
    QStringList texts;
    for (const QJsonObject& o : jsonLines(log.out)) {
      QCOMPARE(o.value("kind").toString(), QStringLiteral("change"));
      texts << o.value("text").toString();
    }
    QVERIFY2(texts.contains(QStringLiteral("Squelch: 2 → 4")), qPrintable(texts.join(u'\n')));
    QVERIFY2(texts.contains(QStringLiteral("Mute: off → on")), qPrintable(texts.join(u'\n')));
    // One event for each option given. The texts are looked up with contains(), so their order is
    // left open.
    QCOMPARE(texts.size(), 2);
  }
};

QTEST_GUILESS_MAIN(TstCliLog)
#include "tst_cli_log.moc"
