// The compatibility check against hand-computed products, the incremental forbidden-cell counts against the
// check, the free-channel screening of an upload, and the profile in the settings store.

#include "coordination/compatibility_engine.h"
#include "coordination/forbidden_cells.h"
#include "coordination/free_channel_screen.h"
#include "utils/vy_shared_preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <bit>
#include <random>

namespace {
QList<Carrier> carriersOf(const QList<int>& kHz) {
  QList<Carrier> list;
  for (int f : kHz) list << Carrier{f, false};
  return list;
}

// "2T3 502000 502000 501000,500000": kind, victim, product, sources in the formula's order (all kHz).
QString describe(const Conflict& c, const QList<Carrier>& carriers) {
  QStringList sources;
  for (int k = 0; k < c.sourceCount; ++k) sources << QString::number(carriers[c.sources[k]].kHz);
  const QString victim = c.victim >= 0 && c.victim < carriers.size() ? QString::number(carriers[c.victim].kHz)
                                                                      : QStringLiteral("new");
  return QStringLiteral("%1 %2 %3 %4").arg(imdKindName(c.kind), victim).arg(c.productKHz).arg(sources.join(u','));
}

QStringList describeAll(const QList<Conflict>& conflicts, const QList<Carrier>& carriers) {
  QStringList texts;
  for (const Conflict& c : conflicts) texts << describe(c, carriers);
  texts.sort();
  return texts;
}

CoordinationProfile withOrders(bool twoTone3, bool threeTone3, bool twoTone5) {
  CoordinationProfile p;
  p.twoTone3 = twoTone3;
  p.threeTone3 = threeTone3;
  p.twoTone5 = twoTone5;
  return p;
}
}  // namespace

Q_DECLARE_METATYPE(CoordinationProfile)

class TstCompatibilityEngine : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void conflictsOfHandComputedSets_data() {
    QTest::addColumn<QList<int>>("kHz");
    QTest::addColumn<CoordinationProfile>("profile");
    QTest::addColumn<QStringList>("expected");
    const CoordinationProfile all;
    QTest::newRow("two carriers exactly at the carrier guard") << QList<int>{500000, 500350} << all
                                                               << QStringList{"CC 500350 500000 500000"};
    QTest::newRow("two carriers one step beyond it") << QList<int>{500000, 500375} << all << QStringList{};
    QTest::newRow("three evenly spaced: 2T3 both ways")
        << QList<int>{500000, 501000, 502000} << all
        << QStringList{"2T3 500000 500000 501000,502000", "2T3 502000 502000 501000,500000"};
    QTest::newRow("2T3 exactly at its guard") << QList<int>{500000, 501000, 502100} << all
                                              << QStringList{"2T3 500000 499900 501000,502100",
                                                             "2T3 502100 502000 501000,500000"};
    QTest::newRow("2T3 one kHz beyond its guard") << QList<int>{500000, 501000, 502101} << all << QStringList{};
    QTest::newRow("2T3 switched off") << QList<int>{500000, 501000, 502000} << withOrders(false, true, true)
                                      << QStringList{};
    QTest::newRow("2T5 only") << QList<int>{500000, 502000, 506000} << all
                              << QStringList{"2T5 506000 506000 502000,500000"};
    QTest::newRow("2T5 switched off") << QList<int>{500000, 502000, 506000} << withOrders(true, true, false)
                                      << QStringList{};
    // Given out of order: the indexes still name the caller's carriers.
    const QStringList four = {
        "2T3 500000 499960 501000,502040",       "2T3 501000 501080 502040,503000",
        "2T3 502040 502000 501000,500000",       "2T3 503000 503080 502040,501000",
        "2T5 503000 503000 501000,500000",       "3T3 500000 500040 501000,502040,503000",
        "3T3 501000 500960 500000,503000,502040", "3T3 502040 502000 500000,503000,501000",
        "3T3 503000 503040 501000,502040,500000"};
    QTest::newRow("four carriers, every order") << QList<int>{503000, 500000, 502040, 501000} << all << four;
    QStringList threeOnly;
    for (const QString& c : four)
      if (c.startsWith(QLatin1String("3T3"))) threeOnly << c;
    QTest::newRow("four carriers, 3T3 alone") << QList<int>{503000, 500000, 502040, 501000}
                                              << withOrders(false, true, false) << threeOnly;
    // Two transmitters on one frequency: each is 40 kHz from the third, and their own "2a - b" is no product.
    QTest::newRow("coincident carriers") << QList<int>{500000, 500000, 500040} << all
                                         << QStringList{"2T3 500000 499960 500000,500040",
                                                        "2T3 500000 499960 500000,500040",
                                                        "2T3 500000 500080 500040,500000",
                                                        "2T3 500000 500080 500040,500000",
                                                        "CC 500000 500000 500000",
                                                        "CC 500040 500000 500000",
                                                        "CC 500040 500000 500000"};
    CoordinationProfile wide;
    wide.threeTone3GuardKHz = 80;
    QTest::newRow("a wider 3T3 guard reaches further")
        << QList<int>{500000, 501000, 503000, 502075} << withOrders(false, true, false) << QStringList{};
    QTest::newRow("  ... with the wider guard")
        << QList<int>{500000, 501000, 503000, 502075}
        << [] {
             CoordinationProfile p = withOrders(false, true, false);
             p.threeTone3GuardKHz = 80;
             return p;
           }()
        << QStringList{"3T3 500000 500075 501000,502075,503000", "3T3 501000 500925 500000,503000,502075",
                       "3T3 502075 502000 500000,503000,501000", "3T3 503000 503075 501000,502075,500000"};
  }
  void conflictsOfHandComputedSets() {
    QFETCH(QList<int>, kHz);
    QFETCH(CoordinationProfile, profile);
    QFETCH(QStringList, expected);
    const CompatibilityEngine engine(profile);
    const QList<Carrier> carriers = carriersOf(kHz);
    const QList<Conflict> found = engine.conflicts(carriers);
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(describeAll(found, carriers), sortedExpected);
    QCOMPARE(engine.isCompatible(carriers), expected.isEmpty());
    for (const Conflict& c : found) {
      // No carrier is the victim of a product it makes.
      for (int k = 0; k < c.sourceCount; ++k) QVERIFY(c.sources[k] != c.victim);
    }
  }

  // A carrier added to a set fits exactly when the full check finds no conflict naming it.
  void fitsAgreesWithTheFullCheck_data() {
    QTest::addColumn<CoordinationProfile>("profile");
    QTest::newRow("default") << CoordinationProfile{};
    QTest::newRow("3T3 only") << withOrders(false, true, false);
    CoordinationProfile wide;
    wide.carrierGuardKHz = 100;
    wide.twoTone3GuardKHz = 300;
    wide.twoTone5GuardKHz = 175;
    QTest::newRow("wide product guards") << wide;
  }
  void fitsAgreesWithTheFullCheck() {
    QFETCH(CoordinationProfile, profile);
    const CompatibilityEngine engine(profile);
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
      QList<Carrier> set;
      const int n = 2 + int(rng() % 7);
      for (int i = 0; i < n; ++i) set << Carrier{500000 + int(rng() % 400) * 25 + (i == 0 ? 7 : 0), false};
      for (int x = 499000; x <= 511000; x += 25) {
        QList<Carrier> with = set;
        with << Carrier{x, false};
        bool named = false;
        for (const Conflict& c : engine.conflicts(with)) {
          named = named || c.victim == n;
          for (int k = 0; k < c.sourceCount; ++k) named = named || c.sources[k] == n;
        }
        QVERIFY2(engine.fits(set, x) == !named, qPrintable(QStringLiteral("round %1 at %2").arg(round).arg(x)));
        // A product that reaches x is one the full check reports against x.
        const std::optional<Conflict> hit = engine.productHitting(set, x);
        if (hit) {
          QVERIFY(hit->kind != ImdKind::carrier);
          QVERIFY(std::abs(hit->productKHz - x) <= profile.guardKHz(hit->kind));
        }
      }
    }
  }

  void productLinesByOrderWithinTheBand() {
    const CompatibilityEngine engine;
    const QList<Carrier> carriers = carriersOf({500000, 501000, 503000});
    const QList<ProductLine> lines = engine.productLines(carriers, 495000, 506000);
    QStringList texts;
    for (const ProductLine& l : lines) texts << QStringLiteral("%1 %2 x%3").arg(imdKindName(l.kind)).arg(l.kHz).arg(l.count);
    // 2T3: 2x500-501 and 2x501-503 both give 499; 2T5: 3x500-2x501, 3x501-2x500, 3x501-2x503 (the rest fall
    // outside); 3T3: 500+501-503, 500+503-501, 501+503-500.
    const QStringList expected = {"2T3 497000 x1", "2T3 499000 x2", "2T3 502000 x1", "2T3 505000 x1",
                                  "2T3 506000 x1", "2T5 497000 x1", "2T5 498000 x1", "2T5 503000 x1",
                                  "3T3 498000 x1", "3T3 502000 x1", "3T3 504000 x1"};
    QStringList sortedTexts = texts, sortedExpected = expected;
    sortedTexts.sort();
    sortedExpected.sort();
    QCOMPARE(sortedTexts, sortedExpected);
    for (qsizetype i = 1; i < lines.size(); ++i) QVERIFY(lines[i - 1].kHz <= lines[i].kHz);
  }

  // After any sequence of placements and removals a cell is free exactly when a carrier there would fit.
  void forbiddenCellsFollowTheCheck_data() { fitsAgreesWithTheFullCheck_data(); }
  void forbiddenCellsFollowTheCheck() {
    QFETCH(CoordinationProfile, profile);
    const CompatibilityEngine engine(profile);
    std::mt19937 rng(11);
    ForbiddenCells cells(profile, 500000, 321);  // 500.000 .. 508.000
    QList<int> placed;
    for (int step = 0; step < 40; ++step) {
      if (!placed.isEmpty() && rng() % 3 == 0) {
        const int f = placed.takeAt(qsizetype(rng() % placed.size()));
        QVERIFY(cells.remove(f));
      } else {
        // Also off the grid and outside it, as fixed carriers may be.
        const int f = rng() % 5 == 0 ? 498000 + int(rng() % 12000) : cells.cellKHz(int(rng() % 321));
        cells.place(f);
        placed << f;
      }
      const QList<Carrier> set = carriersOf(placed);
      for (int k = 0; k < cells.cellCount(); ++k)
        QVERIFY2(cells.isFree(k) == engine.fits(set, cells.cellKHz(k)),
                 qPrintable(QStringLiteral("step %1 cell %2 (%3 kHz), %4 reasons")
                                .arg(step)
                                .arg(k)
                                .arg(cells.cellKHz(k))
                                .arg(cells.reasons(k))));
    }
    while (!placed.isEmpty()) QVERIFY(cells.remove(placed.takeLast()));
    for (int k = 0; k < cells.cellCount(); ++k) QCOMPARE(cells.reasons(k), 0);
    QVERIFY(!cells.remove(500000));
  }

  void screeningRefusesProductHitsAndKeepsTheUploadCompatible() {
    const FreeChannelScreen screen;
    // Kept on air: 500 (05) and 501 MHz (06), whose 2T3 products are 499 and 502. Receivers 01 on 540 and 02 on 520
    // take the channels in that order and leave their frequencies.
    const QList<OnAirCarrier> kept = {{500000, "05"}, {501000, "06"}};
    const QList<OnAirCarrier> receivers = {{540000, "01"}, {520000, "02"}};
    const QList<FreeChannelCandidate> candidates = {
        {1, 1, 502000},  // on the 2T3 of the kept carriers
        {1, 2, 510000},  // 2 x 510 - 500 lands on 520, which leaves the air when its receiver takes a channel
        {1, 3, 510200},  // too close to 510
        {1, 4, 499050},  // 50 kHz from the 2T3 at 499
        {1, 5, 545000},
    };
    const FreeChannelScreening s = screen.screen(candidates, kept, receivers);
    QCOMPARE(s.handOut, (QList<int>{1, 4}));
    QVERIFY(s.largest);
    QCOMPARE(s.imd, (QList<bool>{true, false, true, true, false}));
    const QStringList reasons = {s.reason(0, candidates), s.reason(1, candidates), s.reason(2, candidates),
                                 s.reason(3, candidates), s.reason(4, candidates)};
    QCOMPARE(reasons, (QStringList{"IMD: 2T3 of 06 and 05", "", "too close to 01:02 (200 kHz)",
                                   "IMD: 2T3 of 05 and 06", ""}));
    // Both receivers were re-tuned: only the kept carriers stay besides the channels handed out.
    QCOMPARE(s.carriers.size(), 2);
    QVERIFY(CompatibilityEngine().isCompatible(s.air(candidates)));
  }

  // Fewer channels fit than there are receivers: the receivers left over keep their frequencies, and what is handed
  // out must fit beside them too. A channel that would fit but finds no receiver says so.
  void screeningKeepsLeftOverReceiversOnAir() {
    const FreeChannelScreen screen;
    const QList<OnAirCarrier> receivers = {{520000, "01"}, {530000, "02"}, {560000, "03"}};
    const QList<FreeChannelCandidate> candidates = {
        {2, 1, 580000},
        {2, 2, 600000},  // 2 x 580 - 560 = 600: refused once 03 stays on air
    };
    const FreeChannelScreening s = screen.screen(candidates, {}, receivers);
    QCOMPARE(s.handOut, (QList<int>{0}));
    QCOMPARE(s.carrierNames, (QStringList{"02", "03"}));
    QCOMPARE(s.reason(1, candidates), QStringLiteral("IMD: 2T3 of 02:01 and 03"));
    QVERIFY(CompatibilityEngine().isCompatible(s.air(candidates)));

    // As many channels as receivers: all of them move, and both channels go out.
    const FreeChannelScreening all = screen.screen(candidates, {}, receivers.mid(0, 2));
    QCOMPARE(all.handOut, (QList<int>{0, 1}));
    QVERIFY(all.carriers.isEmpty());

    // One receiver for two compatible channels: the second has none left.
    const FreeChannelScreening one = screen.screen({{2, 1, 580000}, {2, 5, 590000}}, {}, {{520000, "01"}});
    QCOMPARE(one.handOut, (QList<int>{0}));
    QCOMPARE(one.reason(1, {{2, 1, 580000}, {2, 5, 590000}}), QStringLiteral("no receiver left"));
  }

  // The product orders of a group whose channels are one spacing apart fall on its own channels, and receivers left
  // over stay on air: the hand-out must be the largest of all the sets a brute force finds, whatever the case.
  void screeningHandsOutTheLargestCompatibleSet_data() {
    QTest::addColumn<int>("seed");
    for (int seed = 1; seed <= 12; ++seed) QTest::newRow(qPrintable(QStringLiteral("case %1").arg(seed))) << seed;
  }
  void screeningHandsOutTheLargestCompatibleSet() {
    QFETCH(int, seed);
    std::mt19937 rng{uint32_t(seed)};
    const int spacing = 1000 + int(rng() % 6) * 200;
    QList<FreeChannelCandidate> candidates;
    for (int c = 1; c <= 9; ++c)
      if (rng() % 4 != 0) candidates << FreeChannelCandidate{2, c, 500000 + c * spacing};
    std::shuffle(candidates.begin(), candidates.end(), rng);
    QList<OnAirCarrier> takers, kept;
    for (int r = 0; r < 5; ++r) takers << OnAirCarrier{470000 + int(rng() % 1200) * 25, QString::number(r + 1)};
    for (int r = 0; r < 2; ++r) kept << OnAirCarrier{470000 + int(rng() % 1600) * 25, QString::number(r + 10)};

    const CompatibilityEngine engine;
    const FreeChannelScreening s = FreeChannelScreen().screen(candidates, kept, takers);
    QVERIFY(s.largest);
    // Nothing handed out takes part in a conflict with what is on air afterwards.
    const QList<Carrier> after = s.air(candidates);
    for (const Conflict& c : engine.conflicts(after)) {
      bool involvesHandOut = c.victim >= s.carriers.size();
      for (int k = 0; k < c.sourceCount; ++k) involvesHandOut = involvesHandOut || c.sources[k] >= s.carriers.size();
      QVERIFY2(!involvesHandOut, qPrintable(describe(c, after)));
    }
    // Brute force: every subset, with the first |subset| takers moving and the rest staying.
    const int n = int(candidates.size());
    int largest = 0;
    for (int mask = 1; mask < (1 << n); ++mask) {
      const int size = std::popcount(unsigned(mask));
      if (size > takers.size() || size <= largest) continue;
      QList<Carrier> air;
      for (const OnAirCarrier& c : kept) air << Carrier{c.kHz, true};
      for (qsizetype r = size; r < takers.size(); ++r) air << Carrier{takers[r].kHz, true};
      const qsizetype fixedCount = air.size();
      for (int i = 0; i < n; ++i)
        if (mask & (1 << i)) air << Carrier{candidates[i].kHz, false};
      bool ok = true;
      for (const Conflict& c : engine.conflicts(air)) {
        bool involves = c.victim >= fixedCount;
        for (int k = 0; k < c.sourceCount; ++k) involves = involves || c.sources[k] >= fixedCount;
        if (involves) {
          ok = false;
          break;
        }
      }
      if (ok) largest = size;
    }
    QCOMPARE(int(s.handOut.size()), largest);
    // Every channel left out says why, in words.
    for (int i = 0; i < n; ++i)
      QCOMPARE(s.reason(i, candidates).isEmpty(), s.handOut.contains(i));
  }

  void screeningSwitchedOffHandsOutAsMeasured() {
    CoordinationProfile off;
    off.checkFreeChannels = false;
    const FreeChannelScreen screen(off);
    const QList<FreeChannelCandidate> candidates = {{1, 1, 502000}, {1, 2, 502100}, {1, 3, 530000}};
    const FreeChannelScreening s = screen.screen(candidates, {{500000, "05"}, {501000, "06"}},
                                                 {{520000, "01"}, {521000, "02"}});
    QCOMPARE(s.handOut, (QList<int>{0, 1}));  // one per receiver, in the order given
    QCOMPARE(s.imd, (QList<bool>{false, false, false}));
    QCOMPARE(s.reason(2, candidates), QStringLiteral("no receiver left"));
  }

  void profileKeepsItsSettingsAndRefusesDamage() {
    QTemporaryDir dir;
    qputenv("LOCALAPPDATA", dir.path().toLocal8Bit());
    VySharedPreferences::resetSharedForTesting();
    VySharedPreferences& store = VySharedPreferences::shared();
    QCOMPARE(CoordinationProfile::load(store), CoordinationProfile{});

    CoordinationProfile chosen;
    chosen.carrierGuardKHz = 400;
    chosen.twoTone3GuardKHz = 0;  // a stored 0 is a choice, not an absent key
    chosen.threeTone3 = false;
    chosen.checkFreeChannels = false;
    chosen.save(store);
    QVERIFY(store.flush());
    VySharedPreferences::resetSharedForTesting();
    QCOMPARE(CoordinationProfile::load(VySharedPreferences::shared()), chosen);

    // Values out of range or of another kind fall back to the defaults, key by key.
    QFile file(VySharedPreferences::shared().filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"CoordGuardCarrierKHz":-5,"CoordGuard2T3KHz":"wide","CoordGuard3T3KHz":75,"Coord2T5On":7,)"
               R"("Coord3T3On":0})");
    file.close();
    VySharedPreferences::resetSharedForTesting();
    CoordinationProfile expected;
    expected.threeTone3GuardKHz = 75;
    expected.threeTone3 = false;
    QCOMPARE(CoordinationProfile::load(VySharedPreferences::shared()), expected);
    VySharedPreferences::resetSharedForTesting();
  }
};

QTEST_GUILESS_MAIN(TstCompatibilityEngine)
#include "tst_compatibility_engine.moc"
