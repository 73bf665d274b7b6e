// End to end against the simulated rack: a full-band sweep finds the room's TV plateaus and foreign carriers as
// peaks; the free channels of a group go to the matching receivers, which report the new tuning when read back;
// and rfdesk-cli writes what coordination tools read.

#include "../cli_process.h"
#include "../providers/provider_test_support.h"

#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "sim_rf_scene.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>

namespace {
// A sweep exits 1 when a step missed its reply; on a loaded machine the odd one may, and the reason then counts
// them. How many of `steps` frequencies the sweep reports not measured: none when it exited 0, -1 when the run did
// not end as such a sweep does.
int notMeasured(const CliRun& run, int steps) {
  if (run.exitCode == 0) return 0;
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^rfdesk-cli: (\\d+) of (\\d+) frequencies not measured$"))
          .match(run.err.trimmed().section(u'\n', -1));
  return run.exitCode == 1 && m.hasMatch() && m.captured(2).toInt() == steps ? m.captured(1).toInt() : -1;
}

// A whole sweep, or one that missed at most `allowed` steps of `steps`.
bool sweptWithAtMost(const CliRun& run, int allowed, int steps) {
  const int missed = notMeasured(run, steps);
  return missed >= 0 && missed <= allowed;
}

// Sweeps of a whole band take a while under the sanitizers.
CliRun runLongCli(const QStringList& args) { return runCli(args, 120000); }

// The best peak within `rangeKHz` of a frequency, or -999.
double peakNear(const FreqSpectrumNotifier& s, int lowKHz, int highKHz) {
  double best = SpectrumGrid::kUnmeasured;
  for (int index : s.peakIndexList) {
    const int kHz = SpectrumGrid::toKHz(s.spotList[index].frequency);
    if (kHz >= lowKHz && kHz <= highKHz) best = std::max(best, s.spotList[index].level);
  }
  return best;
}
}  // namespace

class TstSpectrumE2e : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { gBusyAddressProvider().set(ChannelId()); }

  void sweepAnalyseUploadReadBack() {
    SimRig rig(QStringLiteral("01:synq8,02:synq8,03:synq7,04:synq8"));
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1, 2, 3, 4}));
    OrvikChannelNotifier* holder = rig.holder(1);
    QCoro::waitFor(holder->initForSpectrumHome());
    FreqSpectrumNotifier spectrum;
    QCoro::waitFor(spectrum.initWithAddress(1));
    QCOMPARE(spectrum.spotList.size(), 2881);  // 470-542 MHz

    QCoro::waitFor(spectrum.runSpectrum(holder, false, 25));
    QCOMPARE(spectrum.chartState, SpectrumChartState::finish);
    // A step whose reply misses its 80 ms (a busy machine stalls the pseudo-terminal now and then) stays
    // unmeasured rather than taking the next step's reading; nearly all are measured.
    const auto unmeasured = std::count_if(spectrum.spotList.cbegin(), spectrum.spotList.cend(),
                                          [](const SpectrumSpot& spot) { return spot.level == SpectrumGrid::kUnmeasured; });
    QVERIFY2(unmeasured <= spectrum.spotList.size() / 100, qPrintable(QString::number(unmeasured)));
    QVERIFY(!spectrum.peakIndexList.isEmpty());

    const SimRfScene scene;
    int seen = 0;
    for (const SimTvTransmitter& tv : scene.tvTransmitters()) {
      if (tv.highKHz > 542000) continue;
      const double best = peakNear(spectrum, tv.lowKHz, tv.highKHz);
      QVERIFY2(best >= tv.levelDbuv - 3, qPrintable(QStringLiteral("TV %1: %2").arg(tv.lowKHz).arg(best)));
      ++seen;
    }
    for (const SimForeignCarrier& fc : scene.foreignCarriers()) {
      if (fc.frequencyKHz > 542000 || fc.onMs != 0) continue;  // keyed ones may be off during the pass
      const double best = peakNear(spectrum, fc.frequencyKHz - 50, fc.frequencyKHz + 50);
      QVERIFY2(best >= fc.levelDbuv - 4, qPrintable(QStringLiteral("carrier %1: %2").arg(fc.frequencyKHz).arg(best)));
      ++seen;
    }
    QVERIFY(seen >= 4);
    // The highest peak is the loudest thing in the band, wherever it is.
    double loudest = 0;
    for (const SpectrumSpot& spot : spectrum.spotList) loudest = std::max(loudest, spot.level);
    QCOMPARE(spectrum.spotList[spectrum.peakIndexList.last()].level, loudest);

    QCoro::waitFor(spectrum.setAnalysisGroup(1));
    QVERIFY(QCoro::waitFor(spectrum.analyzeFreeChannels(holder, gBusyAddressProvider())));
    QList<AnalyzedChannelInfo> chosen;
    for (const AnalyzedChannelInfo& c : spectrum.report->channels)
      if (c.strength < FreeChannelRule::threshold(holder->sqLevel)) chosen << c;
    QCOMPARE(chosen.size(), spectrum.passCount);
    QVERIFY(chosen.size() >= 3);

    const FreeChannelImdCheck measuredOnly(false);  // the first three free channels, whatever their products
    QCoro::waitFor(spectrum.uploadReport(chosen, 4));
    QCOMPARE(spectrum.analysisState, FreeChannelAnalysisState::uploaded);
    // 01, 02 and 04 are the synq8s on the same band; they take the first three free channels in found order.
    const QList<int> expected = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
      QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(expected[i]);
      QVERIFY(ch);
      QVERIFY(QCoro::waitFor(ch->readGroupAndChannel()));
      QVERIFY(QCoro::waitFor(ch->readFrequency()));
      QVERIFY(QCoro::waitFor(ch->readSquelch()));
      QCOMPARE(ch->group, 1);
      QCOMPARE(ch->channel, chosen[i].channel);
      QCOMPARE(ch->frequency, chosen[i].frequency);
      QCOMPARE(ch->sqLevel, 4);
      for (const AnalyzedChannelInfo& c : spectrum.report->channels)
        if (c.channel == chosen[i].channel) QCOMPARE(c.assignedAddress, ChannelId::onFirstLine(expected[i]));
    }
  }

  void cliSweepWritesCoordinationCsv() {
    SimRackServer server;
    SimRackConfig config;
    config.rack = *parseSimRack(QStringLiteral("01:synq8@470-480"));
    server.setConfig(config);
    QVERIFY(server.start());
    QTemporaryDir dir;
    const QString dbm = dir.filePath(QStringLiteral("dbm.csv"));
    const QString dbuv = dir.filePath(QStringLiteral("dbuv.csv"));

    const CliRun run = runLongCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("sweep"),
                               QStringLiteral("01"), QStringLiteral("--csv"), dbm});
    QVERIFY2(sweptWithAtMost(run, 4, 401), qPrintable(run.err));
    QVERIFY(run.err.contains(QLatin1String("100 %")));
    QFile file(dbm);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 401 - notMeasured(run, 401));  // only what was measured, see above
    const QRegularExpression form(QStringLiteral("^(\\d{3}\\.\\d{3}),(-\\d+\\.\\d)$"));
    double previous = 0;
    for (const QString& line : lines) {
      const QRegularExpressionMatch m = form.match(line);
      QVERIFY2(m.hasMatch(), qPrintable(line));
      QVERIFY(m.captured(1).toDouble() > previous);
      previous = m.captured(1).toDouble();
      QVERIFY(m.captured(2).toDouble() < -50);  // dBm of a quiet band
    }
    QCOMPARE(lines.first().section(u',', 0, 0), QStringLiteral("470.000"));
    QCOMPARE(lines.last().section(u',', 0, 0), QStringLiteral("480.000"));

    // Peaks come highest first.
    QList<double> peakLevels;
    const QRegularExpression peak(QStringLiteral("^\\d{3}\\.\\d{3} MHz\\s+(-?\\d+\\.\\d) dBuV"));
    for (const QString& line : run.out.split(u'\n'))
      if (const QRegularExpressionMatch m = peak.match(line); m.hasMatch()) peakLevels << m.captured(1).toDouble();
    QVERIFY(peakLevels.size() >= 3);
    QVERIFY(std::is_sorted(peakLevels.rbegin(), peakLevels.rend()));

    const CliRun coarse = runLongCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("sweep"),
                                  QStringLiteral("01"), QStringLiteral("--step"), QStringLiteral("125"),
                                  QStringLiteral("--csv"), dbuv, QStringLiteral("--unit"), QStringLiteral("dbuv")});
    QVERIFY2(sweptWithAtMost(coarse, 2, 81), qPrintable(coarse.err));
    QFile coarseFile(dbuv);
    QVERIFY(coarseFile.open(QIODevice::ReadOnly));
    const QStringList coarseLines = QString::fromUtf8(coarseFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(coarseLines.size(), 81 - notMeasured(coarse, 81));
    // 125 kHz steps from 470.000 that land on 480.000, rising.
    int previousKHz = 470000 - 125;
    for (const QString& line : coarseLines) {
      const int kHz = qRound(line.section(u',', 0, 0).toDouble() * 1000);
      QVERIFY2(kHz > previousKHz && kHz <= 480000 && (kHz - 470000) % 125 == 0, qPrintable(line));
      previousKHz = kHz;
    }
    QVERIFY(coarseLines.at(0).section(u',', 1).toDouble() > 0);  // dBuV

    const CliRun bad = runLongCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("sweep"),
                               QStringLiteral("01"), QStringLiteral("--step"), QStringLiteral("30")});
    QCOMPARE(bad.exitCode, 1);
  }

  // A receiver that stops answering part-way: the sweep ends about a second later instead of running on through
  // the band, names where, writes only what it measured, and exits 1 with the place on the last line.
  void cliSweepOfAReceiverThatStopsAnswering_data() {
    QTest::addColumn<QStringList>("mode");
    QTest::newRow("single") << QStringList{};
    QTest::newRow("continuous, JSON") << QStringList{"--continuous", "--seconds", "60", "--json"};
  }
  void cliSweepOfAReceiverThatStopsAnswering() {
    QFETCH(QStringList, mode);
    SimRackServer server;
    SimRackConfig config;
    config.rack = *parseSimRack(QStringLiteral("03:synq8@470-480"));
    server.setConfig(config);
    std::atomic<int> writes{0}, silentKHz{0}, writesAfter{0};
    server.setFrameHook([&](QByteArrayView frame, SimEngine& engine) {
      if (!frame.startsWith("#03E")) return;
      if (silentKHz.load() > 0) ++writesAfter;
      if (++writes == 100) {
        silentKHz = frame.sliced(4).toByteArray().toInt(nullptr, 16) * 25;
        engine.setSilent(3, true);
      }
    });
    QVERIFY(server.start());
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("partial.csv"));
    const CliRun run = runLongCli(QStringList{QStringLiteral("--port"), server.portPath(), QStringLiteral("sweep"),
                                              QStringLiteral("03"), QStringLiteral("--csv"), csv} +
                                  mode);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(silentKHz.load(), 472450);  // the settling write, then 470.000 on
    QCOMPARE(run.err.trimmed().section(u'\n', -1), QStringLiteral("rfdesk-cli: 03 stopped answering at 472.450 MHz"));
    // About a second of time-outs, not the 300 steps left in the band (nor a minute of passes).
    QVERIFY2(writesAfter.load() <= 20, qPrintable(QString::number(writesAfter.load())));
    // A loaded machine may make the odd step before the silence miss its reply too.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 94 && lines.size() <= 98, qPrintable(QString::number(lines.size())));
    QVERIFY(lines.last().section(u',', 0, 0).toDouble() < 472.45);
    if (mode.contains(QLatin1String("--json"))) {
      const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
      QCOMPARE(json.value(QLatin1String("stoppedAnsweringAt")).toDouble(), 472.45);
      QCOMPARE(json.value(QLatin1String("measured")).toInt(), int(lines.size()));
      QCOMPARE(json.value(QLatin1String("notMeasured")).toInt(), 401 - int(lines.size()));
      const QJsonArray gaps = json.value(QLatin1String("gaps")).toArray();
      // The gaps cover exactly the frequencies not measured (25 kHz steps); how many gaps there are depends on
      // which odd step a loaded machine misses before the silence.
      int gapSteps = 0;
      for (const QJsonValue& g : gaps)
        gapSteps += qRound((g.toObject().value(QLatin1String("to")).toDouble() -
                            g.toObject().value(QLatin1String("from")).toDouble()) / 0.025) + 1;
      QCOMPARE(gapSteps, 401 - int(lines.size()));
      QVERIFY(!gaps.isEmpty());
      QCOMPARE(gaps.last().toObject().value(QLatin1String("from")).toDouble(), 472.45);
      QCOMPARE(gaps.last().toObject().value(QLatin1String("to")).toDouble(), 480.0);
    } else {
      QVERIFY2(run.out.contains(QStringLiteral("%1 of 401 frequencies not measured: ").arg(401 - lines.size())),
               qPrintable(run.out));
    }
  }

  // Steps the line refuses (frequencies no receiver is written to) are skipped, the band is swept to its end, and
  // the result names them.
  void cliSweepSkipsWhatTheLineRefuses_data() {
    QTest::addColumn<QString>("rack");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<double>("gapFrom");
    QTest::addColumn<double>("gapTo");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("steps");
    QTest::newRow("below") << "01:synq8@450-522" << "470.000" << "522.000" << 450.0 << 469.975 << 160 << 577;
    QTest::newRow("above") << "01:synq8@930-1000" << "930.000" << "952.000" << 952.125 << 1000.0 << 384 << 561;
  }
  void cliSweepSkipsWhatTheLineRefuses() {
    QFETCH(QString, rack);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(double, gapFrom);
    QFETCH(double, gapTo);
    QFETCH(int, refused);
    QFETCH(int, steps);
    SimRackServer server;
    SimRackConfig config;
    config.rack = *parseSimRack(rack);
    server.setConfig(config);
    QVERIFY(server.start());
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("edge.csv"));
    const CliRun run = runLongCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("sweep"),
                                   QStringLiteral("01"), QStringLiteral("--step"), QStringLiteral("125"),
                                   QStringLiteral("--csv"), csv, QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 1);
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    bool named = false;
    for (const QJsonValue& g : json.value(QLatin1String("gaps")).toArray())
      named = named || (g.toObject().value(QLatin1String("from")).toDouble() == gapFrom &&
                        g.toObject().value(QLatin1String("to")).toDouble() == gapTo);
    QVERIFY2(named, qPrintable(run.out));
    // The refused steps, and on a loaded machine perhaps the odd one that missed its reply.
    const int missing = json.value(QLatin1String("notMeasured")).toInt();
    QVERIFY2(missing >= refused && missing <= refused + 4, qPrintable(QString::number(missing)));
    QCOMPARE(run.err.trimmed().section(u'\n', -1),
             QStringLiteral("rfdesk-cli: %1 of %2 frequencies not measured").arg(missing).arg(steps));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.first().startsWith(first + u','));
    QVERIFY(lines.last().startsWith(last + u','));
  }

  void cliAnalyzeListsEveryChannelWithItsVerdict() {
    SimRackServer server;
    SimRackConfig config;
    config.rack = *parseSimRack(QStringLiteral("01:synq7"));
    server.setConfig(config);
    QVERIFY(server.start());
    const CliRun run =
        runLongCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("analyze"), QStringLiteral("01"),
                QStringLiteral("--group"), QStringLiteral("1"), QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const double threshold = json.value(QLatin1String("threshold")).toDouble();
    QCOMPARE(threshold, FreeChannelRule::threshold(json.value(QLatin1String("squelch")).toInt()));
    const QJsonArray channels = json.value(QLatin1String("channels")).toArray();
    QCOMPARE(channels.size(), 16);
    int free = 0;
    for (const QJsonValue& v : channels) {
      const QJsonObject c = v.toObject();
      const bool isFree = c.value(QLatin1String("verdict")).toString() == QLatin1String("free");
      QCOMPARE(isFree, c.value(QLatin1String("dBuV")).toDouble() < threshold);
      QVERIFY(c.value(QLatin1String("frequency")).toDouble() >= 606.0);
      free += isFree ? 1 : 0;
    }
    QCOMPARE(json.value(QLatin1String("free")).toInt(), free);

    const CliRun noGroup =
        runLongCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("analyze"), QStringLiteral("01")});
    QCOMPARE(noGroup.exitCode, 1);
  }

  // An upload on a dense rack from the command line: each free channel either went to a receiver or says why not,
  // every receiver that kept its tuning says why, and `coordinate` afterwards finds no conflict that involves a
  // frequency the upload handed out.
  void cliUploadSaysWhyAndLeavesNoConflictOnWhatItHandedOut() {
    SimRackServer server;
    SimRackConfig config;
    config.rack = *parseSimRack(
        QStringLiteral("01:synq8,02:synq8,03:synq8,04:synq8,05:synq8,06:synq8,07:synq8,08:synq8,09:synq7"));
    config.evenPresets = true;
    server.setConfig(config);
    QVERIFY(server.start());
    const CliRun run = runLongCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("upload"),
                                   QStringLiteral("01"), QStringLiteral("--group"), QStringLiteral("2"),
                                   QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QSet<int> handedKHz;
    QSet<QString> takers;
    int free = 0;
    for (const QJsonValue& v : json.value(QLatin1String("channels")).toArray()) {
      const QJsonObject c = v.toObject();
      if (c.value(QLatin1String("verdict")).toString() != QLatin1String("free")) continue;
      ++free;
      const bool assigned = c.value(QLatin1String("assignedAddress")).isString();
      QCOMPARE(c.value(QLatin1String("reason")).isString(), !assigned);  // out, or why not
      if (!assigned) {
        // One of the three reasons the upload gives, in words.
        const QString reason = c.value(QLatin1String("reason")).toString();
        QVERIFY2(reason.startsWith(QLatin1String("IMD: ")) || reason.startsWith(QLatin1String("too close to ")) ||
                     reason == QLatin1String("no receiver left"),
                 qPrintable(reason));
        continue;
      }
      handedKHz.insert(int(std::lround(c.value(QLatin1String("frequency")).toDouble() * 1000)));
      takers.insert(c.value(QLatin1String("assignedAddress")).toString());
    }
    QVERIFY2(free >= 10, qPrintable(run.out));
    QVERIFY(!handedKHz.isEmpty());
    QMap<QString, QString> kept;
    for (const QJsonValue& v : json.value(QLatin1String("keptTuning")).toArray())
      kept.insert(v.toObject().value(QLatin1String("address")).toString(),
                  v.toObject().value(QLatin1String("reason")).toString());
    QCOMPARE(kept.size() + takers.size(), 9);
    QCOMPARE(kept.value(QStringLiteral("09")), QStringLiteral("another model (synq7)"));
    for (const QString& why : kept) QVERIFY(!why.isEmpty());

    const CliRun check = runLongCli({QStringLiteral("--port"), server.portPath(), QStringLiteral("coordinate"),
                                     QStringLiteral("--json")});
    const QJsonObject rack = QJsonDocument::fromJson(check.out.toUtf8()).object();
    QCOMPARE(rack.value(QLatin1String("carriers")).toArray().size(), 9);
    for (const QJsonValue& v : rack.value(QLatin1String("conflicts")).toArray()) {
      const QJsonObject c = v.toObject();
      QList<int> involved{int(std::lround(c.value(QLatin1String("victim")).toDouble() * 1000))};
      for (const QJsonValue& f : c.value(QLatin1String("sources")).toArray()) involved << int(std::lround(f.toDouble() * 1000));
      for (int f : involved)
        QVERIFY2(!handedKHz.contains(f), qPrintable(QJsonDocument(c).toJson(QJsonDocument::Compact)));
    }
  }

  void cliContinuousSweepEnds_data() {
    QTest::addColumn<QString>("rack");
    QTest::addColumn<bool>("pull");  // else the receiver refuses every frequency of its band
    QTest::newRow("pulled line") << "01:synq8" << true;
    QTest::newRow("refused band") << "01:synq8@400-460" << false;
  }

  // --seconds asks for far longer than the sweep may last: it ends with the line, or at once on a band it cannot
  // sweep, with the reason on the last line.
  void cliContinuousSweepEnds() {
    QFETCH(QString, rack);
    QFETCH(bool, pull);
    SimRackServer server;
    SimRackConfig config;
    config.rack = *parseSimRack(rack);
    server.setConfig(config);
    QVERIFY(server.start());

    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(RFDESK_CLI_PATH), {QStringLiteral("--port"), server.portPath(), QStringLiteral("sweep"),
                                                QStringLiteral("01"), QStringLiteral("--continuous"),
                                                QStringLiteral("--seconds"), QStringLiteral("60")});
    qint64 from = 0;
    if (pull) {
      // Well into the sweep: identity, band and settings take a dozen frames.
      QTRY_VERIFY_WITH_TIMEOUT(server.stats().frames > 80, 30000);
      from = clock.elapsed();
      server.unplug();
    }
    QVERIFY(cli.waitForFinished(40000));
    const qint64 took = clock.elapsed() - from;
    QCOMPARE(cli.exitCode(), 1);
    const QString last = QString::fromUtf8(cli.readAllStandardError()).trimmed().section(u'\n', -1);
    if (pull) {
      // The sweep itself ends within a second; the rest is the program winding down.
      QVERIFY2(took < 2000, qPrintable(QStringLiteral("ended %1 ms after the pull").arg(took)));
      QCOMPARE(last, QStringLiteral("rfdesk-cli: the serial link failed (%1)").arg(server.portPath()));
    } else {
      QVERIFY2(took < 15000, qPrintable(QStringLiteral("took %1 ms").arg(took)));
      QCOMPARE(last, QStringLiteral("rfdesk-cli: no frequency of 400.000-460.000 MHz could be measured"));
    }
  }
};

QTEST_GUILESS_MAIN(TstSpectrumE2e)
#include "tst_spectrum_e2e.moc"
