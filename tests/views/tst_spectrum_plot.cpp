// The spectrum plot: its pure parts as tables (ticks, level axis, zoom and pan, the trace reduced to pixel columns)
// and the widget under the pointer and the keys, and that a point redrawn alone looks as a full redraw does; the
// waterfall's colour scale and its lines under zoom.
#include "views/analysis/spectrum_axes.h"
#include "views/analysis/spectrum_markers.h"
#include "views/analysis/spectrum_overlay.h"
#include "views/analysis/spectrum_plot.h"
#include "views/analysis/spectrum_waterfall.h"

#include <QApplication>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

#include <random>

using namespace SpectrumAxes;

namespace {
// Checks the spectrum views from the arithmetic up to the painted pixels. The first tests call
// free functions for ticks, level axis, view range, pixel columns, markers, peaks and scan files,
// and compare the results with numbers worked out by hand. The later ones show real widgets, send
// them wheel, mouse and key events, and compare update rectangles, paint regions and grabbed
// images. Two helpers supply the spots: one turns a short list of levels into spots 25 kHz apart,
// the other fills a whole band with seeded random levels, so runs repeat. No state passes between
// tests, since each builds its own spots and widgets.
QList<SpectrumSpot> grid(const QList<double>& levels, double start = 470.0) {
  QList<SpectrumSpot> spots;
  // A level of -999 or less marks the spot as unmeasured, yet the spot keeps its place: index 3 is
  // at 470.075 MHz whether or not it has a level.
  for (int i = 0; i < levels.size(); ++i) spots.append({start + 0.025 * i, levels[i], levels[i] > -999});
  return spots;
}

// Levels run from 2 to 60 dBuV and every spot counts as measured. The upper bound matters to the
// redraw tests: 60 still fits a scale ending at 70, so a later change up to 60 does not rescale
// the plot.
QList<SpectrumSpot> band(double from, double to, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> level(2, 60);
  QList<SpectrumSpot> spots = SpectrumGrid::createSpotList(from, to);
  for (SpectrumSpot& s : spots) s.level = level(rng), s.measured = true;
  return spots;
}

// Emptiness is compared first, because the bounds of a column with nothing drawn mean nothing. Two
// empty columns are equal; otherwise both bounds must agree within 1e-4.
bool same(const TraceColumn& a, const TraceColumn& b) {
  if (a.has() != b.has()) return false;
  return !a.has() || (std::abs(a.lo - b.lo) < 1e-4 && std::abs(a.hi - b.hi) < 1e-4);
}
}  // namespace

// Qt Test runs each slot ending in _data first and then calls its partner once per row. QFETCH
// finds a column by name and type at run time, so renaming a column or changing its type in one of
// the two slots breaks the test without a compile error.
class TstSpectrumPlot : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void frequencyTicksFollowTheZoom_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QStringList>("labels");  // first and last
    QTest::addColumn<int>("count");
    // The step is the smallest of 1, 2 or 5 times a power of ten that keeps labels at least 90
    // pixels apart. Here 10 MHz would give 10 / 228 * 1370 = 60 pixels, so 20 MHz is taken with
    // 120 pixels, and 480 to 680 makes 11 ticks.
    QTest::newRow("full UHF band") << 470.0 << 698.0 << 1370.0 << 20.0 << 0 << QStringList{"480", "680"} << 11;
    // A 100 MHz step comes to 87.7 pixels, just too tight, so the step goes to 200 MHz and 600 is
    // the only multiple inside the band.
    QTest::newRow("narrow window, same band") << 470.0 << 698.0 << 200.0 << 200.0 << 0 << QStringList{"600", "600"}
                                              << 1;
    QTest::newRow("2 MHz band") << 470.0 << 472.0 << 1370.0 << 0.2 << 1 << QStringList{"470.0", "472.0"} << 11;
    QTest::newRow("zoomed to 600 kHz off the grid")
        << 470.3 << 470.9 << 900.0 << 0.1 << 1 << QStringList{"470.3", "470.9"} << 7;
    // 0.01 MHz would be 55 pixels and 0.02 is 110. The last tick is 600.24 because 600.26 lies
    // past the end of the span.
    QTest::newRow("narrowest span") << 600.0 << 600.25 << 1370.0 << 0.02 << 2 << QStringList{"600.00", "600.24"}
                                    << 13;
    QTest::newRow("5 x 10^n") << 500.0 << 540.0 << 900.0 << 5.0 << 0 << QStringList{"500", "540"} << 9;
    QTest::newRow("100 MHz step") << 100.0 << 960.0 << 1370.0 << 100.0 << 0 << QStringList{"100", "900"} << 9;
  }
  void frequencyTicksFollowTheZoom() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, width);
    QFETCH(double, step);
    QFETCH(int, decimals);
    QFETCH(QStringList, labels);
    QFETCH(int, count);
    const FrequencyTicks t = frequencyTicks(from, to, width);
    QCOMPARE(t.step, step);
    QCOMPARE(t.decimals, decimals);
    QCOMPARE(t.values.size(), count);
    QCOMPARE(frequencyTickLabel(t.values.first(), t.decimals), labels.first());
    QCOMPARE(frequencyTickLabel(t.values.last(), t.decimals), labels.last());
    // Round steps only, labels readable apart and never crowded.
    const double mantissa = t.step / std::pow(10.0, std::floor(std::log10(t.step) + 1e-9));
    // The 1e-9 added before the floor keeps a step that is a power of ten from reading as 10
    // instead of 1 when its logarithm lands a hair below a whole number.
    QVERIFY2(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6,
             qPrintable(QString::number(mantissa)));
    // A set drops duplicates, so its size falls short when there are too few decimals: with one
    // decimal, 600.00 and 600.02 would both read 600.0.
    QSet<QString> texts;
    for (double v : t.values) {
      QVERIFY(v >= from - 1e-9 && v <= to + 1e-9);
      texts.insert(frequencyTickLabel(v, t.decimals));
    }
    QCOMPARE(texts.size(), t.values.size());
    // The spacing rule is waived for a single tick, which has no neighbour to crowd.
    QVERIFY(t.step / (to - from) * width >= 90 - 1e-6 || t.values.size() <= 1);
  }

  // An empty span, a reversed one and a plot without width each give an empty list, so a caller
  // must check before it takes the first tick.
  void noTicksWithoutARange() {
    QVERIFY(frequencyTicks(0, 0, 1000).values.isEmpty());
    QVERIFY(frequencyTicks(480, 470, 1000).values.isEmpty());
    QVERIFY(frequencyTicks(470, 698, 0).values.isEmpty());
  }

  void levelAxisInEachUnit_data() {
    QTest::addColumn<double>("top");
    QTest::addColumn<LevelUnit>("unit");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<double>("firstAt");  // dBuV
    QTest::newRow("dBuV") << 70.0 << LevelUnit::dBuV << QStringList{"0", "10", "20", "30", "40", "50", "60", "70"}
                          << 0.0;
    // dBm is dBuV minus 107, and the ticks sit on round dBm rather than round dBuV. The first is
    // therefore -100 dBm at 7 dBuV and the last -40 at 67, since -30 would need 77.
    QTest::newRow("dBm at round dBm") << 70.0 << LevelUnit::dBm
                                      << QStringList{"-100", "-90", "-80", "-70", "-60", "-50", "-40"} << 7.0;
    // Twenty dB is a factor of ten in voltage, so the ticks stand at 0, 20, 40 and 60 dBuV. The
    // next decade, 80, is above the top of 70.
    QTest::newRow("uV by decade") << 70.0 << LevelUnit::uV << QStringList{"1", "10", "100", "1000"} << 0.0;
    QTest::newRow("uV of a strong carrier") << 130.0 << LevelUnit::uV
                                            << QStringList{"1", "10", "100", "1000", "10k", "100k", "1M"} << 0.0;
  }
  void levelAxisInEachUnit() {
    QFETCH(double, top);
    QFETCH(LevelUnit, unit);
    QFETCH(QStringList, labels);
    QFETCH(double, firstAt);
    const QList<LevelTick> ticks = levelTicks(kLevelBottom, top, unit);
    QStringList got;
    for (const LevelTick& t : ticks) got << t.label;
    QCOMPARE(got, labels);
    QCOMPARE(ticks.first().dBuV, firstAt);
    // The name of a unit must read back as the same unit, otherwise a unit stored by name would
    // come back as another.
    QCOMPARE(unitFromName(unitName(unit)), unit);
  }

  // Three steps lead back to the start, so repeated switching reaches each unit. A name that
  // matches none falls back to dBuV instead of failing. 40 dBuV reads as 40 - 107 = -67 dBm.
  void unitsCycleAndUnknownReadsAsDbuv() {
    QCOMPARE(nextUnit(LevelUnit::dBuV), LevelUnit::dBm);
    QCOMPARE(nextUnit(LevelUnit::dBm), LevelUnit::uV);
    QCOMPARE(nextUnit(LevelUnit::uV), LevelUnit::dBuV);
    QCOMPARE(unitFromName(QStringLiteral("volts")), LevelUnit::dBuV);
    QCOMPARE(levelText(40, LevelUnit::dBm), QStringLiteral("-67.0 dBm"));
    QCOMPARE(levelText(40, LevelUnit::dBuV), QStringLiteral("40.0 dBuV"));
  }

  // The top is a multiple of ten, at least 70, with headroom above the strongest level. 65 leaves
  // 5 dB under 70, which is enough; 66 leaves only 4, so the scale goes on to 80.
  void levelScaleNeverClipsACarrier_data() {
    QTest::addColumn<double>("strongest");
    QTest::addColumn<double>("top");
    QTest::newRow("nothing measured") << SpectrumGrid::kUnmeasured << 70.0;
    QTest::newRow("quiet band") << 30.0 << 70.0;
    QTest::newRow("65 fits with headroom") << 65.0 << 70.0;
    QTest::newRow("66 does not") << 66.0 << 80.0;
    QTest::newRow("a carrier at 92.3") << 92.3 << 100.0;
    QTest::newRow("120 dBuV next to the antenna") << 120.0 << 130.0;
  }
  void levelScaleNeverClipsACarrier() {
    QFETCH(double, strongest);
    QFETCH(double, top);
    // NaN is how levelTop is told that nothing was measured, so the sentinel in the table is
    // translated before the call.
    const double t = levelTop(strongest > -999 ? strongest : std::nan(""));
    QCOMPARE(t, top);
    if (strongest > -999) QVERIFY(t >= strongest + kHeadroom);
  }

  void zoomAndPanStayInTheBand_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("at");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("in at the band start") << "zoom" << 0.5 << 470.0 << 470.0 << 584.0;
    QTest::newRow("in at the band end") << "zoom" << 0.5 << 698.0 << 584.0 << 698.0;
    QTest::newRow("in at the middle") << "zoom" << 0.5 << 584.0 << 527.0 << 641.0;
    // A zoom keeps the frequency under the pointer at the same fraction of the width. 527 is a
    // quarter of the way into 470 to 698; the new span is 114, so the view starts at 527 - 28.5 =
    // 498.5.
    QTest::newRow("in around the pointer") << "zoom" << 0.5 << 527.0 << 498.5 << 612.5;
    // The span stops at 0.25 MHz however small the factor is, and the pointer rule still holds:
    // 600 sits at 0.5702 of the band, so the start is 600 - 0.1425.
    QTest::newRow("no narrower than 250 kHz") << "zoom" << 1e-6 << 600.0 << 599.857456 << 600.107456;
    QTest::newRow("out of the whole band") << "zoom" << 3.0 << 600.0 << 470.0 << 698.0;
    // With the whole band in view there is no room to move, so a pan leaves both ends where they
    // are.
    QTest::newRow("pan of the whole band") << "pan" << 50.0 << 0.0 << 470.0 << 698.0;
  }
  void zoomAndPanStayInTheBand() {
    QFETCH(QString, action);
    QFETCH(double, amount);
    QFETCH(double, at);
    QFETCH(double, from);
    QFETCH(double, to);
    SpectrumView v;
    v.setBand(470, 698);
    if (action == QLatin1String("zoom"))
      v.zoom(amount, at);
    else
      v.pan(amount);
    QVERIFY2(std::abs(v.from - from) < 1e-3 && std::abs(v.to - to) < 1e-3,
             qPrintable(QStringLiteral("%1 .. %2").arg(v.from, 0, 'f', 4).arg(v.to, 0, 'f', 4)));
  }

  // A pan past an edge slides the view up to it and keeps the span. Clamping one end alone would
  // shrink the view and so zoom in unasked.
  void panStopsAtTheBandEdges() {
    SpectrumView v;
    v.setBand(470, 698);
    v.zoom(0.1, 600);
    const double span = v.span();
    v.pan(-1000);
    QCOMPARE(v.from, 470.0);
    QVERIFY(std::abs(v.span() - span) < 1e-9);
    v.pan(1000);
    QCOMPARE(v.to, 698.0);
    QVERIFY(std::abs(v.span() - span) < 1e-9);
    v.setBand(470, 698);  // the same band keeps the zoom
    QVERIFY(!v.isFull());
    v.setBand(606, 614);  // another receiver's shows whole
    QVERIFY(v.isFull());
  }

  // In the dense row a column is 0.0667 MHz wide and holds three spots. The middle one has only
  // levels of 5, but the line from 5 at 470.125 to 40 at 470.150 leaves it at 470.1333, where it
  // has risen to 5 + 35 / 3 = 16.6667; that is its maximum.
  void traceReducedToPixelColumns_data() {
    QTest::addColumn<QList<double>>("levels");  // spots 25 kHz apart from 470
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<double>>("lo");  // NaN: nothing drawn
    QTest::addColumn<QList<double>>("hi");
    const double none = std::nan("");
    // Three spots a column; the line between columns counts where it crosses the edge.
    QTest::newRow("dense: min and max per column")
        << QList<double>{10, 20, 30, 5, 5, 5, 40, 0, 40} << 470.2 << 3 << QList<double>{10, 5, 0}
        << QList<double>{30, 16.6667, 40};
    // The view covers just the first two spots, so the line from 10 to 30 is cut at the column
    // edges: 10, 15, 20, 25, 30. Each column gets the two values at its own edges.
    QTest::newRow("zoomed in: the line through columns without a spot")
        << QList<double>{10, 30, 30, 30, 30} << 470.025 << 4 << QList<double>{10, 15, 20, 25}
        << QList<double>{15, 20, 25, 30};
    // No line is drawn to or from the unmeasured spot, so its neighbours stand alone with equal
    // bounds. The spot at 470.050 lies exactly on the right end of the view and still belongs to
    // the last column.
    QTest::newRow("an unmeasured spot is a gap, not the floor")
        << QList<double>{10, -999, 30} << 470.05 << 3 << QList<double>{10, none, 30} << QList<double>{10, none, 30};
    QTest::newRow("nothing measured") << QList<double>{-999, -999, -999} << 470.05 << 2 << QList<double>{none, none}
                                      << QList<double>{none, none};
  }
  void traceReducedToPixelColumns() {
    QFETCH(QList<double>, levels);
    QFETCH(double, to);
    QFETCH(int, columns);
    QFETCH(QList<double>, lo);
    QFETCH(QList<double>, hi);
    const std::vector<TraceColumn> cols = reduceToColumns(grid(levels), 470.0, to, columns);
    QCOMPARE(int(cols.size()), columns);
    for (int c = 0; c < columns; ++c) {
      const TraceColumn& col = cols[size_t(c)];
      QVERIFY2(col.has() == !std::isnan(lo[c]), qPrintable(QString::number(c)));
      if (!col.has()) continue;
      QVERIFY2(std::abs(col.lo - lo[c]) < 1e-3 && std::abs(col.hi - hi[c]) < 1e-3,
               qPrintable(QStringLiteral("column %1: %2..%3").arg(c).arg(col.lo).arg(col.hi)));
    }
  }

  // What a new point redraws is exactly what a full reduction gives, at every zoom.
  void columnsOfOnePointMatchAFullReduction_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("columns");
    // The three rows differ in density: several spots to a column, then about 34 columns from one
    // spot to the next, then more than a thousand spots to a column.
    QTest::newRow("full band, dense") << 470.0 << 698.0 << 1370;
    QTest::newRow("zoomed in, sparse") << 600.0 << 601.0 << 1370;
    QTest::newRow("a few columns") << 470.0 << 698.0 << 7;
  }
  void columnsOfOnePointMatchAFullReduction() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, columns);
    QList<SpectrumSpot> spots = band(470, 698, 3);
    std::vector<TraceColumn> kept = reduceToColumns(spots, from, to, columns);
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
      // The first rounds pick the first, second and last spot on purpose, since the ends have a
      // neighbour on one side only and random picks could miss them.
      const int i = round < 4 ? QList<int>{0, 1, int(spots.size()) - 1, 5280}[round]
                              : int(rng() % unsigned(spots.size()));
      // Every third round takes a level away and the others set 0 to 89, so the line is broken and
      // joined again as well as moved.
      spots[i].level = round % 3 == 0 ? SpectrumGrid::kUnmeasured : double(rng() % 90);
      const auto [c0, c1] = columnsOfSpot(spots, i, from, to, columns);
      // A first column greater than the last means the spot touches nothing in view, which is
      // common in the zoomed row; there is then nothing to reduce.
      if (c0 <= c1) reduceColumns(spots, from, to, columns, c0, c1, kept);
    }
    // The kept columns have been patched up to 200 times by now. A column that a round failed to
    // include still holds its old bounds unless a later round redrew it, and so shows up as a
    // difference here.
    const std::vector<TraceColumn> full = reduceToColumns(spots, from, to, columns);
    for (int c = 0; c < columns; ++c) QVERIFY2(same(kept[size_t(c)], full[size_t(c)]), qPrintable(QString::number(c)));
  }

  // Up to four markers; a Shift+click on one takes it away; the fifth pushes out the oldest.
  void markersToggleAndKeepFour_data() {
    QTest::addColumn<QList<double>>("clicks");
    QTest::addColumn<QList<double>>("markers");
    QTest::newRow("one") << QList<double>{500.0} << QList<double>{500.0};
    QTest::newRow("two apart") << QList<double>{500.0, 510.0} << QList<double>{500.0, 510.0};
    // The tolerance is 0.1 MHz: 500.05 is 0.05 away from the first marker and removes it, while
    // 500.2 in the next row is 0.2 away and is placed as a new one.
    QTest::newRow("again on the first takes it away") << QList<double>{500.0, 510.0, 500.05}
                                                      << QList<double>{510.0};
    QTest::newRow("just outside the tolerance is a new one") << QList<double>{500.0, 500.2}
                                                             << QList<double>{500.0, 500.2};
    QTest::newRow("a fifth pushes out the oldest") << QList<double>{500.0, 510.0, 520.0, 530.0, 540.0}
                                                   << QList<double>{510.0, 520.0, 530.0, 540.0};
  }
  void markersToggleAndKeepFour() {
    QFETCH(QList<double>, clicks);
    QFETCH(QList<double>, markers);
    QList<SpectrumMarkers::Marker> placed;
    // Each result is the input of the next click, so the list order is the order of placing, and
    // that decides which marker is the oldest.
    for (double f : clicks) placed = SpectrumMarkers::toggle(placed, f, 0.1);
    QList<double> got;
    for (const SpectrumMarkers::Marker& m : placed) got << m.frequency;
    QCOMPARE(got, markers);
  }

  void markerLevelsAndDeltas_data() {
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<QString>("delta");
    // Spots from 470.000: levels 10, 20, 30, unmeasured, 5.
    QTest::newRow("up in frequency and level") << 470.0 << 470.05 << "\u0394 M2\u2212M1  +0.050 MHz  +20.0 dB";
    // The difference is the second marker minus the first, for frequency and level alike: 470.025
    // - 470.1 = -0.075 MHz and 20 - 5 = +15 dB. The sign is the typographic minus U+2212, not a
    // hyphen, and a zero gets a plus-minus sign.
    QTest::newRow("down") << 470.1 << 470.025 << "\u0394 M2\u2212M1  \u22120.075 MHz  +15.0 dB";
    // The spot at 470.075 has no level, so the dB part is left out altogether instead of being
    // worked out from the sentinel.
    QTest::newRow("one without a level") << 470.0 << 470.075 << "\u0394 M2\u2212M1  +0.075 MHz";
    QTest::newRow("same level") << 470.0 << 470.0 << "\u0394 M2\u2212M1  \u00b10.000 MHz  \u00b10.0 dB";
  }
  void markerLevelsAndDeltas() {
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(QString, delta);
    const QList<SpectrumSpot> spots = grid({10, 20, 30, -999, 5});
    const std::optional<double> a = SpectrumMarkers::levelAt(spots, first), b = SpectrumMarkers::levelAt(spots, second);
    const QString text =
        SpectrumMarkers::deltaText(1, 2, second - first, a && b ? std::optional(*b - *a) : std::nullopt);
    QCOMPARE(text, delta);
  }

  // A level is given only for a measured spot at that frequency; there is no interpolation and no
  // snapping to a neighbour. 469.975 and 470.125 are one grid step beyond the ends, which catches
  // an index that runs off the list.
  void markerLevelOffTheGrid() {
    const QList<SpectrumSpot> spots = grid({10, 20, 30, -999, 5});
    QCOMPARE(SpectrumMarkers::levelAt(spots, 470.025), std::optional<double>(20));
    QCOMPARE(SpectrumMarkers::levelAt(spots, 470.075), std::nullopt);  // not measured
    QCOMPARE(SpectrumMarkers::levelAt(spots, 470.010), std::nullopt);  // between spots
    QCOMPARE(SpectrumMarkers::levelAt(spots, 469.975), std::nullopt);  // below the band
    QCOMPARE(SpectrumMarkers::levelAt(spots, 470.125), std::nullopt);  // above it
    QCOMPARE(SpectrumMarkers::markerText(3, 470.025, QStringLiteral("20.0 dBuV")),
             QStringLiteral("M3  470.025 MHz  20.0 dBuV"));
  }

  // The ten strongest, strongest first; fewer when the trace has fewer; none without a sweep.
  void strongestPeaksList_data() {
    QTest::addColumn<QList<double>>("levels");
    QTest::addColumn<QList<int>>("indexes");
    QList<double> many(60, 5.0);
    // The peaks stand at indexes 2, 6 and so on to 46 with levels 10 to 21. Ten are kept, so the
    // two weakest, at 2 and 6, drop out, and the list starts with index 46.
    for (int i = 0; i < 12; ++i) many[2 + 4 * i] = 10 + i;  // twelve peaks rising along the band
    QTest::newRow("twelve peaks: the ten strongest") << many
                                                     << QList<int>{46, 42, 38, 34, 30, 26, 22, 18, 14, 10};
    QTest::newRow("two peaks") << QList<double>{1, 9, 1, 1, 30, 1} << QList<int>{4, 1};
    // Three equal levels in a row make one peak, reported at the first of them.
    QTest::newRow("a plateau counts once") << QList<double>{1, 7, 7, 7, 1} << QList<int>{1};
    QTest::newRow("nothing measured") << QList<double>{-999, -999, -999, -999} << QList<int>{};
  }
  void strongestPeaksList() {
    QFETCH(QList<double>, levels);
    QFETCH(QList<int>, indexes);
    QList<int> got;
    for (const SpectrumMarkers::Peak& p : SpectrumMarkers::strongestPeaks(grid(levels))) got << p.index;
    QCOMPARE(got, indexes);
  }

  // Saved scans as they come from our export and from handheld analysers; levels end up in dBuV.
  void overlayReadsRealWorldLayouts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("firstMHz");
    QTest::addColumn<double>("firstDbuv");
    QTest::addColumn<bool>("dbm");
    // Without a header the sign decides: negative levels are taken as dBm and raised by 107, so
    // -92.5 becomes 14.5 dBuV.
    QTest::newRow("our export, dBm") << "470.000,-92.5\n470.025,-90.0\n" << 2 << 470.0 << 14.5 << true;
    // With a semicolon between the columns a comma can only be the decimal mark, so 470,000 is
    // 470.0 and not two fields.
    QTest::newRow("semicolon, decimal comma, header in dBm")
        << "Frequency [MHz];Level [dBm]\n470,000;-95,5\n470,100;-96,0\n" << 2 << 470.0 << 11.5 << true;
    QTest::newRow("comma, header in dBuV") << "MHz,dBuV\n470.0,20.5\n471.0,22\n" << 2 << 470.0 << 20.5 << false;
    QTest::newRow("dB\u00b5V in the header") << "f;dB\u00b5V\n606,1;3,5\n606,2;4\n" << 2 << 606.1 << 3.5 << false;
    // The frequency unit follows from the size of the numbers: 470000000 is read as Hz here and
    // 470025 as kHz in the next row.
    QTest::newRow("Hz and TAB, no header") << "470000000\t-80\n470100000\t-81\n" << 2 << 470.0 << 27.0 << true;
    // The points are out of order in the text. The scan comes back sorted by frequency, so its
    // first point is 470.0 with level 12.
    QTest::newRow("kHz, positive levels read as dBuV") << "470025,14\n470000,12\n" << 2 << 470.0 << 12.0 << false;
    QTest::newRow("settings lines before the points")
        << "Model: XY-1\nStart: 470 MHz\nUnit: dBm\n\nMHz;dBm\n470;-100\n480;-90\n" << 2 << 470.0 << 7.0 << true;
    // The byte order mark must not spoil the first number, and the empty field after the last
    // separator must not count as a third column.
    QTest::newRow("BOM, CRLF, trailing separator") << "\uFEFF470.0,-90,\r\n471.0,-91,\r\n" << 2 << 470.0 << 17.0
                                                   << true;
    QTest::newRow("quoted fields") << "\"MHz\",\"dBm\"\n\"470.5\",\"-88\"\n\"471\",\"-87\"\n" << 2 << 470.5 << 19.0
                                   << true;
  }
  void overlayReadsRealWorldLayouts() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(double, firstMHz);
    QFETCH(double, firstDbuv);
    QFETCH(bool, dbm);
    SpectrumOverlay::ReadError error;
    const std::optional<SpectrumOverlay::Scan> scan = SpectrumOverlay::read(text, &error);
    QVERIFY2(scan, qPrintable(error.text()));
    QCOMPARE(scan->points.size(), count);
    QVERIFY(std::abs(scan->points.first().x() - firstMHz) < 1e-9);
    QVERIFY(std::abs(scan->points.first().y() - firstDbuv) < 1e-9);
    QCOMPARE(scan->levelsWereDbm, dbm);
    for (int i = 1; i < scan->points.size(); ++i) QVERIFY(scan->points[i - 1].x() <= scan->points[i].x());
  }

  // A file that is not a scan: refused with the line and the reason.
  void overlayRefusesWhatIsNotAScan_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // Words are passed over only ahead of the first point, where headers and settings stand. Once
    // points have begun, a line that is not a point refuses the whole text.
    QTest::newRow("a word among the points") << "470,-90\n471,-91\nhello\n472,-92\n"
                                             << "line 3: expected two columns (frequency and level), found 1";
    QTest::newRow("three columns among the points") << "470,-90\n471,-91,7\n" << "line 2: expected two columns (frequency and level), found 3";
    QTest::newRow("a level that is no number") << "470;-90\n471;abc\n" << "line 2: \"abc\" is not a number";
    // "inf" does parse as a number, so it needs a check of its own and gets a different reason
    // from "abc" above.
    QTest::newRow("not finite") << "470,-90\n471,inf\n" << "line 2: not a finite number";
    QTest::newRow("a level no receiver sees") << "470,-90\n471,500\n" << "line 2: level 500 is not a received level";
    // The comment line is skipped but still counted, so the reported number matches what an editor
    // shows.
    QTest::newRow("below 1 MHz") << "# scan\n0.5,-90\n0.6,-91\n" << "line 2: frequency 0.5 MHz is outside 1 to 10000 MHz";
    QTest::newRow("empty") << "" << "fewer than two scan points";
    QTest::newRow("one point") << "470,-90\n" << "fewer than two scan points";
    QTest::newRow("a rack document") << "{\n  \"racks\": []\n}\n" << "fewer than two scan points";
  }
  void overlayRefusesWhatIsNotAScan() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    SpectrumOverlay::ReadError why;
    QVERIFY(!SpectrumOverlay::read(text, &why));
    QCOMPARE(why.text(), error);
  }

  void overlayRefusesProseLongBeforeAnyPoint() {
    QString text;
    for (int i = 0; i < 40; ++i) text += QStringLiteral("some words of a text file\n");
    SpectrumOverlay::ReadError why;
    QVERIFY(!SpectrumOverlay::read(text, &why));
    QCOMPARE(why.line, 31);
  }

  // ---- the widget ----

  void wheelZoomsAroundThePointerDragPansKeysAndDoubleClickReset() {
    SpectrumPlot plot;
    plot.resize(900, 400);
    plot.setBand(470, 698);
    plot.setTrace(band(470, 698, 1));
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QSignalSpy taps(&plot, &SpectrumPlot::tapped);
    QSignalSpy views(&plot, &SpectrumPlot::viewChanged);

    const QPointF at(plot.xOf(520), plot.plotRect().center().y());
    // An angle delta of 120 is one notch of a usual wheel, so 240 stands for two notches in a
    // single event.
    QWheelEvent wheel(at, plot.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    // Two notches leave 0.8 * 0.8 = 0.64 of the band, 145.9 MHz, just under the limit of 148.2.
    QVERIFY(plot.view().span() < 228 * 0.65);  // two notches of 0.8
    QVERIFY(std::abs(plot.frequencyAt(at.x()) - 520) < 1e-6);
    // Both notches together must announce one change of view, not one each.
    QCOMPARE(views.size(), 1);

    // A drag moves the band with the pointer; it is not a tap.
    const double before = plot.view().from;
    // Measured after the zoom, because the drag moves by the span now in view and not by the whole
    // band.
    const double perPixel = plot.view().span() / plot.plotRect().width();
    const QPoint start = at.toPoint();
    QTest::mousePress(&plot, Qt::LeftButton, {}, start);
    QTest::mouseMove(&plot, start - QPoint(60, 0));
    QTest::mouseMove(&plot, start - QPoint(120, 0));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, start - QPoint(120, 0));
    // Dragging to the left brings higher frequencies in, so the start rises. The full 120 pixels
    // count, including any the pointer travelled before the press was recognised as a drag.
    QVERIFY(std::abs(plot.view().from - (before + 120 * perPixel)) < 1e-6);
    QCOMPARE(taps.size(), 0);
    // Waiting out the double-click interval keeps the next click from being paired with the
    // earlier press and resetting the view.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(&plot, Qt::LeftButton, Qt::ShiftModifier, start);
    QCOMPARE(taps.size(), 1);
    QCOMPARE(taps.first().at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ShiftModifier));

    const double span = plot.view().span();
    QTest::keyClick(&plot, Qt::Key_Plus);
    // Plus halves the span and Minus doubles it. The view is well inside the band at this point,
    // so neither these keys nor the arrows below, which move by a tenth of the span, run into an
    // edge.
    QVERIFY(std::abs(plot.view().span() - span / 2) < 1e-6);
    QTest::keyClick(&plot, Qt::Key_Minus);
    QVERIFY(std::abs(plot.view().span() - span) < 1e-6);
    const double from = plot.view().from;
    QTest::keyClick(&plot, Qt::Key_Right);
    QVERIFY(std::abs(plot.view().from - (from + span / 10)) < 1e-6);
    QTest::keyClick(&plot, Qt::Key_Left);
    QVERIFY(std::abs(plot.view().from - from) < 1e-6);
    QCOMPARE(plot.spanText(), QStringLiteral("%1 \u2013 %2 MHz \u00b7 %3 MHz")
                                  .arg(from, 0, 'f', 3)
                                  .arg(from + span, 0, 'f', 3)
                                  .arg(span, 0, 'f', 3));
    QTest::keyClick(&plot, Qt::Key_Home);
    QVERIFY(plot.view().isFull());

    // The view is full after Home, so it is zoomed again to give the double click something to
    // reset.
    plot.zoomBy(0.1, 600);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    const int tapsBefore = int(taps.size());
    QTest::mouseDClick(&plot, Qt::LeftButton, {}, start);
    QVERIFY(plot.view().isFull());
    // A double click begins with an ordinary click, which may be reported as a tap before the
    // second one is known; one extra tap is therefore allowed.
    QVERIFY(taps.size() <= tapsBefore + 1);  // the second click of the two is no tap
  }

  // A point redraws only the columns it touches, and the picture is the same as when everything is drawn anew.
  void aNewPointRedrawsItsColumnsAlone() {
    SpectrumPlot plot;
    plot.resize(1000, 420);
    QList<SpectrumSpot> spots = band(470, 698, 9);
    plot.setBand(470, 698);
    plot.setTrace(spots);
    plot.setThreshold(20);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    (void)plot.grab();
    // One spot near the start of the band, one inside it and the last one, which has no neighbour
    // to the right.
    for (int i : {10, 4000, 9120}) {
      spots[i].level = 60;
      plot.setTrace(spots);
      // About nine spots share a pixel at this width, so the line to both neighbours covers a
      // fraction of a pixel. That touches one or two columns, and the limit leaves one to spare.
      QVERIFY2(plot.lastUpdateRect().width() <= 3, qPrintable(QString::number(plot.lastUpdateRect().width())));
      const int x = int(std::floor(plot.xOf(spots[i].frequency)));
      QVERIFY2(x >= plot.lastUpdateRect().left() - 1 && x <= plot.lastUpdateRect().right() + 1, qPrintable(QString::number(x)));
      // From the new line's top down, but not the whole height: the fill below both lines stays.
      QVERIFY(plot.lastUpdateRect().top() <= int(plot.yOf(60)));
      QVERIFY(plot.lastUpdateRect().height() < plot.plotRect().height());
    }
    const QImage incremental = plot.grab().toImage();
    plot.invalidateLayers();
    const QImage full = plot.grab().toImage();
    // The comparison is exact to the pixel, so a seam or a leftover of the old line at the edge of
    // a partial redraw fails it.
    QCOMPARE(incremental, full);

    // A level above the scale rescales it: nothing is clipped.
    spots[500].level = 95;
    plot.setTrace(spots);
    // 95 plus headroom no longer fits under 70, so the top moves to 100. Every level then has a
    // new height, which is why the whole widget has to be repainted.
    QCOMPARE(plot.levelTop(), 100.0);
    QCOMPARE(plot.lastUpdateRect(), plot.rect());
  }

  // The cursor follows a running sweep point by point: a move repaints where its dot was and where it goes, not the
  // plot, and so does a new level under it.
  void cursorMoveRepaintsOnlyItsDot() {
    SpectrumPlot plot;
    plot.resize(1000, 420);
    QList<SpectrumSpot> spots = band(470, 698, 9);
    plot.setBand(470, 698);
    plot.setTrace(spots);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // Adds up the regions of the paint events sent to the plot. Returning false lets each event go
    // on to the plot, so it still paints as usual.
    struct Painted : QObject {
      QRegion region;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
        return false;
      }
    } painted;
    plot.installEventFilter(&painted);
    // The spots are captured by reference, so the result follows the current level. The old
    // position has to be saved before a level is changed.
    auto dot = [&](int i) { return QPointF(plot.xOf(spots[i].frequency), plot.yOf(spots[i].level)).toPoint(); };
    auto area = [](const QRegion& r) {
      int a = 0;
      for (const QRect& rect : r) a += rect.width() * rect.height();
      return a;
    };
    plot.setCursor(spots[4000].frequency);
    // A repaint is only scheduled by the call and arrives through the event loop, so the test has
    // to wait for it. This first one also has to be over before the region is cleared for the real
    // measurement.
    QTRY_VERIFY(painted.region.contains(dot(4000)));

    painted.region = {};
    plot.setCursor(spots[4100].frequency);
    QTRY_VERIFY(!painted.region.isEmpty());
    QVERIFY(painted.region.contains(dot(4000)));
    QVERIFY(painted.region.contains(dot(4100)));
    // The limit is small beside the plot's 1000 * 420 = 420000 pixels, so repainting even a narrow
    // full-height strip of three columns would exceed it.
    QVERIFY2(area(painted.region) < 1000, qPrintable(QString::number(area(painted.region))));

    const QPoint before = dot(4100);
    painted.region = {};
    // The level moves by at least 25 dB either way, so the old and new dots are well apart, and it
    // stays below 60, so the scale does not change.
    spots[4100].level = spots[4100].level > 30 ? 5 : 55;
    plot.setTrace(spots);
    QTRY_VERIFY(!painted.region.isEmpty());
    QVERIFY(painted.region.contains(before));
    QVERIFY(painted.region.contains(dot(4100)));
  }

  // The waterfall's colour of a level: the scale's ends, clamped outside them, "no level" apart from every level.
  void waterfallColourScale_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::addColumn<uint>("colour");
    const uint dark = qRgb(0, 0, 0), bright = qRgb(0xFF, 0xFF, 0x9A), none = SpectrumWaterfall::kNoLevelColour.rgb();
    QTest::newRow("bottom of the scale") << 0.0 << 0.0 << 70.0 << dark;
    QTest::newRow("top of the scale") << 70.0 << 0.0 << 70.0 << bright;
    QTest::newRow("below the scale clamps") << -20.0 << 0.0 << 70.0 << dark;
    QTest::newRow("above the scale clamps") << 95.0 << 0.0 << 70.0 << bright;
    // The colour depends on the place within the scale and not on the level alone: 60 of 120 is
    // the midpoint, while on a scale to 70 the same level would be near the bright end.
    QTest::newRow("halfway on a raised scale") << 60.0 << 0.0 << 120.0 << uint(qRgb(0xAD, 0x30, 0x74));
    QTest::newRow("unmeasured") << SpectrumGrid::kUnmeasured << 0.0 << 70.0 << none;
    QTest::newRow("not a number") << std::nan("") << 0.0 << 70.0 << none;
    // With bottom and top equal there is no range to divide by, so a level is either at the bottom
    // and dark or above it and bright.
    QTest::newRow("empty scale, at its level") << 10.0 << 10.0 << 10.0 << dark;
    QTest::newRow("empty scale, above it") << 10.5 << 10.0 << 10.0 << bright;
  }
  void waterfallColourScale() {
    QFETCH(double, level);
    QFETCH(double, bottom);
    QFETCH(double, top);
    QFETCH(uint, colour);
    QCOMPARE(QColor(SpectrumWaterfall::levelColour(level, bottom, top)), QColor(colour));
  }

  // A stronger level is never drawn darker, on every scale the trace's axis takes, and never as "no level".
  void waterfallColoursRiseWithTheLevel_data() {
    QTest::addColumn<double>("top");
    for (double top : {70.0, 100.0, 130.0}) QTest::addRow("0 to %g dBuV", top) << top;
  }
  void waterfallColoursRiseWithTheLevel() {
    QFETCH(double, top);
    auto brightness = [](QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); };
    double last = -1;
    // Starts below the scale and ends above it, so the clamped stretches are covered too. Steps of
    // 0.25 are exact in binary, so the loop does not drift.
    for (double level = -10; level <= top + 10; level += 0.25) {
      const QRgb c = SpectrumWaterfall::levelColour(level, 0, top);
      // Each channel is rounded on its own, which may cost a blend up to one step of brightness.
      QVERIFY2(brightness(c) >= last - 1.0, qPrintable(QString::number(level)));
      QVERIFY(c != SpectrumWaterfall::kNoLevelColour.rgb());
      // The brightest value so far is kept, not the previous one. Otherwise a scale could grow
      // darker by up to one step each time and still pass.
      last = std::max(last, brightness(c));
    }
    QVERIFY(brightness(SpectrumWaterfall::levelColour(top, 0, top)) >
            brightness(SpectrumWaterfall::levelColour(top / 2, 0, top)) + 50);
  }

  // A line keeps each spot in half-dB steps; what the scale cannot hold is clamped, unmeasured stays unmeasured.
  void waterfallKeepsLevelsInHalfDecibels_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("kept");
    QTest::newRow("zero") << 0.0 << 0.0;
    // 34.26 is 68.52 half-dB steps, which rounds to 69 and reads back as 34.5.
    QTest::newRow("rounded to half a dB") << 34.26 << 34.5;
    QTest::newRow("highest kept") << 127.0 << 127.0;
    QTest::newRow("above it") << 200.0 << 127.0;
    // A level below zero is still a measurement, so it is kept as 0 and must not turn into
    // "unmeasured".
    QTest::newRow("below zero") << -5.0 << 0.0;
    QTest::newRow("unmeasured") << SpectrumGrid::kUnmeasured << SpectrumGrid::kUnmeasured;
  }
  void waterfallKeepsLevelsInHalfDecibels() {
    QFETCH(double, level);
    QFETCH(double, kept);
    QCOMPARE(SpectrumWaterfall::levelOf(SpectrumWaterfall::quantize(level)), kept);
  }

  // Lines come newest first, each pixel has the colour of the strongest spot under it, a zoom moves them with the
  // view, the ring keeps its bound and another band starts it over.
  void waterfallLinesFollowTheViewAndTheRing() {
    SpectrumWaterfall w;
    w.resize(1000, 200);
    QList<SpectrumSpot> spots = SpectrumGrid::createSpotList(470, 480);
    for (SpectrumSpot& s : spots) s.level = 3, s.measured = true;
    const int carrier = SpectrumGrid::findIndexWithFrequency(spots, 475.0);
    spots[carrier].level = 60;
    w.setView(470, 480);
    w.setLevelRange(0, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    w.addPass(spots, t0);
    // The same list is changed and passed in again, so the first pass must have kept its own
    // levels; the check at 475 MHz in row 1 depends on it.
    spots[carrier].level = 3;
    spots[SpectrumGrid::findIndexWithFrequency(spots, 471.0)].level = 50;
    w.addPass(spots, t0.addSecs(20));
    QCOMPARE(w.rowCount(), 2);

    QImage image;
    auto pixel = [&](double mhz, int row) {
      // Reads whatever image was grabbed last, so a new grab is needed after each change of view
      // or scale. Row 0 is the top line, and the extra pixel steps inside the line, off its upper
      // edge.
      return QColor(image.pixel(int(w.xOf(mhz)), w.imageRect().top() + row * SpectrumWaterfall::kRowHeight + 1));
    };
    auto colour = [](double level, double top = 70) { return QColor(SpectrumWaterfall::levelColour(level, 0, top)); };
    image = w.grab().toImage();
    QCOMPARE(pixel(475.0, 1), colour(60));  // the older pass under the newer
    QCOMPARE(pixel(475.0, 0), colour(3));
    QCOMPARE(pixel(471.0, 0), colour(50));
    QCOMPARE(pixel(478.0, 1), colour(3));
    QCOMPARE(pixel(478.0, 2), QColor(Qt::black));  // no pass there yet

    const double before = w.xOf(475.0);
    w.setView(474.8, 476.8);
    image = w.grab().toImage();
    // 475 moves from the middle of the view to a tenth of its width. The checks after it show that
    // passes already taken are drawn again for the new range, not just later ones.
    QVERIFY(std::abs(w.xOf(475.0) - before) > 100);
    QCOMPARE(pixel(475.0, 1), colour(60));
    QCOMPARE(pixel(476.0, 1), colour(3));

    // Narrow: three spots to a pixel, and the carrier still shows; a raised scale recolours it.
    w.setView(470, 480);
    w.resize(300, 200);
    w.setLevelRange(0, 120);
    image = w.grab().toImage();
    // The pass was added while the scale ended at 70. Its new colour shows that a line keeps
    // levels and not finished colours.
    QCOMPARE(pixel(475.0, 1), colour(60, 120));

    // Two passes are already there, so seven more arrive than fit; the row count must stop at the
    // bound.
    for (int i = 0; i < SpectrumWaterfall::kMaxRows + 5; ++i) w.addPass(spots, t0.addSecs(40 + i));
    QCOMPARE(w.rowCount(), SpectrumWaterfall::kMaxRows);
    // Lines of one band cannot be placed on the frequencies of another, so a pass over a different
    // band drops the old ones and is the only row left.
    w.addPass(SpectrumGrid::createSpotList(600, 602));
    QCOMPARE(w.rowCount(), 1);
    w.clear();
    QCOMPARE(w.rowCount(), 0);
  }
};

// Supplies main with the QApplication that the widgets need and runs the slots of the class. The
// include after it is required because a Q_OBJECT class defined in a .cpp file has its generated
// code in a .moc file.
QTEST_MAIN(TstSpectrumPlot)
#include "tst_spectrum_plot.moc"
