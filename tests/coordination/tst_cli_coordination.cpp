// rfdesk-cli's coordinate and plan commands, end to end: the check of what the simulated rack is tuned to, plans
// that stay out of busy stretches and TV channels, and --apply re-tuning only the channels it may.

#include "../cli_process.h"
#include "coordination/compatibility_engine.h"
#include "sim_rack_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <signal.h>

namespace {
// A scan of the whole line waits out the silent addresses; longer under the sanitizers.
CliRun runRackCli(const QStringList& args) { return runCli(args, 120000); }

// Synq8 receivers at 01, 02, ... tuned off their presets to these frequencies.
std::unique_ptr<SimRackServer> startRack(const QList<int>& kHz) {
  auto server = std::make_unique<SimRackServer>();
  SimRackConfig config;
  QStringList line;
  // Builds the rack text from the position in the list: three frequencies give
  // "01:synq8,02:synq8,03:synq8". The address of a channel is thus always its index plus one, and
  // the cases rely on that when they compare.
  for (qsizetype i = 0; i < kHz.size(); ++i) line << QStringLiteral("%1:synq8").arg(i + 1, 2, 10, QLatin1Char('0'));
  config.rack = *parseSimRack(line.join(u','));
  for (qsizetype i = 0; i < kHz.size(); ++i) config.rack[i].userFrequencyKHz = kHz[i];
  server->setConfig(config);
  // QVERIFY cannot be used here, since on failure it returns without a value and this function has
  // to return one. qFatal ends the whole test program instead.
  if (!server->start()) qFatal("rack did not start: %s", qPrintable(server->errorString()));
  return server;
}

// Puts the port option in front of the command, so {"coordinate", "--json"} becomes --port, the
// rack's path, coordinate, --json.
QStringList withPort(const SimRackServer& rack, QStringList args) {
  return QStringList{QStringLiteral("--port"), rack.portPath()} + args;
}

// For commands that print a single JSON object as their whole output. Text that does not parse
// gives an empty object, whose fields read as empty lists, zero or false, so a garbled answer
// shows up in the size and value checks of the callers.
QJsonObject parseObject(const QString& text) { return QJsonDocument::fromJson(text.trimmed().toUtf8()).object(); }

// The CLI gives MHz as floating point numbers, the tests compare whole kHz. Rounding matters:
// 500.35 * 1000 need not come out as exactly 500350, and cutting off the fraction could lose a
// kHz. A missing field gives an empty list, which is why callers compare the size as well.
QList<int> kHzList(const QJsonValue& array) {
  QList<int> list;
  for (const QJsonValue& v : array.toArray()) list << int(std::lround(v.toDouble() * 1000));
  return list;
}

// Trims first, because the newline at the end would otherwise make the last section empty.
// Whatever the program printed before its final message is ignored.
QString lastLine(const QString& text) { return text.trimmed().section(u'\n', -1); }

// Asks the simulated receiver itself, not the CLI's report, so it shows whether a tuning really
// arrived. The receiver keeps its frequency in steps of 25 kHz: 20000 steps are 500000 kHz. The
// address must be one the rack has, as the state is dereferenced unchecked.
int tunedKHz(const SimRackServer& rack, int address) { return rack.channelState(address)->settings.steps * 25; }
}  // namespace

// Runs the real CLI as a separate process, against simulated racks that live in the test process
// or, for plan without --apply, against no rack at all. What the program claims is read from its
// JSON, its last error line and its exit code. What it did is read from the racks' own state, and
// planned sets are judged again with a compatibility engine in the test.
class TstCliCoordination : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test calls this before each test function and again before each data row. The CLI inherits
  // the environment, so setting LOCALAPPDATA here points it at the temporary folder and keeps the
  // settings of the machine's user out of the results.
  void init() {
    // The guard profile comes from the settings store of this folder; each case starts with none.
    QVERIFY(_appData.isValid());
    qputenv("LOCALAPPDATA", _appData.path().toLocal8Bit());
    // This removes the folder itself along with its content. A case that wants settings therefore
    // has to create the path again before it writes them.
    QDir(_appData.path()).removeRecursively();
  }

  // A 2T3 product is twice one carrier minus another. With 500, 501 and 502 MHz, 2 x 501 - 502 =
  // 500 and 2 x 501 - 500 = 502, so both outer carriers are hit. Carriers 350 kHz apart are too
  // close, while 400 kHz passes: in the last row the nearest 2T3 products, 499.6 and 500.8 MHz,
  // stay 400 kHz from any carrier.
  void coordinateChecksTheRack_data() {
    QTest::addColumn<QList<int>>("kHz");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("conflicts");  // kind, victim, product, sources in MHz
    QTest::newRow("2T3 both ways") << QList<int>{500000, 501000, 502000} << QString()
                                   << QStringList{"2T3 500 500 501,502", "2T3 502 502 500,501"};
    QTest::newRow("2T3 switched off in the settings") << QList<int>{500000, 501000, 502000}
                                                      << QStringLiteral(R"({"Coord2T3On":0})") << QStringList{};
    QTest::newRow("two carriers too close") << QList<int>{500000, 500350, 530000} << QString()
                                            << QStringList{"CC 500.35 500 500"};
    QTest::newRow("compatible") << QList<int>{500000, 500400, 501500} << QString() << QStringList{};
  }
  void coordinateChecksTheRack() {
    QFETCH(QList<int>, kHz);
    QFETCH(QString, settings);
    QFETCH(QStringList, conflicts);
    if (!settings.isEmpty()) {
      const QString folder = _appData.path() + QStringLiteral("/ORVIK/Rfdesk");
      QVERIFY(QDir().mkpath(folder));
      // The file lives in this block, so its destructor closes it and writes out the buffer before
      // the CLI starts and looks for the settings.
      QFile file(folder + QStringLiteral("/vy_shared_pref.json"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(settings.toUtf8());
    }
    auto rack = startRack(kHz);
    const CliRun run = runRackCli(withPort(*rack, {QStringLiteral("coordinate"), QStringLiteral("--json")}));
    // The exit code alone answers the question for a script: 0 for a compatible rack, 1 when there
    // are conflicts. The JSON is printed in both cases.
    QCOMPARE(run.exitCode, conflicts.isEmpty() ? 0 : 1);
    const QJsonObject json = parseObject(run.out);
    const QJsonArray carriers = json.value(QLatin1String("carriers")).toArray();
    // The size comes first, as a failed comparison leaves the function and the loop below indexes
    // the array.
    QCOMPARE(carriers.size(), kHz.size());
    for (qsizetype i = 0; i < kHz.size(); ++i) {
      const QJsonObject c = carriers[i].toObject();
      QCOMPARE(c.value(QLatin1String("address")).toString(), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
      QCOMPARE(int(std::lround(c.value(QLatin1String("frequency")).toDouble() * 1000)), kHz[i]);
    }
    QStringList found;
    for (const QJsonValue& v : json.value(QLatin1String("conflicts")).toArray()) {
      const QJsonObject c = v.toObject();
      QStringList sources;
      // QString::number drops trailing zeros and keeps six significant digits, which gives "500"
      // and "500.35" as the data rows spell them. The sources are joined in the order reported, so
      // that order is part of the check.
      for (const QJsonValue& s : c.value(QLatin1String("sources")).toArray()) sources << QString::number(s.toDouble());
      found << QStringLiteral("%1 %2 %3 %4")
                   .arg(c.value(QLatin1String("kind")).toString(),
                        QString::number(c.value(QLatin1String("victim")).toDouble()),
                        QString::number(c.value(QLatin1String("product")).toDouble()), sources.join(u','));
    }
    // Both lists are sorted because the order of the conflicts does not matter here, only which
    // ones are found.
    found.sort();
    QStringList expected = conflicts;
    expected.sort();
    QCOMPARE(found, expected);
    if (!conflicts.isEmpty())
      QCOMPARE(lastLine(run.err),
               QStringLiteral("rfdesk-cli: %1 conflicts among %2 carriers").arg(conflicts.size()).arg(kHz.size()));
    // Only read: nothing was tuned.
    for (qsizetype i = 0; i < kHz.size(); ++i) QCOMPARE(tunedKHz(*rack, int(i) + 1), kHz[i]);
  }

  // The same carriers as in the first data row above, but in the text form for people, compared
  // word for word. Here the order counts too: conflicts by victim, and in the brackets the doubled
  // carrier before the subtracted one, so 2 x 501.000 - 502.000 names 02 and then 03.
  void coordinateNamesTheCarriersOfEachConflict() {
    auto rack = startRack({500000, 501000, 502000});
    const CliRun run = runRackCli(withPort(*rack, {QStringLiteral("coordinate")}));
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.out.trimmed().split(u'\n');
    QCOMPARE(lines, (QStringList{"3 carriers:  01 500.000  02 501.000  03 502.000",
                                 "2T3 01 500.000 MHz  hit by 2 x 501.000 - 502.000 = 500.000 MHz (02, 03)",
                                 "2T3 03 502.000 MHz  hit by 2 x 501.000 - 500.000 = 502.000 MHz (02, 01)"}));
  }

  // The racks share the air: B's carrier is the third of a 2T3 product with A's two, though neither line has a
  // conflict of its own.
  void coordinateSeesEveryLine() {
    // Both racks start at address 01, so an address alone is ambiguous here. With two lines the
    // output puts the line letter in front, as in A:01 and B:01, which it leaves out for a single
    // rack.
    auto a = startRack({500000, 501000});
    auto b = startRack({502000});
    // The port given last is tried first: line A.
    const CliRun run = runRackCli({QStringLiteral("--port"), b->portPath(), QStringLiteral("--port"), a->portPath(),
                                   QStringLiteral("coordinate")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.trimmed().split(u'\n'),
             (QStringList{"3 carriers:  A:01 500.000  A:02 501.000  B:01 502.000",
                          "2T3 A:01 500.000 MHz  hit by 2 x 501.000 - 502.000 = 500.000 MHz (A:02, B:01)",
                          "2T3 B:01 502.000 MHz  hit by 2 x 501.000 - 500.000 = 502.000 MHz (A:02, A:01)"}));
    QCOMPARE(lastLine(run.err), QStringLiteral("rfdesk-cli: 2 conflicts among 3 carriers"));
  }

  // What a sweep of the simulated room writes is what plan --avoid reads: no planned frequency lands on a point
  // the sweep measured above the level.
  void planAvoidsWhatTheSweepMeasured() {
    SimRackServer server;
    SimRackConfig config;
    config.rack = *parseSimRack(QStringLiteral("01:synq8@470-480"));
    server.setConfig(config);
    QVERIFY(server.start());
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("room.csv"));
    const CliRun sweep = runRackCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("sweep"),
                                     QStringLiteral("01"), QStringLiteral("--csv"), csv});
    // A step that missed its reply on a loaded machine makes it exit 1; the file holds what was measured.
    QVERIFY2(sweep.exitCode == 0 || lastLine(sweep.err).endsWith(QLatin1String("frequencies not measured")),
             qPrintable(sweep.err));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<int> busy;
    int points = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
      ++points;
      // The limit of -90 has to stay the same as the one given to --above below, since the test
      // builds its own list of busy points with it. A line with 475.525 and a level of -60 would
      // put 475525 on the list.
      if (line.section(u',', 1).toDouble() > -90.0) busy << int(std::lround(line.section(u',', 0, 0).toDouble() * 1000));
    }
    // The room has a foreign carrier at 475.525 MHz and the receiver's own transmitter on air.
    QVERIFY2(!busy.isEmpty() && busy.size() < points / 2, qPrintable(QString::number(busy.size())));

    // Planning needs no rack, so no port is given. The range is the band the receiver was set up
    // with, which keeps the whole plan inside what was swept.
    const CliRun plan = runCli({QStringLiteral("plan"), QStringLiteral("--count"), QStringLiteral("6"),
                                QStringLiteral("--range"), QStringLiteral("470-480"), QStringLiteral("--avoid"), csv,
                                QStringLiteral("--above"), QStringLiteral("-90"), QStringLiteral("--json")});
    QVERIFY2(plan.exitCode == 0, qPrintable(plan.err));
    const QList<int> planned = kHzList(parseObject(plan.out).value(QLatin1String("frequencies")));
    QCOMPARE(planned.size(), 6);
    for (int f : planned) QVERIFY2(!busy.contains(f), qPrintable(QString::number(f)));
  }

  void planStaysInItsRangesAndOutOfWhatIsBusy() {
    QTemporaryDir dir;
    const QString sweep = dir.filePath(QStringLiteral("sweep.csv"));
    {
      // 500-510 MHz every 25 kHz, a carrier's worth of level at 502.000-503.000 MHz.
      QFile file(sweep);
      // The inner block closes the file before the CLI opens it. Data still in the buffer would
      // otherwise be missing from the sweep.
      QVERIFY(file.open(QIODevice::WriteOnly));
      for (int f = 500000; f <= 510000; f += 25)
        file.write(QStringLiteral("%1,%2\n").arg(f / 1000.0, 0, 'f', 3).arg(f >= 502000 && f <= 503000 ? -45.0 : -98.5, 0, 'f', 1).toUtf8());
    }
    // The fixed frequency, 505.010 MHz, is deliberately not on the 25 kHz grid. It has to be kept
    // as given, while the planned ones must fall on the grid.
    const CliRun run = runCli({QStringLiteral("plan"), QStringLiteral("--count"), QStringLiteral("8"),
                               QStringLiteral("--range"), QStringLiteral("500-510"), QStringLiteral("--avoid"), sweep,
                               QStringLiteral("--above"), QStringLiteral("-80"), QStringLiteral("--fixed"),
                               QStringLiteral("505.010"), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = parseObject(run.out);
    QCOMPARE(json.value(QLatin1String("requested")).toInt(), 8);
    QCOMPARE(kHzList(json.value(QLatin1String("fixed"))), QList<int>{505010});
    const QList<int> planned = kHzList(json.value(QLatin1String("frequencies")));
    QCOMPARE(planned.size(), 8);
    // The fixed carrier goes into the set as well, because the planned frequencies must be
    // compatible with it and not just with one another.
    QList<Carrier> all{{505010, true}};
    for (int f : planned) {
      QVERIFY2(f >= 500000 && f <= 510000 && f % 25 == 0, qPrintable(QString::number(f)));
      // The margin of 12 kHz lies inside one grid step. Next to the busy stretch 501.975 and
      // 503.025 MHz still pass, while its edges, 502.000 and 503.000 MHz, do not.
      QVERIFY2(f < 502000 - 12 || f > 503000 + 12, qPrintable(QString::number(f)));
      all << Carrier{f, false};
    }
    QVERIFY(CompatibilityEngine().isCompatible(all));

    // TV channel 14 of the US table is 470-476 MHz.
    const CliRun tv = runCli({QStringLiteral("plan"), QStringLiteral("--count"), QStringLiteral("4"),
                              QStringLiteral("--range"), QStringLiteral("470-482"), QStringLiteral("--exclude-tv"),
                              QStringLiteral("usa:14"), QStringLiteral("--json")});
    QCOMPARE(tv.exitCode, 0);
    // The excluded channel ends at 476 MHz, and that edge itself may be used. Of the asked range
    // 476-482 MHz is left.
    for (int f : kHzList(parseObject(tv.out).value(QLatin1String("frequencies")))) QVERIFY(f >= 476000);
  }

  // A sweep that measured only part of the asked range: frequencies it did not measure are not known to be clear,
  // so the plan keeps to where it measured and says what it could not judge.
  void planAvoidKeepsToWhatTheSweepMeasured_data() {
    // The result has to be the same for both widths. A sweep in 125 kHz steps leaves grid
    // frequencies between its points without a reading, yet those count as judged, and only the
    // real gaps are reported.
    QTest::addColumn<int>("stepKHz");
    QTest::newRow("25 kHz sweep") << 25;
    QTest::newRow("125 kHz sweep") << 125;
  }
  void planAvoidKeepsToWhatTheSweepMeasured() {
    QFETCH(int, stepKHz);
    const QString sweep = _files.filePath(QStringLiteral("partial%1.csv").arg(stepKHz));
    {
      // Quiet 470-472 and 476-480 MHz; the receiver missed 472-476 MHz.
      QFile file(sweep);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // 472.000, 476.000 and 480.000 MHz are whole multiples of both steps from 470, so the two
      // files have their last and first points around the gap at the same places.
      for (int f = 470000; f <= 480000; f += stepKHz)
        if (f <= 472000 || f >= 476000) file.write(QStringLiteral("%1,-98.0\n").arg(f / 1000.0, 0, 'f', 3).toUtf8());
    }
    const CliRun run = runCli({QStringLiteral("plan"), QStringLiteral("--count"), QStringLiteral("5"),
                               QStringLiteral("--range"), QStringLiteral("470-482"), QStringLiteral("--avoid"), sweep,
                               QStringLiteral("--above"), QStringLiteral("-80"), QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject json = parseObject(run.out);
    const QList<int> planned = kHzList(json.value(QLatin1String("frequencies")));
    QCOMPARE(planned.size(), 5);
    // Planned frequencies may lie on the edges of the measured stretches, but not in the gap and
    // not above 480 MHz, although the asked range goes on to 482.
    for (int f : planned)
      QVERIFY2((f >= 470000 && f <= 472000) || (f >= 476000 && f <= 480000), qPrintable(QString::number(f)));
    QStringList notJudged;
    for (const QJsonValue& v : json.value(QLatin1String("notJudged")).toArray())
      notJudged << QStringLiteral("%1-%2")
                       .arg(v.toObject().value(QLatin1String("from")).toDouble(), 0, 'f', 3)
                       .arg(v.toObject().value(QLatin1String("to")).toDouble(), 0, 'f', 3);
    // The stretches are given on the 25 kHz grid, without the measured edges: after 472.000 the
    // first unknown frequency is 472.025, and before 476.000 the last is 475.975. The second
    // stretch is the end of the range the sweep never reached.
    QCOMPARE(notJudged, (QStringList{"472.025-475.975", "480.025-482.000"}));
    // The plan succeeds with exit code 0, so this warning is what tells a person reading the
    // terminal that part of the range was left out.
    QCOMPARE(lastLine(run.err),
             QStringLiteral(
                 "rfdesk-cli: not judged, the sweep did not measure there: 472.025-475.975, 480.025-482.000 MHz"));
  }

  // Two different reasons are told apart: a file with no reading in it, where lines of spaces or
  // bare line ends count as nothing, and a file whose readings are valid but lie outside the asked
  // range.
  void planAvoidRefusesASweepWithoutMeasurements_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty file") << QByteArray() << "470-480"
                                << "holds no measurement";
    QTest::newRow("blank lines") << QByteArray("\n  \n\r\n\n") << "470-480"
                                 << "holds no measurement";
    QTest::newRow("elsewhere") << QByteArray("500.000,-98.0\n500.025,-98.0\n") << "470-480"
                               << "has no measurement in 470.000-480.000 MHz";
  }
  // A sweep without readings must not pass for a quiet room. The command has to stop with a reason
  // and print no frequencies at all.
  void planAvoidRefusesASweepWithoutMeasurements() {
    QFETCH(QByteArray, content);
    QFETCH(QString, range);
    QFETCH(QString, reason);
    const QString sweep = _files.filePath(QStringLiteral("nothing.csv"));
    QFile file(sweep);
    // The data rows write to the same file name, so the content of the row before has to be cut
    // off. The empty row depends on it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // Closed by hand, because the object lives until the end of the function and the CLI reads the
    // file before that.
    file.close();
    const CliRun run =
        runCli({QStringLiteral("plan"), QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--range"),
                range, QStringLiteral("--avoid"), sweep, QStringLiteral("--above"), QStringLiteral("-80")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(lastLine(run.err).endsWith(reason), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
  }

  // SIGINT or SIGTERM ends the search at once: the best set so far, marked as cut short, and the signal's exit
  // status, not the search's full 30 seconds.
  void planEndsItsSearchOnASignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
  }
  // Starts the process itself instead of using runCli, which does not hand out the process, while
  // this case needs its id to send the signal.
  void planEndsItsSearchOnASignal() {
    QFETCH(int, signal);
    QProcess cli;
    // More than fit: the search would run to its time limit.
    cli.start(QStringLiteral(RFDESK_CLI_PATH),
              {QStringLiteral("plan"), QStringLiteral("--count"), QStringLiteral("200"), QStringLiteral("--range"),
               QStringLiteral("470-490"), QStringLiteral("--seconds"), QStringLiteral("30"), QStringLiteral("--json")});
    QVERIFY(cli.waitForStarted());
    QTest::qWait(1500);  // well into the search
    // If the search had already ended, the signal would prove nothing, so the program must still
    // be at work here.
    QCOMPARE(cli.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid_t(cli.processId()), signal), 0);
    QVERIFY(cli.waitForFinished(10000));
    const qint64 took = clock.elapsed();
    // The program has to catch the signal and leave by itself. A process killed by the signal
    // would be reported as crashed and could not have printed its result.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // The usual shell convention: 130 for SIGINT, which is 2, and 143 for SIGTERM, which is 15.
    QCOMPARE(cli.exitCode(), 128 + signal);
    // Half a second for the search; the margin is the loaded machine's.
    QVERIFY2(took < 1500, qPrintable(QStringLiteral("ended %1 ms after the signal").arg(took)));
    const QJsonObject json = parseObject(QString::fromUtf8(cli.readAllStandardOutput()));
    QVERIFY(json.value(QLatin1String("cutShort")).toBool());
    const QList<int> planned = kHzList(json.value(QLatin1String("frequencies")));
    // Fewer than the 200 asked for shows that the set is partial, and at least 10 that the
    // search's work was kept and not thrown away.
    QVERIFY2(planned.size() >= 10 && planned.size() < 200, qPrintable(QString::number(planned.size())));
    QList<Carrier> carriers;
    for (int f : planned) carriers << Carrier{f, false};
    // A set that was cut short still has to be usable: smaller than asked, but without a conflict.
    QVERIFY(CompatibilityEngine().isCompatible(carriers));
    QVERIFY(lastLine(QString::fromUtf8(cli.readAllStandardError()))
                .endsWith(signal == SIGTERM ? QLatin1String("SIGTERM") : QLatin1String("SIGINT")));
  }

  // Each row has arguments for plan and a part of the message it must end with. In the last row
  // three evenly spaced carriers, 500.000, 500.375 and 500.750 MHz, would just fit by distance,
  // but 2 x 500.375 - 500.000 = 500.750 hits the third.
  void planRefusesWhatItCannotDo_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no count") << QStringList{"--range", "500-510"} << "plan wants --count N";
    QTest::newRow("reversed range") << QStringList{"--count", "2", "--range", "510-500"} << "--range wants LOW-HIGH";
    QTest::newRow("search over ten minutes") << QStringList{"--count", "2", "--range", "500-510", "--seconds", "601"}
                                             << "plan wants --seconds of at most 600";
    // The file need not exist: the missing --above is what has to be reported.
    QTest::newRow("sweep without a level") << QStringList{"--count", "2", "--range", "500-510", "--avoid", "x.csv"}
                                           << "--avoid and --above go together";
    QTest::newRow("unknown country") << QStringList{"--count", "2", "--range", "500-510", "--exclude-tv", "narnia:3"}
                                     << "no TV channel table for \"narnia\"";
    QTest::newRow("country without channels or sweep")
        << QStringList{"--count", "2", "--range", "500-510", "--exclude-tv", "usa"} << "wants the channels on air";
    const QString bad = _files.filePath(QStringLiteral("bad.csv"));
    QFile file(bad);
    if (file.open(QIODevice::WriteOnly)) file.write("500.000,-90.0\n500.025;-91.0\n");
    QTest::newRow("malformed sweep file") << QStringList{"--count", "2", "--range", "500-510", "--avoid", bad,
                                                         "--above", "-80"}
                                          << "line 2 is not \"MHz,level\"";
    QTest::newRow("sweep file missing") << QStringList{"--count", "2", "--range", "500-510", "--avoid",
                                                       "/nonexistent/sweep.csv", "--above", "-80"}
                                        << "cannot read /nonexistent/sweep.csv";
    // Three carriers at the least spacing fill 500-500.750; the products leave room for two.
    QTest::newRow("more than fit") << QStringList{"--count", "3", "--range", "500-500.750"}
                                   << "only 2 of 3 frequencies fit";
  }
  void planRefusesWhatItCannotDo() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const CliRun run = runCli(QStringList{QStringLiteral("plan")} + args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(lastLine(run.err).contains(reason), qPrintable(run.err));
  }

  // The channel on a fixed frequency keeps it; the others take the plan, within their band, and the rack is
  // compatible afterwards.
  void planApplyTunesOnlyTheChannelsItMay() {
    // 01 sits on 470 MHz, the frequency given as fixed below, which leaves 02 and 03 for the two
    // planned ones.
    auto rack = startRack({470000, 480000, 490000});
    const CliRun run = runRackCli(withPort(
        *rack, {QStringLiteral("plan"), QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--fixed"),
                QStringLiteral("470"), QStringLiteral("--range"), QStringLiteral("500-520"), QStringLiteral("--apply"),
                QStringLiteral("--json")}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject json = parseObject(run.out);
    const QList<int> planned = kHzList(json.value(QLatin1String("frequencies")));
    QCOMPARE(planned.size(), 2);
    const QJsonArray assignments = json.value(QLatin1String("assignments")).toArray();
    QCOMPARE(assignments.size(), 2);
    // The assignments come in address order and take the planned frequencies in list order: the
    // first goes to 02, the second to 03. The flag in the JSON and the receiver's own state must
    // both say that it was tuned.
    for (int i = 0; i < 2; ++i) {
      const QJsonObject a = assignments[i].toObject();
      QCOMPARE(a.value(QLatin1String("address")).toString(), QStringLiteral("0%1").arg(i + 2));
      QVERIFY(a.value(QLatin1String("tuned")).toBool());
      QCOMPARE(tunedKHz(*rack, i + 2), planned[i]);
    }
    QCOMPARE(tunedKHz(*rack, 1), 470000);
    // The frequency alone would not show that 01 was left alone, since sending it the value it
    // already has changes nothing. Hence the frames are counted too.
    QCOMPARE(rack->countFrames("#01E"), 0);
    QVERIFY(CompatibilityEngine().isCompatible({{470000, true}, {planned[0], false}, {planned[1], false}}));
  }

  // Both racks have an 01: the plan tunes B's, the one not on a fixed frequency, and leaves A's alone.
  void planApplyTunesTheChannelOfItsLine() {
    // Both channels have address 01, so they differ only by their line. 470 MHz is fixed and
    // belongs to the first rack, which leaves the second rack's channel for the one planned
    // frequency.
    auto a = startRack({470000});
    auto b = startRack({480000});
    const CliRun run = runRackCli({QStringLiteral("--port"), b->portPath(), QStringLiteral("--port"), a->portPath(),
                                   QStringLiteral("plan"), QStringLiteral("--count"), QStringLiteral("1"),
                                   QStringLiteral("--fixed"), QStringLiteral("470"), QStringLiteral("--range"),
                                   QStringLiteral("500-520"), QStringLiteral("--apply"), QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject json = parseObject(run.out);
    const QList<int> planned = kHzList(json.value(QLatin1String("frequencies")));
    QCOMPARE(planned.size(), 1);
    const QJsonArray assignments = json.value(QLatin1String("assignments")).toArray();
    QCOMPARE(assignments.size(), 1);
    const QJsonObject assigned = assignments[0].toObject();
    // The port given last is line A, as with coordinate, so the rack on 480 MHz is line B.
    QCOMPARE(assigned.value(QLatin1String("line")).toString(), QStringLiteral("B"));
    QCOMPARE(assigned.value(QLatin1String("address")).toString(), QStringLiteral("01"));
    QVERIFY(assigned.value(QLatin1String("tuned")).toBool());
    QCOMPARE(tunedKHz(*b, 1), planned[0]);
    QCOMPARE(tunedKHz(*a, 1), 470000);
    QCOMPARE(a->countFrames("#01E"), 0);
  }

  // There are two channels, on 470 and 480 MHz. Three frequencies are one too many; fixing 480
  // takes 02 out and leaves one channel for two; and in 350 kHz there is no room for two carriers,
  // even though both channels are free.
  void planApplyRefusesWithTooFewChannels_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("more frequencies than channels") << QStringList{"--count", "3", "--range", "500-520"};
    QTest::newRow("a fixed channel leaves one") << QStringList{"--count", "2", "--range", "500-520", "--fixed", "480"};
    QTest::newRow("more than fit") << QStringList{"--count", "2", "--range", "500-500.350"};
  }
  // Applying is all or nothing. In these rows at least one channel could have been given a
  // frequency, but a plan that cannot be carried out in full must leave the rack as it was.
  void planApplyRefusesWithTooFewChannels() {
    QFETCH(QStringList, args);
    auto rack = startRack({470000, 480000});
    const CliRun run = runRackCli(withPort(*rack, QStringList{QStringLiteral("plan"), QStringLiteral("--apply")} + args));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(lastLine(run.err).endsWith(QLatin1String("nothing was tuned")), qPrintable(run.err));
    // No tuning frame may have gone out to either channel. Equal frequencies at the end would also
    // result from tuning away and back.
    QCOMPARE(rack->countFrames("#01E"), 0);
    QCOMPARE(rack->countFrames("#02E"), 0);
    QCOMPARE(tunedKHz(*rack, 1), 470000);
    QCOMPARE(tunedKHz(*rack, 2), 480000);
  }

 private:
  // Holds the settings the CLI reads and is emptied by init() before each case and row.
  QTemporaryDir _appData;
  // Holds the sweep files. It is kept through the whole run, so a file made while the data rows
  // are set up is still there when its row runs.
  QTemporaryDir _files;
};

// No widgets are used, so the program gets a QCoreApplication and needs no display. The .moc file
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstCliCoordination)
#include "tst_cli_coordination.moc"
