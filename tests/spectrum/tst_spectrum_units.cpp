// The pure parts of the spectrum tab: the 25 kHz grid and its staircase fill, peaks and their walking order, the
// free-channel rule against the squelch threshold, and the RF monitor's pruning window.

#include "../first_line.h"
#include "providers/free_channel_analysis.h"
#include "providers/free_channel_upload_plan.h"
#include "providers/rf_monitor_series.h"
#include "providers/spectrum_grid.h"

#include <QtTest>

namespace {
QList<SpectrumSpot> spotsWithLevels(const QList<double>& levels) {
  QList<SpectrumSpot> spots = SpectrumGrid::createSpotList(470.0, 470.0 + (levels.size() - 1) * 0.025);
  for (qsizetype i = 0; i < levels.size(); ++i) spots[i].level = levels[i];
  return spots;
}
constexpr double U = SpectrumGrid::kUnmeasured;

// A report of synq8s on 470-510 MHz whose group holds 16 channels.
AnalysisReport synq8Report() {
  AnalysisReport r;
  r.address = 1;
  r.group = 1;
  r.channelCount = 16;
  r.model = OrvikModel::synq8;
  r.startFrequency = 470.0;
  r.endFrequency = 510.0;
  return r;
}
RackReceiver receiver(int address, double frequency, OrvikModel model = OrvikModel::synq8, double start = 470.0,
                      double end = 510.0, int count = 16) {
  return RackReceiver{ChannelId::onFirstLine(address), model, start, end, count, frequency};
}
}  // namespace

class TstSpectrumUnits : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void gridCoversBandInclusive_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("spots");
    QTest::addColumn<double>("last");
    QTest::newRow("two MHz") << 470.0 << 472.0 << 81 << 472.0;
    QTest::newRow("synq8 band") << 470.0 << 542.0 << 2881 << 542.0;
    QTest::newRow("float noise in the edges") << 606.0000001 << 606.0999999 << 5 << 606.1;
    QTest::newRow("one spot") << 500.0 << 500.0 << 1 << 500.0;
    QTest::newRow("band not read") << 0.0 << 0.0 << 1 << 0.0;
    QTest::newRow("reversed band") << 472.0 << 470.0 << 0 << 0.0;
  }
  void gridCoversBandInclusive() {
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, spots);
    QFETCH(double, last);
    const QList<SpectrumSpot> list = SpectrumGrid::createSpotList(start, end);
    QCOMPARE(list.size(), spots);
    if (spots == 0) return;
    QCOMPARE(list.last().frequency, last);
    for (const SpectrumSpot& s : list) QCOMPARE(s.level, U);
    if (spots > 1) QCOMPARE(SpectrumGrid::toKHz(list[1].frequency) - SpectrumGrid::toKHz(list[0].frequency), 25);
  }

  void updateWritesByIndexWithStaircase_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("filled");
    QTest::newRow("25 kHz: one spot") << 25 << 470.05 << 2 << QList<int>{2};
    QTest::newRow("100 kHz: four spots") << 100 << 470.1 << 4 << QList<int>{4, 5, 6, 7};
    QTest::newRow("125 kHz: five spots") << 125 << 470.125 << 5 << QList<int>{5, 6, 7, 8, 9};
    QTest::newRow("100 kHz at the top: what remains") << 100 << 471.95 << 78 << QList<int>{78, 79, 80};
    QTest::newRow("top edge") << 100 << 472.0 << 80 << QList<int>{80};
    QTest::newRow("between grid lines: truncated") << 25 << 470.049 << 1 << QList<int>{1};
    QTest::newRow("just below the band") << 25 << 469.99 << -1 << QList<int>{};
    QTest::newRow("above the band") << 25 << 472.025 << -1 << QList<int>{};
  }
  void updateWritesByIndexWithStaircase() {
    QFETCH(int, step);
    QFETCH(double, frequency);
    QFETCH(int, index);
    QFETCH(QList<int>, filled);
    QList<SpectrumSpot> spots = SpectrumGrid::createSpotList(470.0, 472.0);
    const QList<SpectrumSpot> before = spots;
    QCOMPARE(SpectrumGrid::updateFrequencyStrength(spots, 470.0, step, frequency, 12.5), index);
    for (qsizetype i = 0; i < spots.size(); ++i) {
      QCOMPARE(spots[i].level, filled.contains(int(i)) ? 12.5 : U);
      // The grid keeps its frequencies whatever was measured.
      QCOMPARE(spots[i].frequency, before[i].frequency);
    }
  }

  // What a sweep left without a level, as the tab and rfdesk-cli name it: stretches of spots, and the steps of
  // the run that landed on one.
  void gapsNameWhatWasNotMeasured_data() {
    QTest::addColumn<QList<double>>("levels");  // 470.000, 470.025, ...
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("missingSteps");
    QTest::addColumn<QString>("text");
    QTest::newRow("all measured") << QList<double>{5, 6, 7, 8} << 25 << 0 << QString();
    QTest::newRow("a tail") << QList<double>{5, 6, U, U} << 25 << 2
                            << QStringLiteral("not measured: 470.050\u2013470.075 MHz");
    QTest::newRow("one spot, then a stretch") << QList<double>{U, 6, 7, U, U, 9} << 25 << 3
                                              << QStringLiteral("not measured: 470.000, 470.075\u2013470.100 MHz");
    // 50 kHz steps land on spots 0, 2, 4 and the top edge 5; the missing step at 2 leaves spots 2 and 3 bare.
    QTest::newRow("coarse step") << QList<double>{5, 5, U, U, 7, 8} << 50 << 1
                                 << QStringLiteral("not measured: 470.050\u2013470.075 MHz");
    QTest::newRow("more stretches than named")
        << QList<double>{U, 1, U, 1, U, 1, U, 1, U, 1, U, 1} << 25 << 6
        << QStringLiteral("not measured: 470.000, 470.050, 470.100, 470.150 MHz and 2 more stretches");
  }
  void gapsNameWhatWasNotMeasured() {
    QFETCH(QList<double>, levels);
    QFETCH(int, step);
    QFETCH(int, missingSteps);
    QFETCH(QString, text);
    const QList<SpectrumSpot> spots = spotsWithLevels(levels);
    QCOMPARE(SpectrumGrid::missingSteps(spots, step), missingSteps);
    QCOMPARE(SpectrumGrid::gapText(SpectrumGrid::gaps(spots)), text);
  }

  void sweepStepsCountTheTopEdgeOnce() {
    QCOMPARE(SpectrumGrid::sweepSteps(SpectrumGrid::createSpotList(470.0, 472.0), 25), 81);
    QCOMPARE(SpectrumGrid::sweepSteps(SpectrumGrid::createSpotList(470.0, 472.0), 125), 17);   // lands on 472.000
    QCOMPARE(SpectrumGrid::sweepSteps(SpectrumGrid::createSpotList(470.0, 472.0), 100), 21);   // lands on it too
    QCOMPARE(SpectrumGrid::sweepSteps(SpectrumGrid::createSpotList(470.0, 472.05), 100), 22);  // plus the edge
  }

  void findIndexRoundsToWholeKHz() {
    const QList<SpectrumSpot> spots = SpectrumGrid::createSpotList(470.0, 472.0);
    QCOMPARE(SpectrumGrid::findIndexWithFrequency(spots, 470.0 + 3 * 0.025), 3);  // float sum, not exact
    QCOMPARE(SpectrumGrid::findIndexWithFrequency(spots, 471.0004), 40);
    QCOMPARE(SpectrumGrid::findIndexWithFrequency(spots, 470.010), -1);
    QCOMPARE(SpectrumGrid::findIndexWithFrequency(spots, 480.0), -1);
  }

  void peaks_data() {
    QTest::addColumn<QList<double>>("levels");
    QTest::addColumn<QList<int>>("peaks");
    QTest::newRow("single spike") << QList<double>{5, 5, 5, 20, 5, 5, 5} << QList<int>{3};
    QTest::newRow("plateau: its first spot") << QList<double>{5, 5, 20, 20, 20, 5} << QList<int>{2};
    QTest::newRow("edges count") << QList<double>{9, 5, 5, 5, 7} << QList<int>{4, 0};
    QTest::newRow("unmeasured never") << QList<double>{U, U, U, U} << QList<int>{};
    QTest::newRow("rise out of unmeasured below 0") << QList<double>{U, -3, U, 4, U} << QList<int>{3};
    QTest::newRow("ascending, highest last") << QList<double>{1, 30, 1, 10, 1, 20, 1} << QList<int>{3, 5, 1};
    QTest::newRow("equal peaks in spot order") << QList<double>{1, 8, 1, 8, 1} << QList<int>{1, 3};
    QTest::newRow("rising staircase: only its top") << QList<double>{1, 1, 2, 2, 3, 3, 1, 1} << QList<int>{4};
    QTest::newRow("plateau up to the last spot") << QList<double>{1, 2, 5, 5, 5} << QList<int>{2};
    QTest::newRow("flat spectrum") << QList<double>{4, 4, 4, 4} << QList<int>{};
  }
  void peaks() {
    QFETCH(QList<double>, levels);
    QFETCH(QList<int>, peaks);
    const std::optional<QList<int>> found = SpectrumGrid::peakIndexes(spotsWithLevels(levels));
    QVERIFY(found);
    QCOMPARE(*found, peaks);
  }

  void peaksOfTwoSpotsOrFewerAreLeftAlone() {
    QVERIFY(!SpectrumGrid::peakIndexes(spotsWithLevels({3, 9})));
    QVERIFY(!SpectrumGrid::peakIndexes({}));
  }

  void nextPeakWalksHighestToLowestAndWraps() {
    // Peaks by ascending level: positions 0 lowest .. 2 highest. From "none selected" the walk starts at the top.
    QList<int> walk;
    int cursor = -1;
    for (int i = 0; i < 4; ++i) walk << (cursor = SpectrumGrid::nextPeakCursor(cursor, 3));
    QCOMPARE(walk, (QList<int>{2, 1, 0, 2}));
    // A cursor left from a longer list comes back to the top.
    QCOMPARE(SpectrumGrid::nextPeakCursor(7, 3), 2);
    QCOMPARE(SpectrumGrid::nextPeakCursor(-1, 0), -1);
  }

  void freeChannelRule_data() {
    QTest::addColumn<int>("sqLevel");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("verdict");
    using V = FreeChannelRule::Verdict;
    QTest::newRow("below the threshold") << 2 << 19.59 << 606.0 << int(V::free);
    QTest::newRow("exactly at 19.6: interfered") << 2 << FreeChannelRule::threshold(2) << 606.0 << int(V::interfered);
    QTest::newRow("above") << 2 << 25.0 << 606.0 << int(V::interfered);
    QTest::newRow("squelch 0: 6 dBuV") << 0 << 5.9 << 606.0 << int(V::free);
    QTest::newRow("failed reading") << 5 << 99999.0 << 606.0 << int(V::failed);
    QTest::newRow("no frequency") << 5 << 10.0 << 0.0 << int(V::failed);
    QTest::newRow("squelch never read, low level") << -1 << -2.5 << 606.0 << int(V::interfered);
    QTest::newRow("squelch never read") << -1 << 3.0 << 606.0 << int(V::interfered);
  }
  void freeChannelRule() {
    QFETCH(int, sqLevel);
    QFETCH(double, level);
    QFETCH(double, frequency);
    QFETCH(int, verdict);
    QCOMPARE(int(FreeChannelRule::classify(level, frequency, FreeChannelRule::threshold(sqLevel), sqLevel)), verdict);
  }

  void thresholdFollowsSquelch() {
    QCOMPARE(FreeChannelRule::threshold(2), 19.6);
    QCOMPARE(FreeChannelRule::threshold(-1), -0.8);
    QCOMPARE(FreeChannelRule::threshold(5), 40.0);
  }

  void countFreeFollowsANewThreshold() {
    AnalysisReport report;
    report.channels = {{1, 500.0, 5.0}, {2, 501.0, 12.0}, {3, 502.0, 19.6}, {4, 503.0, 99999.0}};
    QCOMPARE(FreeChannelRule::countFree(report, 19.6), 2);
    QCOMPARE(FreeChannelRule::countFree(report, 26.4), 3);
    QCOMPARE(FreeChannelRule::countFree(report, 6.0), 1);
    QCOMPARE(analysisStateText(FreeChannelAnalysisState::analyzed),
             QStringLiteral("FreeChannelAnalysisState.analyzed"));
  }

  // Who takes a channel and who stays on air: only a receiver that surely differs stays; one not read yet takes one.
  void uploadPlanSplitsTheRack() {
    const QList<RackReceiver> rack = {
        receiver(1, 480.0),
        receiver(2, 490.0, OrvikModel::synq7),
        receiver(3, 495.0, OrvikModel::synq8, 470.0, 542.0),  // another band
        receiver(4, 500.0, OrvikModel::synq8, 0, 0, -1),      // band and count not read yet
        receiver(5, 505.0, OrvikModel::synq8, 470.0, 510.0, 13),
        receiver(6, 0.0),  // would qualify, but two channels need two receivers
        receiver(7, 507.0),
    };
    const QList<AnalyzedChannelInfo> chosen = {{1, 471.0, 5.0}, {2, 474.0, 5.0}};
    CoordinationProfile measuredOnly;  // the split alone, whatever the products
    measuredOnly.checkFreeChannels = false;
    const FreeChannelUploadPlan plan = FreeChannelUploadPlan::make(synq8Report(), chosen, rack, measuredOnly);
    QCOMPARE(plan.takers, onA({1, 4}));
    QCOMPARE(plan.keeping, onA({2, 3, 5, 6, 7}));                          // in found order; nothing is written to them
    QCOMPARE(plan.keptKHz, (QList<int>{490000, 495000, 505000, 507000}));  // 06's frequency is unknown
  }

  void uploadPlanRefusesAChannelOnAProductOfTheCarriersLeftOnAir_data() {
    QTest::addColumn<bool>("check");
    QTest::addColumn<QList<int>>("handOut");
    QTest::addColumn<QList<bool>>("imd");
    QTest::newRow("check on") << true << QList<int>{1, 2} << QList<bool>{true, false, false};
    QTest::newRow("check off: as measured") << false << QList<int>{0, 1, 2} << QList<bool>{false, false, false};
  }
  void uploadPlanRefusesAChannelOnAProductOfTheCarriersLeftOnAir() {
    QFETCH(bool, check);
    QFETCH(QList<int>, handOut);
    QFETCH(QList<bool>, imd);
    // 490 and 491 MHz stay (another family): their 2T3 falls on 489 and 492.
    const QList<RackReceiver> rack = {receiver(1, 480.0), receiver(2, 490.0, OrvikModel::synq7),
                                      receiver(3, 491.0, OrvikModel::synq7), receiver(4, 500.0), receiver(5, 502.5)};
    const QList<AnalyzedChannelInfo> chosen = {{1, 489.0, 5.0}, {2, 484.0, 5.0}, {3, 474.0, 5.0}};
    CoordinationProfile profile;
    profile.checkFreeChannels = check;
    const FreeChannelUploadPlan plan = FreeChannelUploadPlan::make(synq8Report(), chosen, rack, profile);
    QCOMPARE(plan.screening.handOut, handOut);
    // Two fit: the third qualifying receiver (05) then keeps its tuning and stays on air.
    QCOMPARE(plan.takers, check ? onA({1, 4}) : onA({1, 4, 5}));
    QCOMPARE(plan.screening.imd, imd);
    QCOMPARE(plan.reason(0), check ? QStringLiteral("IMD: 2T3 of 02 and 03") : QString());
    QCOMPARE(plan.reason(1), QString());
    QCOMPARE(plan.takerOf(1), onA(check ? 1 : 4));
  }

  void uploadPlanGivesChannelsToTheMeasuringLineOnly() {
    // B's receivers are of the same family and band, but the report measured at line A's antennas: they keep their
    // tuning, and their carriers are on the air the free channels must live with.
    RackReceiver b1 = receiver(1, 490.0), b2 = receiver(2, 0.0);
    b1.id = ChannelId(1, 1);
    b2.id = ChannelId(1, 2);
    const QList<RackReceiver> rack = {receiver(1, 480.0), b1, b2, receiver(4, 500.0)};
    const QList<AnalyzedChannelInfo> chosen = {{1, 471.0, 5.0}, {2, 474.0, 5.0}, {3, 477.0, 5.0}};
    CoordinationProfile measuredOnly;
    measuredOnly.checkFreeChannels = false;
    const FreeChannelUploadPlan plan = FreeChannelUploadPlan::make(synq8Report(), chosen, rack, measuredOnly);
    QCOMPARE(plan.takers, onA({1, 4}));
    QCOMPARE(plan.keeping, (QList<ChannelId>{ChannelId(1, 1), ChannelId(1, 2)}));
    QCOMPARE(plan.keptKHz, QList<int>{490000});  // B:02's frequency is unknown
    QCOMPARE(plan.reason(2), QStringLiteral("no receiver left"));
  }

  void carriersOnAirFollowTheReport() {
    const QList<RackReceiver> rack = {receiver(1, 480.0), receiver(2, 490.0, OrvikModel::synq7),
                                      receiver(3, 0.0, OrvikModel::synq7), receiver(4, 500.0)};
    // Without a report every receiver but the measuring one is on air (03's frequency is unknown).
    QCOMPARE(FreeChannelUploadPlan::carriersOnAirKHz(nullptr, 19.6, onA(1), rack, {}), (QList<int>{490000, 500000}));
    // With one, the receivers that would take its free channels leave: one free channel goes to 01, 03 and 04 stay.
    AnalysisReport report = synq8Report();
    report.channels = {{1, 471.0, 5.0}, {2, 474.0, 30.0}, {3, 477.0, FreeChannelRule::kFailedLevel}};
    QCOMPARE(FreeChannelUploadPlan::carriersOnAirKHz(&report, 19.6, onA(1), rack, {}), (QList<int>{490000, 500000}));
    report.channels[1].strength = 5.0;  // two free: 01 and 04 take them
    QCOMPARE(FreeChannelUploadPlan::carriersOnAirKHz(&report, 19.6, onA(1), rack, {}), (QList<int>{490000}));
  }

  void monitorLinesHoldThirtyToSixtySeconds() {
    RfMonitorSeries series;
    const double t0 = 1'700'000'000.0;
    series.start(t0);
    QList<double> prunedAt;
    for (int i = 1; i <= 450; ++i) {  // 45 s at 10 readings a second
      const double t = t0 + i * 0.1;
      if (series.add(t, 10, 20, true)) prunedAt << t - t0;
      const double span = series.spotsA.last().x() - series.spotsA.first().x();
      QVERIFY2(span < 60.0, qPrintable(QString::number(span)));
    }
    QCOMPARE(prunedAt.size(), 1);
    QVERIFY(qAbs(prunedAt[0] - 30.0) < 0.11);
    const double span = series.spotsA.last().x() - series.spotsA.first().x();
    QVERIFY2(span >= 29.9, qPrintable(QString::number(span)));  // the newest 30 s stay
    QCOMPARE(series.spotsA.size(), series.spotsB.size());
  }

  void monitorSingleLineTakesTheHigherAndClampsBelowZero() {
    RfMonitorSeries series;
    series.start(0);
    series.add(1.0, 12.0, 17.0, false);
    series.add(1.1, -4.0, -2.0, false);
    QCOMPARE(series.spotsB.size(), 0);
    QCOMPARE(series.spotsA, (QList<QPointF>{{1.0, 17.0}, {1.1, 0.0}}));
  }
};

QTEST_GUILESS_MAIN(TstSpectrumUnits)
#include "tst_spectrum_units.moc"
