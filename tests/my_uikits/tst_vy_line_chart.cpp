/*
 * Checks the chart arithmetic first and then the chart widget itself. The arithmetic tests feed
 * tables of inputs to VyChartAxis, VyChartTouch and VyChartDecimate and compare plain values. The
 * widget tests build a VyLineChartData, hand it to a VyLineChart with setData, and then either
 * paint it into an image to look at single pixels or show it and send mouse events. Callbacks
 * placed in the data record their arguments in local variables, which are declared before the
 * chart so that they outlive it. Expected pixels follow from the widget size, margins and axis
 * ranges, so these have to be changed together.
 */
#include "my_uikits/vy_chart_math.h"
#include "my_uikits/vy_line_chart.h"
#include "my_uikits/vy_line_chart_painter.h"

#include <QMap>
#include <QtTest>

#include <cmath>
#include <limits>

using Values = QList<double>;

namespace {
// A chart laid out like the spectrum chart: 0..70 on y, labels left and bottom, margins 12/14/18/0.
VyLineChartData spectrumLike(double minX, double maxX) {
  VyLineChartData d;
  d.minX = minX;
  d.maxX = maxX;
  d.minY = 0;
  d.maxY = 70;
  d.background = Qt::black;
  d.clip = VyClipData::all();
  // The strips take 40 px each: a 540 x 240 chart without margins keeps a plot of 40..540 by
  // 0..200, which the pixel tests count on.
  d.titles.left = {true, 40, 0, {}};
  d.titles.bottom = {true, 40, 0, {}};
  return d;
}

// What the chart itself draws, without a window background behind it.
QImage renderAlone(QWidget& widget) {
  // Starting from transparent and leaving out DrawWindowBackground makes alpha 0 mean that the
  // chart painted nothing at that pixel.
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

VyLineSeries line(QList<QPointF> spots) {
  VyLineSeries s;
  s.spots = std::move(spots);
  return s;
}
}  // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. The column names must match the variables named in QFETCH.
class TstVyLineChart : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void ticks_data();
  void ticks();
  void autoTicksHitTheScaleLabels();
  void formatValue_data();
  void formatValue();
  void nearestSpot_data();
  void nearestSpot();
  void columnsKeepEveryExtreme();
  void columnTops_data();
  void columnTops();
  void labelsAskedAtNeededValuesAndCached();
  void touchPicksNearestPerSeries_data();
  void touchPicksNearestPerSeries();
  void tapAndDragAreToldApart();
  void touchSwitchedOff();
  void tooltipAskedPerTouchedSpot();
  void drawsSeriesClippedToPlot();
  void verticalLinesKeepOrderAndPlace();
  void emptyRangeDrawsAndTouchesNothing();
};

void TstVyLineChart::ticks_data() {
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<double>("interval");
  QTest::addColumn<Values>("expected");
  // The expected list is both ends plus the multiples of the interval between them. For
  // 470.125..698 by 50 that is 470.125, then 500 to 650, then 698; for 0..70 by 20 the next
  // multiple would be 80, so 70 closes the list.
  QTest::newRow("level scale by 10") << 0.0 << 70.0 << 10.0 << Values{0, 10, 20, 30, 40, 50, 60, 70};
  QTest::newRow("level scale by 20 keeps the top") << 0.0 << 70.0 << 20.0 << Values{0, 20, 40, 60, 70};
  QTest::newRow("band ends kept exactly") << 470.125 << 698.0 << 50.0 << Values{470.125, 500, 550, 600, 650, 698};
  QTest::newRow("seconds from a fractional start") << 12.4 << 17.4 << 1.0 << Values{12.4, 13, 14, 15, 16, 17, 17.4};
  QTest::newRow("end on a multiple is not doubled") << 0.0 << 30.0 << 5.0 << Values{0, 5, 10, 15, 20, 25, 30};
  // An empty or reversed range gives just its minimum, and a zero interval gives just the two
  // ends.
  QTest::newRow("empty range") << 0.0 << 0.0 << 5.0 << Values{0};
  QTest::newRow("reversed range") << 5.0 << 1.0 << 1.0 << Values{5};
  QTest::newRow("no interval") << 0.0 << 70.0 << 0.0 << Values{0, 70};
}

void TstVyLineChart::ticks() {
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(double, interval);
  QFETCH(Values, expected);
  const Values got = VyChartAxis::ticks(min, max, interval);
  // A failed QCOMPARE leaves the function, so the loop below can't index past the shorter list.
  QCOMPARE(got.size(), expected.size());
  for (int i = 0; i < got.size(); ++i)
    QVERIFY2(std::abs(got[i] - expected[i]) < 1e-9, qPrintable(QString::number(got[i])));
  // The ends are handed back bit for bit: label callbacks compare them with ==.
  QCOMPARE(got.first(), min);
  // For an empty or reversed range the single tick is min, so the last one can't be compared with
  // max: 5..1 ends in 5.
  if (max > min) QCOMPARE(got.last(), max);
}

void TstVyLineChart::autoTicksHitTheScaleLabels() {
  // From 200 px of plot up, the level scale is asked at 0, 20, 40, 60 and 70 without a set interval (an interval
  // of 10 does it at any height).
  for (int height = 200; height <= 1400; height += 10) {
    const double interval = VyChartAxis::autoInterval(0, 70, height);
    const Values got = VyChartAxis::ticks(0, 70, interval);
    // contains compares doubles with ==, so the inner ticks have to be exact too. Further ticks,
    // such as 10 and 30, are allowed.
    for (const double v : {0.0, 20.0, 40.0, 60.0, 70.0})
      QVERIFY2(got.contains(v), qPrintable(QStringLiteral("height %1 interval %2").arg(height).arg(interval)));
  }
  // The interval is rounded up to a round step, 0.3 to 0.5 and 7 to 10. Rounding noise just above
  // a step must not push it to the next one, and a negative input falls back to 1.
  QCOMPARE(VyChartAxis::niceInterval(0.3), 0.5);
  QCOMPARE(VyChartAxis::niceInterval(7), 10.0);
  QCOMPARE(VyChartAxis::niceInterval(20.0000000001), 20.0);
  QCOMPARE(VyChartAxis::niceInterval(-1), 1.0);
  // A tiny interval over a huge range is capped instead of producing millions of ticks.
  QVERIFY(VyChartAxis::ticks(0, 1e9, 1e-3).size() <= 2002);
}

void TstVyLineChart::formatValue_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("interval");
  QTest::addColumn<QString>("text");
  // The interval decides the number of decimals: 0.1 gives one and 0.05 gives two. 470.125 is
  // exact in binary, so its row pins a true tie being rounded up to 470.13. The last row checks
  // that a value rounded to zero loses its minus sign.
  QTest::newRow("whole") << 480.0 << 10.0 << "480";
  QTest::newRow("tenths") << 0.30000000004 << 0.1 << "0.3";
  QTest::newRow("hundredths") << 470.125 << 0.05 << "470.13";
  QTest::newRow("negative zero") << -0.0000001 << 1.0 << "0";
}

void TstVyLineChart::formatValue() {
  QFETCH(double, value);
  QFETCH(double, interval);
  QFETCH(QString, text);
  QCOMPARE(VyChartAxis::formatValue(value, interval), text);
}

void TstVyLineChart::nearestSpot_data() {
  QTest::addColumn<double>("x");
  QTest::addColumn<double>("maxDistance");
  QTest::addColumn<int>("index");
  // The spots lie at x 0, 1, 2, 4 and 4. From 2.7 the distances are 0.7 to x 2 and 1.3 to x 4, so
  // index 2 wins.
  QTest::newRow("between, nearer the right") << 2.7 << 1.0 << 2;
  QTest::newRow("exactly on a point") << 1.0 << 0.1 << 1;
  QTest::newRow("tie goes to the earlier") << 1.5 << 1.0 << 1;
  // 5.5 is 1.5 away from the last spots, beyond the reach of 1, so the answer is -1. At 5.0 the
  // distance equals the reach and still counts.
  QTest::newRow("out of reach") << 5.5 << 1.0 << -1;
  QTest::newRow("on the reach limit, twins at 4") << 5.0 << 1.0 << 3;
  QTest::newRow("before the first") << -0.4 << 1.0 << 0;
  QTest::newRow("twin points: the first of them") << 4.1 << 1.0 << 3;
}

void TstVyLineChart::nearestSpot() {
  QFETCH(double, x);
  QFETCH(double, maxDistance);
  QFETCH(int, index);
  const QList<QPointF> spots{{0, 1}, {1, 5}, {2, 3}, {4, 0}, {4, 70}};
  // Equal neighbours must pass as sorted, because the twins at x 4 are in the list and the next
  // call is told that the order holds.
  QVERIFY(VyChartTouch::isSortedByX(spots));
  QCOMPARE(VyChartTouch::nearestSpotIndex(spots, x, maxDistance, true), index);
  // The plain scan of an unsorted series gives the same answer.
  QCOMPARE(VyChartTouch::nearestSpotIndex(spots, x, maxDistance, false), index);
}

void TstVyLineChart::columnsKeepEveryExtreme() {
  // 9121 points over 1300 pixels: about seven per column.
  QPolygonF pixels;
  for (int i = 0; i < 9121; ++i)
    pixels << QPointF(10 + i * 1300.0 / 9121, 300 + 200 * std::sin(i * 0.37) * std::cos(i * 0.011));
  const QPolygonF reduced = VyChartDecimate::toPixelColumns(pixels);
  // Four points are allowed per column. The data spans 1300 columns, 10 to 1309, so the limit
  // leaves room for one more.
  QVERIFY(reduced.size() <= 4 * 1301);
  QVERIFY(reduced.size() < pixels.size() / 2);
  QCOMPARE(reduced.first(), pixels.first());
  QCOMPARE(reduced.last(), pixels.last());
  // Each map goes from a pixel column to the smallest and largest y in it, for the full line and
  // for the reduced one.
  QMap<int, QPair<double, double>> want, got;
  const auto collect = [](const QPolygonF& poly, QMap<int, QPair<double, double>>& out) {
    for (const QPointF& p : poly) {
      const int c = int(std::floor(p.x()));
      auto it = out.find(c);
      if (it == out.end())
        out.insert(c, {p.y(), p.y()});
      else
        *it = {qMin(it->first, p.y()), qMax(it->second, p.y())};
    }
  };
  collect(pixels, want);
  collect(reduced, got);
  // The comparison is exact, so the reduced line has to carry the original y values, not averages
  // or rounded ones.
  QCOMPARE(got, want);
  QVERIFY(std::is_sorted(reduced.cbegin(), reduced.cend(), [](auto& a, auto& b) { return a.x() < b.x(); }));
}

void TstVyLineChart::columnTops_data() {
  QTest::addColumn<QPolygonF>("line");
  QTest::addColumn<double>("columnWidth");
  QTest::addColumn<Values>("tops");
  // Infinity marks a column that the line doesn't touch. Pixel y grows downwards, so the top of a
  // column is its smallest y.
  const double none = std::numeric_limits<double>::infinity();
  // The line climbs 10 in y per pixel. Column 0 starts with the point at y 10, and columns 1, 2
  // and 3 are entered at 15, 25 and 35; column 4 is never reached.
  QTest::newRow("sparse: segments fill the gaps")
      << QPolygonF{{0.5, 10}, {3.5, 40}} << 1.0 << Values{10, 15, 25, 35, none};
  QTest::newRow("dense: highest point of each column")
      << QPolygonF{{0.1, 30}, {0.5, 5}, {0.9, 30}, {1.2, 30}} << 1.0 << Values{5, 30, none, none, none};
  QTest::newRow("vertical step") << QPolygonF{{2, 50}, {2, 20}, {4.5, 20}} << 1.0 << Values{none, none, 20, 20, 20};
  // The end point lies on the border and opens column 4.
  QTest::newRow("half-pixel columns") << QPolygonF{{0, 0}, {2, 20}} << 0.5 << Values{0, 5, 10, 15, 20};
  // The middle segment runs from (-1, 0) to (7, 80) with both ends outside the five columns, yet
  // it must fill them all: it has y 10 at x 0 and gains 10 per column.
  QTest::newRow("before and after the columns")
      << QPolygonF{{-3, 0}, {-1, 0}, {7, 80}, {9, 0}} << 1.0 << Values{10, 20, 30, 40, 50};
}

void TstVyLineChart::columnTops() {
  QFETCH(QPolygonF, line);
  QFETCH(double, columnWidth);
  QFETCH(Values, tops);
  const QList<double> got = VyChartDecimate::columnTops(line, 0, columnWidth, 5);
  QCOMPARE(got.size(), tops.size());
  // The equality test comes first for the infinite entries: infinity minus infinity is NaN, which
  // would fail the tolerance check.
  for (int i = 0; i < got.size(); ++i)
    QVERIFY2(got[i] == tops[i] || std::abs(got[i] - tops[i]) < 1e-9,
             qPrintable(QStringLiteral("column %1: %2").arg(i).arg(got[i])));
}

void TstVyLineChart::labelsAskedAtNeededValuesAndCached() {
  Values askedY, askedX;
  VyLineChartData d = spectrumLike(470.0, 698.0);
  d.titles.left.label = [&](double v) -> std::optional<VyAxisLabel> {
    askedY << v;
    return VyAxisLabel{QString::number(int(v)), QFont(), Qt::white, 3};
  };
  // This callback declines each label with nullopt, but the chart still has to ask at both ends of
  // the range.
  d.titles.bottom.label = [&](double v) -> std::optional<VyAxisLabel> {
    askedX << v;
    return std::nullopt;
  };
  QList<QPointF> sweep;
  for (int i = 0; i <= 9120; ++i) sweep << QPointF(470.0 + i * 0.025, 20);
  d.series = {line(sweep)};

  VyLineChart chart;
  chart.setContentsMargins(12, 14, 18, 0);
  chart.resize(1400, 700);
  chart.setData(d);
  // grab paints before it returns, so the asked values can be checked right away without running
  // the event loop.
  chart.grab();
  for (const double v : {0.0, 20.0, 40.0, 60.0, 70.0}) QVERIFY(askedY.contains(v));
  QVERIFY(askedX.contains(470.0));
  QVERIFY(askedX.contains(698.0));

  // New points in the same ranges: the labels are not asked again.
  askedX.clear();
  askedY.clear();
  // The changed point stays inside both axis ranges, so nothing the labels depend on has moved.
  d.series[0].spots[100].setY(65);
  chart.setData(d);
  chart.grab();
  QVERIFY(askedX.isEmpty());
  QVERIFY(askedY.isEmpty());

  // A new range, a new size or a bumped revision asks again.
  d.maxX = 608.0;
  chart.setData(d);
  chart.grab();
  QVERIFY(askedX.contains(608.0));
  // The list is emptied before each further change, so that each check proves its own change and
  // not an earlier one.
  askedX.clear();
  chart.resize(1000, 600);
  chart.grab();
  QVERIFY(askedX.contains(608.0));
  askedX.clear();
  // The widget keeps its size here; the margins alone change the plot.
  chart.setContentsMargins(0, 0, 0, 0);
  chart.grab();
  QVERIFY(askedX.contains(608.0));
  askedX.clear();
  // Ranges, size and margins are as before, so the raised revision alone has to bring the new
  // questions.
  d.titlesRevision++;
  chart.setData(d);
  chart.grab();
  QVERIFY(askedX.contains(470.0));
}

void TstVyLineChart::touchPicksNearestPerSeries_data() {
  QTest::addColumn<int>("pixelOffset");  // from the sweep point at 500 MHz
  QTest::addColumn<QList<VyTouchedSpot>>("touched");
  // Plot: x 100..1100 px for 400..500 MHz, so 10 px = 1 MHz. Sweep points every 2 MHz, analysis line at 450.
  const VyTouchedSpot sweepAt450{1, 25, QPointF(450, 30)};
  const VyTouchedSpot lineAt450{2, 0, QPointF(450, 0)};
  // Spot 25 of the sweep lies at 400 + 25 x 2 = 450. Series 0 has points only at 400 and 500, 500
  // px away, so it is missing from each row.
  QTest::newRow("on the analysis line") << 0 << QList<VyTouchedSpot>{sweepAt450, lineAt450};
  // 9 px right is 450.9, still nearer to 450 than to 452. At 11 px, 451.1, the sweep moves on to
  // spot 26, while the line at 450 is now too far off.
  QTest::newRow("9 px right") << 9 << QList<VyTouchedSpot>{{1, 25, QPointF(450, 30)}, lineAt450};
  QTest::newRow("11 px right: line out of reach") << 11 << QList<VyTouchedSpot>{{1, 26, QPointF(452, 30)}};
}

void TstVyLineChart::touchPicksNearestPerSeries() {
  QFETCH(int, pixelOffset);
  QFETCH(QList<VyTouchedSpot>, touched);
  VyLineChartData d;
  d.minX = 400;
  d.maxX = 500;
  d.minY = 0;
  d.maxY = 70;
  QList<QPointF> sweep;
  for (int f = 400; f <= 500; f += 2) sweep << QPointF(f, 30);
  d.series = {line({{400, 25}, {500, 25}}), line(sweep), line({{450, 0}, {450, 70}})};
  QList<QPair<VyTouchEvent, QList<VyTouchedSpot>>> events;
  d.touch.onTouch = [&](VyTouchEvent e, const QList<VyTouchedSpot>& s) { events.append({e, s}); };

  VyLineChart chart;
  chart.setContentsMargins(100, 0, 100, 0);
  chart.resize(1200, 400);
  chart.setData(d);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QCOMPARE(chart.plotRect(), QRectF(100, 0, 1000, 400));

  QTest::mouseMove(&chart, QPoint(600 + pixelOffset, 200));
  // The move may be delivered later, so the check keeps running the event loop until an event has
  // come.
  QTRY_VERIFY(!events.isEmpty());
  QCOMPARE(events.last().first, VyTouchEvent::hover);
  QCOMPARE(events.last().second, touched);
  QCOMPARE(chart.touchedSpots(), touched);
}

void TstVyLineChart::tapAndDragAreToldApart() {
  VyLineChartData d;
  d.minX = 0;
  d.maxX = 100;
  d.series = {line({{10, 0.5}, {50, 0.5}, {90, 0.5}})};
  QList<VyTouchEvent> kinds;
  QList<int> tappedIndex;
  d.touch.onTouch = [&](VyTouchEvent e, const QList<VyTouchedSpot>& s) {
    kinds << e;
    if (e == VyTouchEvent::tapUp && !s.isEmpty()) tappedIndex << s.first().spotIndex;
  };
  VyLineChart chart;
  chart.resize(1000, 300);
  chart.setData(d);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));

  // 1000 px stand for 0..100, so pixel 503 is x 50.3, which is 3 px from the spot at 50 with index
  // 1.
  QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(503, 100));
  QCOMPARE(tappedIndex, QList<int>{1});
  QVERIFY(kinds.contains(VyTouchEvent::press));

  kinds.clear();
  // The press lands exactly on the spot at x 10, so only the 200 px of movement afterwards can
  // keep the release from being a tap.
  QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(&chart, QPoint(300, 100));
  QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(300, 100));
  QVERIFY(kinds.contains(VyTouchEvent::drag));
  QCOMPARE(kinds.last(), VyTouchEvent::dragEnd);
  QVERIFY(!kinds.contains(VyTouchEvent::tapUp));
  // The one entry is left from the click above; the drag must not add a second.
  QCOMPARE(tappedIndex, QList<int>{1});
}

void TstVyLineChart::touchSwitchedOff() {
  VyLineChartData d;
  d.minX = 0;
  d.maxX = 100;
  d.series = {line({{50, 0.5}})};
  int calls = 0;
  d.touch.onTouch = [&](VyTouchEvent, const QList<VyTouchedSpot>&) { ++calls; };
  VyLineChart chart;
  chart.resize(1000, 300);
  chart.setData(d);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QTest::mouseMove(&chart, QPoint(500, 100));
  QTRY_COMPARE(chart.touchedSpots().size(), 1);

  // Switching touch off while the pointer rests on a point drops the highlight at once.
  d.touch.enabled = false;
  chart.setData(d);
  QVERIFY(chart.touchedSpots().isEmpty());
  // Counting starts anew after the switch, so only calls caused by the click are seen.
  calls = 0;
  QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(500, 100));
  QCOMPARE(calls, 0);
  QVERIFY(chart.touchedSpots().isEmpty());
}

void TstVyLineChart::tooltipAskedPerTouchedSpot() {
  VyLineChartData d;
  d.minX = 0;
  d.maxX = 100;
  // The pointer at 505 px lies 5 px from the spots at 50 and 51 but 405 px from the one at 10, so
  // series 0 and 2 are touched and series 1 is not.
  d.series = {line({{50, 0.2}}), line({{10, 0.5}}), line({{51, 0.8}})};
  QList<QList<VyTouchedSpot>> asked;
  d.touch.tooltipItems = [&](const QList<VyTouchedSpot>& spots) {
    asked << spots;
    // The answer holds one entry per spot in the same order, and entries left as nullopt carry no
    // tooltip. last() needs at least one spot.
    QList<std::optional<VyTooltipItem>> items(spots.size());
    items.last() = VyTooltipItem{QStringLiteral("CH: 7"), QFont(), Qt::white};
    return items;
  };
  d.touch.tooltip.fitInsideVertically = true;
  VyLineChart chart;
  chart.resize(1000, 300);
  chart.setData(d);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QTest::mouseMove(&chart, QPoint(505, 100));
  QTRY_VERIFY(!asked.isEmpty());
  const QList<VyTouchedSpot> spots = asked.last();
  QCOMPARE(spots.size(), 2);
  QCOMPARE(spots[0].seriesIndex, 0);
  QCOMPARE(spots[1].seriesIndex, 2);

  // The tooltip box is drawn above the point it belongs to (x = 510 px, y = 0.8 of the height from the bottom).
  const QImage image = chart.grab().toImage();
  const QColor box = d.touch.tooltip.background;
  // The point sits at y 300 - 0.8 x 300 = 60, and the checked pixel 20 px above it, at y 40.
  QCOMPARE(image.pixelColor(510, 60 - 16 - 4).rgb(), box.rgb());
  QVERIFY(image.pixelColor(510, 200).rgb() != box.rgb());
}

void TstVyLineChart::drawsSeriesClippedToPlot() {
  VyLineChartData d = spectrumLike(0, 100);
  VyLineSeries filled = line({{0, 10}, {50, 90}, {100, 10}});  // the peak is above the top
  filled.color = Qt::green;
  filled.width = 1;
  filled.filled = true;
  filled.fillColor = QColor(0, 255, 0);
  d.series = {filled};
  VyLineChart chart;
  chart.resize(540, 240);  // plot: 40..540 x 0..200
  chart.setData(d);
  const QImage image = renderAlone(chart);
  QCOMPARE(chart.plotRect(), QRectF(40, 0, 500, 200));
  // Pixel 290 is x (290 - 40) / 5 = 50, where the line peaks beyond the top, so everything below
  // is filled. Pixel 45 is x 1, where the line is only at 11.6, while row 100 stands for y 35.
  QCOMPARE(image.pixelColor(290, 150).rgb(), QColor(0, 255, 0).rgb());  // under the line: filled
  QCOMPARE(image.pixelColor(45, 100).rgb(), QColor(Qt::black).rgb());   // above the line: background
  QCOMPARE(qAlpha(image.pixel(290, 220)), 0);                           // below the plot: nothing
  QCOMPARE(qAlpha(image.pixel(20, 100)), 0);                            // the label strip stays clear
}

void TstVyLineChart::verticalLinesKeepOrderAndPlace() {
  // Analysis lines: full-height vertical lines, later ones over earlier ones.
  VyLineChartData d = spectrumLike(0, 100);
  const auto vertical = [](double x, QColor color) {
    VyLineSeries s = line({{x, 0}, {x, 70}});
    s.color = color;
    s.width = 2;
    // A square cap reaches half the pen width past each end, so a line from 0 to 70 would run out
    // of the plot if it were not clipped.
    s.cap = Qt::SquareCap;
    return s;
  };
  // Blue and yellow share x 60, so yellow showing there proves the drawing order.
  d.series = {vertical(20, Qt::red), vertical(60, Qt::blue), vertical(60, Qt::yellow), vertical(80, Qt::white)};
  VyLineChart chart;
  chart.resize(540, 240);  // plot: 40..540 x 0..200, 5 px per unit
  chart.setData(d);
  const QImage image = renderAlone(chart);
  QCOMPARE(image.pixelColor(140, 100).rgb(), QColor(Qt::red).rgb());
  // x 60 is pixel 40 + 60 x 5 = 340. Rows 5 and 195 lie near the plot's top and bottom, so the
  // line must span the full height.
  QCOMPARE(image.pixelColor(340, 5).rgb(), QColor(Qt::yellow).rgb());
  QCOMPARE(image.pixelColor(340, 195).rgb(), QColor(Qt::yellow).rgb());
  QCOMPARE(image.pixelColor(440, 100).rgb(), QColor(Qt::white).rgb());
  QCOMPARE(image.pixelColor(150, 100).rgb(), QColor(Qt::black).rgb());
  QCOMPARE(qAlpha(image.pixel(340, 220)), 0);  // clipped at the plot's bottom
}

void TstVyLineChart::emptyRangeDrawsAndTouchesNothing() {
  // Before a band is known both ends are 0.
  VyLineChartData d = spectrumLike(0, 0);
  d.series = {line({{0, 20}, {0, 20}})};
  int touches = 0;
  // Only reported spots are added up, so a call with an empty list is allowed.
  d.touch.onTouch = [&](VyTouchEvent, const QList<VyTouchedSpot>& s) { touches += int(s.size()); };
  VyLineChart chart;
  chart.resize(600, 300);
  chart.setData(d);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QVERIFY(!chart.grab().isNull());
  QTest::mouseMove(&chart, QPoint(300, 100));
  QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(300, 100));
  QCOMPARE(touches, 0);
}

// The widgets need a full application object, which this macro creates before it runs the slots.
QTEST_MAIN(TstVyLineChart)
#include "tst_vy_line_chart.moc"
