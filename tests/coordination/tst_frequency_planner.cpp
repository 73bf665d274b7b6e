// The planner's sets against the compatibility check over random bands and fixed carriers, its count against an
// exhaustive search on small windows, and the exclusions it is given.

#include "coordination/compatibility_engine.h"
#include "coordination/frequency_planner.h"
#include "coordination/plan_exclusions.h"
#include "coordination/plan_targets.h"

#include <QtTest>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace {
QList<Carrier> carriersOf(const QList<int>& fixed, const QList<int>& planned) {
  QList<Carrier> list;
  for (int f : fixed) list << Carrier{f, true};
  for (int f : planned) list << Carrier{f, false};
  return list;
}

bool inAny(const QList<KHzRange>& ranges, int kHz) {
  return std::any_of(ranges.cbegin(), ranges.cend(), [kHz](const KHzRange& r) { return r.contains(kHz); });
}

// The grid cells a new carrier may take: in a range, outside every exclusion.
QList<int> openCells(const PlanRequest& request) {
  QList<int> cells;
  int lo = INT_MAX, hi = INT_MIN;
  for (const KHzRange& r : request.ranges) {
    lo = std::min(lo, r.lo);
    hi = std::max(hi, r.hi);
  }
  for (int f = (lo + 24) / 25 * 25; f <= hi; f += 25)
    if (inAny(request.ranges, f) && !inAny(request.exclusions, f)) cells << f;
  return cells;
}

// The largest number (up to `cap`) of cells compatible with each other and the fixed carriers, by trying every
// set in ascending order with the plain check.
int exhaustiveCount(const CompatibilityEngine& engine, const QList<int>& cells, const QList<int>& fixed, int cap) {
  int best = 0;
  QList<Carrier> set = carriersOf(fixed, {});
  std::function<void(qsizetype)> grow = [&](qsizetype from) {
    best = std::max(best, int(set.size() - fixed.size()));
    if (best >= cap) return;
    for (qsizetype i = from; i < cells.size() && best < cap; ++i) {
      if (!engine.fits(set, cells[i])) continue;
      set << Carrier{cells[i], false};
      grow(i + 1);
      set.removeLast();
    }
  };
  grow(0);
  return best;
}
}  // namespace

class TstFrequencyPlanner : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Whatever the band, exclusions, fixed carriers and orders: the set is on the grid, where it may be, compatible
  // with itself and the fixed carriers, and no open cell is left that could take one more.
  void setsPassTheCheckAndCannotBeExtended() {
    std::mt19937 rng(2024);
    for (int round = 0; round < 40; ++round) {
      CoordinationProfile profile;
      profile.twoTone3 = rng() % 4 != 0;
      profile.threeTone3 = rng() % 4 != 0;
      profile.twoTone5 = rng() % 4 != 0;
      PlanRequest request;
      // Every third round is wider than the exhaustive search takes and asks for more than fits, so the swap
      // search runs to the time limit.
      const bool wide = round % 3 == 0;
      const int ranges = 1 + int(rng() % 3);
      for (int r = 0; r < ranges; ++r) {
        const int lo = 470000 + int(rng() % 120000) + int(rng() % 25);  // not always on the grid
        request.ranges << KHzRange{lo, lo + (wide ? 20000 + int(rng() % 20000) : 500 + int(rng() % 8000))};
      }
      if (rng() % 2) {
        const KHzRange& r = request.ranges.first();
        const int at = r.lo + int(rng() % uint(r.hi - r.lo + 1));
        request.exclusions << KHzRange{at, at + int(rng() % 1500)};
      }
      const int fixed = int(rng() % 4);
      for (int i = 0; i < fixed; ++i) {
        const KHzRange& r = request.ranges[qsizetype(rng() % request.ranges.size())];
        request.fixedKHz << r.lo + int(rng() % uint(r.hi - r.lo + 1));  // anywhere, off the grid too
      }
      request.count = wide ? 60 : 1 + int(rng() % 14);
      request.timeLimitMs = 40;
      request.seed = round;

      const CompatibilityEngine engine(profile);
      const PlanResult result = FrequencyPlanner(profile).plan(request);
      const QString where = QStringLiteral("round %1").arg(round);
      QVERIFY2(result.frequenciesKHz.size() <= request.count, qPrintable(where));
      QVERIFY2(std::is_sorted(result.frequenciesKHz.cbegin(), result.frequenciesKHz.cend()), qPrintable(where));
      for (int f : result.frequenciesKHz) {
        QVERIFY2(f % 25 == 0 && inAny(request.ranges, f) && !inAny(request.exclusions, f), qPrintable(where));
      }
      const QList<Carrier> all = carriersOf(request.fixedKHz, result.frequenciesKHz);
      for (const Conflict& c : engine.conflicts(all)) {
        // Fixed carriers may clash among themselves; a planned one never takes part.
        bool planned = all[c.victim].fixed == false;
        for (int k = 0; k < c.sourceCount; ++k) planned = planned || !all[c.sources[k]].fixed;
        QVERIFY2(!planned, qPrintable(where + QStringLiteral(": %1 on %2").arg(imdKindName(c.kind)).arg(all[c.victim].kHz)));
      }
      if (result.frequenciesKHz.size() < request.count)
        for (int f : openCells(request)) QVERIFY2(!engine.fits(all, f), qPrintable(where + QString::number(f)));
    }
  }

  // Where the planner says it searched everything, an exhaustive search finds no larger set; it searches small
  // windows to the end.
  void smallWindowsReachTheOptimum() {
    std::mt19937 rng(99);
    const CompatibilityEngine engine;
    int compared = 0;
    for (int round = 0; round < 12; ++round) {
      PlanRequest request;
      const int lo = 500000 + int(rng() % 40) * 25;
      request.ranges << KHzRange{lo, lo + 1500 + int(rng() % 4) * 250};
      const int fixed = int(rng() % 3);
      for (int i = 0; i < fixed; ++i) request.fixedKHz << lo - 1000 + int(rng() % 4000);
      request.count = 20;
      request.timeLimitMs = 5000;
      const PlanResult result = FrequencyPlanner().plan(request);
      QVERIFY(result.optimal);
      const int best = exhaustiveCount(engine, openCells(request), request.fixedKHz, request.count);
      QCOMPARE(result.frequenciesKHz.size(), best);
      ++compared;
    }
    QCOMPARE(compared, 12);
  }

  void plansCarrierSpacingExactly() {
    CoordinationProfile spacingOnly;
    spacingOnly.twoTone3 = spacingOnly.threeTone3 = spacingOnly.twoTone5 = false;
    PlanRequest request;
    request.ranges << KHzRange{500000, 501125};
    request.count = 5;
    // 375 kHz apart at the least (350 counts as too close).
    PlanResult result = FrequencyPlanner(spacingOnly).plan(request);
    QCOMPARE(result.frequenciesKHz, (QList<int>{500000, 500375, 500750, 501125}));
    QVERIFY(result.optimal);

    // With the products on, evenly spaced carriers hit each other (2 x 500.375 - 500.000 = 500.750): three fit.
    result = FrequencyPlanner().plan(request);
    QCOMPARE(result.frequenciesKHz.size(), 3);
    QVERIFY(result.optimal);
    QVERIFY(CompatibilityEngine().isCompatible(carriersOf({}, result.frequenciesKHz)));

    request.count = 2;
    request.timeLimitMs = 0;
    QCOMPARE(FrequencyPlanner(spacingOnly).plan(request).frequenciesKHz.size(), 2);
  }

  void requestsWithNothingToPlan_data() {
    QTest::addColumn<QList<KHzRange>>("ranges");
    QTest::addColumn<QList<KHzRange>>("exclusions");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("tooLarge");
    QTest::newRow("no count") << QList<KHzRange>{{500000, 510000}} << QList<KHzRange>{} << 0 << false;
    QTest::newRow("no range") << QList<KHzRange>{} << QList<KHzRange>{} << 3 << false;
    QTest::newRow("reversed range") << QList<KHzRange>{{510000, 500000}} << QList<KHzRange>{} << 3 << false;
    QTest::newRow("between two grid cells") << QList<KHzRange>{{500001, 500024}} << QList<KHzRange>{} << 3 << false;
    QTest::newRow("all excluded") << QList<KHzRange>{{500000, 510000}} << QList<KHzRange>{{499000, 511000}} << 3
                                  << false;
    QTest::newRow("beyond any band") << QList<KHzRange>{{1000, 900000000}} << QList<KHzRange>{} << 3 << true;
  }
  void requestsWithNothingToPlan() {
    QFETCH(QList<KHzRange>, ranges);
    QFETCH(QList<KHzRange>, exclusions);
    QFETCH(int, count);
    QFETCH(bool, tooLarge);
    PlanRequest request;
    request.ranges = ranges;
    request.exclusions = exclusions;
    request.count = count;
    const PlanResult result = FrequencyPlanner().plan(request);
    QVERIFY(result.frequenciesKHz.isEmpty());
    QCOMPARE(result.tooLarge, tooLarge);
  }

  void sameSeedSameSet() {
    PlanRequest request;
    request.ranges << KHzRange{470000, 520000};
    request.fixedKHz << 480000 << 495150;
    request.count = 40;
    request.timeLimitMs = 0;  // greedy only: a time limit would make the set depend on the machine
    const QList<int> first = FrequencyPlanner().plan(request).frequenciesKHz;
    QCOMPARE(FrequencyPlanner().plan(request).frequenciesKHz, first);
    QVERIFY(!first.isEmpty());
  }

  void busyStretchesOfASweep_data() {
    QTest::addColumn<QList<int>>("kHz");
    QTest::addColumn<QList<double>>("levels");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<QList<KHzRange>>("busy");
    QTest::newRow("25 kHz steps, one busy point")
        << QList<int>{500000, 500025, 500050} << QList<double>{-90, -60, -90} << -80.0
        << QList<KHzRange>{{500013, 500038}};
    QTest::newRow("adjacent busy points merge")
        << QList<int>{500000, 500025, 500050, 500075} << QList<double>{-90, -60, -70, -90} << -80.0
        << QList<KHzRange>{{500013, 500063}};
    QTest::newRow("at the threshold is not above it")
        << QList<int>{500000, 500100} << QList<double>{-80, -79.9} << -80.0 << QList<KHzRange>{{500050, 500100}};
    QTest::newRow("unsorted, coarse steps, busy first point")
        << QList<int>{500250, 500000, 500125} << QList<double>{-95, -40, -95} << -80.0
        << QList<KHzRange>{{500000, 500063}};
  }
  void busyStretchesOfASweep() {
    QFETCH(QList<int>, kHz);
    QFETCH(QList<double>, levels);
    QFETCH(double, threshold);
    QFETCH(QList<KHzRange>, busy);
    QList<SweepPoint> points;
    for (qsizetype i = 0; i < kHz.size(); ++i) points << SweepPoint{kHz[i], levels[i]};
    QCOMPARE(PlanExclusions::busyInSweep(points, threshold), busy);
  }

  // The stop flag (a signal handler sets it) ends a long search at once with the best set so far.
  void stopFlagEndsTheSearchWithTheBestSoFar() {
    PlanRequest request;
    request.ranges << KHzRange{470000, 490000};
    request.count = 200;  // more than fit: only the time limit would end it
    request.timeLimitMs = 30000;
    std::atomic<bool> stop{false};
    request.stop = &stop;
    std::thread signaller([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop.store(true);
    });
    QElapsedTimer clock;
    clock.start();
    const PlanResult result = FrequencyPlanner().plan(request);
    signaller.join();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(result.cutShort);
    QVERIFY(!result.optimal);
    QVERIFY(result.frequenciesKHz.size() >= result.greedyCount && result.greedyCount > 0);
    QList<Carrier> carriers;
    for (int f : result.frequenciesKHz) carriers << Carrier{f, false};
    QVERIFY(CompatibilityEngine().isCompatible(carriers));

    // A search that reaches its count is not cut short.
    stop.store(false);
    request.count = 3;
    QVERIFY(!FrequencyPlanner().plan(request).cutShort);
  }

  // Where a sweep file measured: runs of points at its step; gaps and what lies outside are not measured.
  void measuredStretchesOfASweep_data() {
    QTest::addColumn<QList<int>>("kHz");
    QTest::addColumn<QList<KHzRange>>("measured");
    QTest::newRow("whole") << QList<int>{500000, 500025, 500050} << QList<KHzRange>{{500000, 500050}};
    QTest::newRow("a hole") << QList<int>{500000, 500025, 500050, 500150, 500175}
                            << QList<KHzRange>{{500000, 500050}, {500150, 500175}};
    QTest::newRow("coarse, shorter top edge, unsorted")
        << QList<int>{500250, 500000, 500125, 500300} << QList<KHzRange>{{500000, 500300}};
    QTest::newRow("one point") << QList<int>{500000} << QList<KHzRange>{{500000, 500000}};
    QTest::newRow("none") << QList<int>{} << QList<KHzRange>{};
  }
  void measuredStretchesOfASweep() {
    QFETCH(QList<int>, kHz);
    QFETCH(QList<KHzRange>, measured);
    QList<SweepPoint> points;
    for (int f : kHz) points << SweepPoint{f, -90};
    QCOMPARE(PlanExclusions::measuredInSweep(points), measured);
  }

  void clipKeepsTheMeasuredPartsAndNamesTheRest() {
    QList<KHzRange> outside;
    const QList<KHzRange> inside =
        PlanExclusions::clip({{470000, 482000}, {490000, 491000}}, {{470000, 472000}, {476010, 480000}}, &outside);
    QCOMPARE(inside, (QList<KHzRange>{{470000, 472000}, {476010, 480000}}));
    // Cut to the grid cells the planner could have used.
    QCOMPARE(outside, (QList<KHzRange>{{472025, 476000}, {480025, 482000}, {490000, 491000}}));
  }

  void tvChannelsAsRanges() {
    const TvChannelTable table({{14, 470, 476}, {15, 476, 482}, {16, 482, 488}});
    QCOMPARE(PlanExclusions::tvChannels(table, {15, 99}), (QList<KHzRange>{{476000, 481999}}));
    // 14: two of three points busy (a TV plateau); 15: one carrier in four points; 16: not swept.
    const QList<SweepPoint> points = {{470000, -50}, {472000, -52}, {475999, -90},
                                      {476000, -90}, {478000, -40}, {480000, -90}, {481999, -90}};
    QCOMPARE(PlanExclusions::tvChannelsOnAir(table, points, -80.0), QList<int>{14});
  }

  void planTargetsSkipFixedChannelsAndKeepTheRest() {
    const QList<RackChannel> rack = {
        {QStringLiteral("01"), 470000, {470000, 542000}},
        {QStringLiteral("02"), 480010, {470000, 542000}},  // within half a step of the fixed 480.000
        {QStringLiteral("03"), 490000, {480000, 560000}},
        {QStringLiteral("04"), 500000, {470000, 542000}},
        {QStringLiteral("05"), 510000, {470000, 542000}},
    };
    PlanTargets t = PlanTargets::choose(rack, {480000}, 3);
    QCOMPARE(t.retune, (QList<int>{0, 2, 3}));
    QCOMPARE(t.keep, (QList<int>{1, 4}));
    QCOMPARE(t.keptKHz(rack), (QList<int>{480010, 510000}));
    QVERIFY(t.band && *t.band == (KHzRange{480000, 542000}));

    t = PlanTargets::choose(rack, {470000, 480000, 490000, 500000}, 3);
    QCOMPARE(t.retune, QList<int>{4});  // fewer than asked: the caller refuses

    const QList<RackChannel> apart = {{QStringLiteral("01"), 470000, {470000, 542000}},
                                      {QStringLiteral("02"), 610000, {606000, 670000}}};
    QVERIFY(!PlanTargets::choose(apart, {}, 2).band);
  }
};

QTEST_GUILESS_MAIN(TstFrequencyPlanner)
#include "tst_frequency_planner.moc"
