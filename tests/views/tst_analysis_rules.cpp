// The rules behind the analysis charts and the report, without widgets: axis labels, tooltips, the report's rows
// and the CSV the Spectrum tab and the CLI write.
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/vy_line_chart_data.h"
#include "providers/global_provider.h"
#include "providers/spectrum_csv.h"
#include "views/analysis/analysis_chart_rules.h"
#include "views/analysis/free_channel_upload_data_source.h"

#include <QApplication>
#include <QtTest>

using namespace AnalysisChartRules;

// Checks pure rule functions by comparing their results, turned into strings or small value lists,
// with fixed expectations. Most cases come as a pair: a slot ending in _data fills a table, and Qt
// Test runs its partner once per row, where QFETCH reads the columns by name. Optional texts pass
// through shown(), so a missing label is compared like any other string. The tooltip, max-hold and
// CSV cases build their spots with grid(), and the tooltip cases take their report entries from
// channels(), so a change to either helper shifts expectations in several tables.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(SpectrumChartState)

namespace {
// Stands for an empty optional in the expected columns, so a rule that wrongly returns an empty
// string still differs from one that returns nothing.
const QString kNone = QStringLiteral("<none>");
QString shown(const std::optional<QString>& text) { return text.value_or(kNone); }

// Spots lie 25 kHz apart from `start` in MHz, so three levels give 470.000, 470.025 and 470.050.
// Each frequency is computed from its index instead of by repeated adding, so rounding errors do
// not pile up along the grid.
QList<SpectrumSpot> grid(std::initializer_list<double> levels, double start = 470.0) {
  QList<SpectrumSpot> spots;
  int i = 0;
  for (double level : levels) spots.append({start + 0.025 * i++, level});
  return spots;
}

// The position in this list matters: the first analysis line belongs to entry 0, the next to entry
// 1. The tooltip rows also rely on there being exactly three entries.
QList<AnalyzedChannelInfo> channels() { return {{1, 470.100, 12.0}, {2, 470.300, 31.0}, {3, 470.500, 8.0}}; }
}  // namespace

// Qt Test finds the cases through the private slots and pairs them by name. Renaming a slot
// without its _data partner leaves its QFETCH calls without a table.
class TstAnalysisRules : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The axis runs in dBuV but is labelled in uV, 10^(dBuV / 20): 40 becomes 100 and 60 becomes
  // 1000. The value is cut to whole dB before matching, which is why 40.9 still gets a label while
  // 19.99 falls to 19 and gets none.
  void levelLabels_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("0 dBuV is 1 uV") << 0.0 << "1";
    QTest::newRow("20") << 20.0 << "10";
    QTest::newRow("40.9 truncates to 40") << 40.9 << "100";
    QTest::newRow("60") << 60.0 << "1000";
    QTest::newRow("top names the unit") << 70.0 << "uV";
    QTest::newRow("10 has none") << 10.0 << kNone;
    QTest::newRow("50 has none") << 50.0 << kNone;
    QTest::newRow("19.99 is not 20") << 19.99 << kNone;
  }
  void levelLabels() {
    QFETCH(double, value);
    QFETCH(QString, label);
    QCOMPARE(shown(levelLabel(value)), label);
  }

  // Only the two band ends are labelled, and only the upper one carries the unit. A band counts as
  // readable only if it starts above 400 and ends above its start; otherwise even a value equal to
  // one of its ends stays blank.
  void bandLabels_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("label");
    QTest::newRow("band start") << 470.0 << 470.0 << 542.0 << "470.000";
    QTest::newRow("band end with unit") << 542.0 << 470.0 << 542.0 << "542.000 MHz";
    QTest::newRow("inside the band") << 500.0 << 470.0 << 542.0 << kNone;
    QTest::newRow("band not read yet") << 0.0 << 0.0 << 0.0 << kNone;
    QTest::newRow("start of 400 is no band") << 400.0 << 400.0 << 542.0 << kNone;
    QTest::newRow("reversed band") << 542.0 << 542.0 << 470.0 << kNone;
  }
  void bandLabels() {
    QFETCH(double, value);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, label);
    QCOMPARE(shown(bandLabel(value, start, end)), label);
  }

  // Labels every 5 s counted from the start, and never the same text twice in a row.
  void timeLabels() {
    // Carries the last drawn text from one call to the next, so the values must be passed in axis
    // order with the same string.
    QString last;
    QStringList drawn;
    // Seconds are rounded before the 5 s check: 9.6 already draws 00:10, so 10.0 is suppressed as
    // a repeat, just as 0.4 and 5.2 are. Minutes do not roll over into hours, so 6000 s reads
    // 100:00.
    for (double v : {0.0, 0.4, 2.0, 5.0, 5.2, 9.6, 10.0, 65.0, 6000.0}) drawn << shown(timeLabel(v, last));
    QCOMPARE(drawn, (QStringList{"00:00", kNone, kNone, "00:05", kNone, "00:10", kNone, "01:05", "100:00"}));
  }

  // The window is always 30 s wide and counted in seconds since `start`. Up to 30 s it stays at 0
  // to 30; after that its right edge is the newest sample: 1047.5 - 1000 = 47.5, so it begins at
  // 17.5.
  void monitorWindow_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("cleared") << 0.0 << 0.0 << 0.0 << 30.0;
    QTest::newRow("first seconds grow from the left") << 1000.0 << 1012.5 << 0.0 << 30.0;
    QTest::newRow("exactly 30 s") << 1000.0 << 1030.0 << 0.0 << 30.0;
    QTest::newRow("follows the newest sample") << 1000.0 << 1047.5 << 17.5 << 47.5;
  }
  void monitorWindow() {
    QFETCH(double, start);
    QFETCH(double, last);
    QFETCH(double, from);
    QFETCH(double, to);
    // The namespace has to be spelled out because this slot has the same name and would hide the
    // function.
    QCOMPARE(AnalysisChartRules::monitorWindow(start, last), (TimeWindow{from, to}));
  }

  void colours() {
    QVERIFY(isFreeChannel(19.5, 19.6));
    QVERIFY(!isFreeChannel(19.6, 19.6));                                             // equal counts as interference
    // Each colour channel comes out at 0.6 of its value, rounded: 83 to 50, 255 to 153, 89 to 53.
    QCOMPARE(darkened(QColor::fromRgba(0xC853FF59)), QColor::fromRgba(0xC8329935));  // alpha kept
  }

  // The rule returns one text per touched spot, in the order touched, and at most one of them is
  // set. Without max hold the sweep is series 1 and the analysis lines start at 2; max hold moves
  // both up by one.
  void tooltips_data() {
    QTest::addColumn<QList<VyTouchedSpot>>("touched");
    QTest::addColumn<bool>("maxHold");
    QTest::addColumn<bool>("marks");  // intermodulation marks follow the three analysis lines
    QTest::addColumn<SpectrumChartState>("state");
    QTest::addColumn<QStringList>("texts");
    const QList<SpectrumSpot> spots = grid({10, 20, -999});
    // Spot 1 of the grid holds 20 dBuV, which is 10^(20 / 20) = 10.0 uV.
    const QString sweepText = QStringLiteral("470.025 MHz\n10.0 uV");
    // 12 dBuV is 3.98 uV, shown as 4.0; the 31 dBuV of the next entry gives 35.5.
    const QString ch1 = QStringLiteral("CH: 1\n470.100 MHz\n4.0 uV");
    const QString ch2 = QStringLiteral("CH: 2\n470.300 MHz\n35.5 uV");
    auto spot = [](int series, int index) { return VyTouchedSpot{series, index, {}}; };
    QTest::newRow("sweep alone") << QList<VyTouchedSpot>{spot(0, 0), spot(1, 1)} << false << false
                                 << SpectrumChartState::finish << QStringList{kNone, sweepText};
    QTest::newRow("no sweep run yet") << QList<VyTouchedSpot>{spot(1, 1)} << false << false << SpectrumChartState::none
                                      << QStringList{kNone};
    QTest::newRow("unmeasured spot") << QList<VyTouchedSpot>{spot(1, 2)} << false << false << SpectrumChartState::finish
                                     << QStringList{kNone};
    QTest::newRow("analysis line wins over the sweep")
        << QList<VyTouchedSpot>{spot(0, 0), spot(1, 1), spot(2, 0)} << false << false << SpectrumChartState::finish
        << QStringList{kNone, kNone, ch1};
    // The entry follows from the series, not from the spot's index: series 2 is the first analysis
    // line, hence CH 1, although index 1 was touched.
    QTest::newRow("first analysis line in series order wins")
        << QList<VyTouchedSpot>{spot(1, 1), spot(2, 1), spot(3, 0)} << false << false << SpectrumChartState::finish
        << QStringList{kNone, ch1, kNone};
    // Series 9 would be entry 7 of a list of three. It gets no text, yet it still counts as an
    // analysis line and silences the sweep.
    QTest::newRow("analysis line without a report entry")
        << QList<VyTouchedSpot>{spot(1, 1), spot(9, 0)} << false << false << SpectrumChartState::finish
        << QStringList{kNone, kNone};
    QTest::newRow("with max hold the sweep is series 2")
        << QList<VyTouchedSpot>{spot(1, 1), spot(2, 1)} << true << false << SpectrumChartState::finish
        << QStringList{kNone, sweepText};
    // With three entries the marks begin at series 2 + 3 = 5, so 5 and 6 no longer silence the
    // sweep.
    QTest::newRow("marks after the analysis lines are no analysis lines")
        << QList<VyTouchedSpot>{spot(1, 1), spot(5, 0), spot(6, 0)} << false << true << SpectrumChartState::finish
        << QStringList{sweepText, kNone, kNone};
    QTest::newRow("with max hold analysis starts at 3") << QList<VyTouchedSpot>{spot(2, 1), spot(4, 0)} << true << false
                                                        << SpectrumChartState::finish << QStringList{kNone, ch2};
  }
  void tooltips() {
    QFETCH(QList<VyTouchedSpot>, touched);
    QFETCH(bool, maxHold);
    QFETCH(bool, marks);
    QFETCH(SpectrumChartState, state);
    QFETCH(QStringList, texts);
    const QList<SpectrumSpot> spots = grid({10, 20, -999});
    SpectrumSeriesLayout layout = SpectrumSeriesLayout::withMaxHold(maxHold);
    // Ends the range of analysis lines right after the last entry; without it, any higher series
    // counts as an analysis line, as the row with series 9 shows.
    if (marks) layout.firstMark = layout.firstAnalysis + int(channels().size());
    QStringList got;
    for (const std::optional<QString>& t : spectrumTooltips(touched, layout, spots, channels(), state)) got << shown(t);
    QCOMPARE(got, texts);
  }

  // The carriers in the band and the products of the checked orders within it, each kind in its own colour.
  void imdMarks_data() {
    // Carriers are given in kHz, the band and the resulting marks in MHz. Each expected text reads
    // kind, frequency, how many times it occurs, and the mark's top; carriers come first, then
    // each kind by rising frequency.
    QTest::addColumn<QList<int>>("carriers");
    QTest::addColumn<double>("bandStart");
    QTest::addColumn<double>("bandEnd");
    QTest::addColumn<QString>("orders");  // checked orders; the carrier spacing has no marks of its own
    QTest::addColumn<QStringList>("marks");
    QTest::newRow("two carriers, band edges inclusive")
        << QList<int>{501000, 500000} << 499.0 << 503.0 << "2T3 3T3 2T5"
        << QStringList{"CC 500.000 x1 70", "CC 501.000 x1 70", "2T3 499.000 x1 50", "2T3 502.000 x1 50",
                       "2T5 503.000 x1 30"};  // 3 x 500 - 2 x 501 = 498 lies below the band
    // 2 x 500 - 495 = 505 is inside the band, while 2 x 495 - 500 = 490 and the fifth-order 3 x
    // 500 - 2 x 495 = 510 are not.
    QTest::newRow("a carrier outside the band still makes products")
        << QList<int>{495000, 500000} << 499.0 << 506.0 << "2T3 3T3 2T5"
        << QStringList{"CC 500.000 x1 70", "2T3 505.000 x1 50"};
    // Products are a + b - c: 500 + 501 - 502 = 499, 500 + 502 - 501 = 501 and 501 + 502 - 500 =
    // 503. The one at 501 stays a mark of its own beside the carrier there.
    QTest::newRow("three carriers, only 3T3 checked")
        << QList<int>{500000, 501000, 502000} << 497.0 << 505.0 << "3T3"
        << QStringList{"CC 500.000 x1 70",  "CC 501.000 x1 70",  "CC 502.000 x1 70",
                       "3T3 499.000 x1 40", "3T3 501.000 x1 40", "3T3 503.000 x1 40"};
    // Each receiver on 500 pairs with 501 separately, doubling 499 and 502. The two on 500 make no
    // product with each other, or 2 x 500 - 500 would add a mark at 500.
    QTest::newRow("two receivers on one frequency count twice")
        << QList<int>{500000, 501000, 500000} << 499.0 << 502.0 << "2T3"
        << QStringList{"CC 500.000 x2 70", "CC 501.000 x1 70", "2T3 499.000 x2 50", "2T3 502.000 x2 50"};
    QTest::newRow("no orders checked: carriers only")
        << QList<int>{500000, 501000} << 499.0 << 503.0 << "" << QStringList{"CC 500.000 x1 70", "CC 501.000 x1 70"};
    QTest::newRow("band not read yet") << QList<int>{500000, 501000} << 0.0 << 0.0 << "2T3 3T3 2T5" << QStringList{};
    QTest::newRow("no carriers") << QList<int>{} << 499.0 << 503.0 << "2T3 3T3 2T5" << QStringList{};
  }
  void imdMarks() {
    QFETCH(QList<int>, carriers);
    QFETCH(double, bandStart);
    QFETCH(double, bandEnd);
    QFETCH(QString, orders);
    QFETCH(QStringList, marks);
    CoordinationProfile profile;
    profile.twoTone3 = orders.contains(QLatin1String("2T3"));
    profile.threeTone3 = orders.contains(QLatin1String("3T3"));
    profile.twoTone5 = orders.contains(QLatin1String("2T5"));
    QStringList got;
    // Qualified because the slot's own name would otherwise be found first.
    for (const ImdMark& m : AnalysisChartRules::imdMarks(carriers, bandStart, bandEnd, profile)) {
      got << QStringLiteral("%1 %2 x%3 %4")
                 .arg(imdKindName(m.kind), QString::number(m.frequency, 'f', 3))
                 .arg(m.count)
                 .arg(m.top);
    }
    QCOMPARE(got, marks);
  }

  void imdMarkColoursDifferFromEachOtherAndTheAnalysisLines() {
    // Opaque, so the default line colours' alpha does not tell them apart.
    const QList<QRgb> taken{QColor::fromRgba(kDefaultPassChLineColor).rgb(),
                            QColor::fromRgba(kDefaultNoPassChLineColor).rgb(), kSweepColor.rgb(), qRgb(255, 0, 0)};
    // Grows with each kind, so every colour is checked against the earlier kinds as well as
    // against the taken ones.
    QList<QRgb> seen;
    for (ImdKind kind : {ImdKind::carrier, ImdKind::twoTone3, ImdKind::threeTone3, ImdKind::twoTone5}) {
      const QRgb c = imdMarkColor(kind).rgb();
      QVERIFY2(!seen.contains(c) && !taken.contains(c), qPrintable(imdKindName(kind)));
      seen << c;
    }
  }

  void maxHoldKeepsTheHighest() {
    SpectrumMaxHold hold;
    QList<SpectrumSpot> spots = grid({10, -999, 30});
    hold.take(spots);
    spots = grid({5, 25, 31});
    hold.take(spots);
    // Spot by spot the higher level stays: 10 over 5, 25 over the unmeasured -999, 31 over 30.
    QCOMPARE(hold.spots(spots), grid({10, 25, 31}));
    // Two spots instead of three drop what was held; merging would have kept the 10 in the first
    // place.
    hold.take(grid({1, 2}));  // another receiver's grid starts over
    QCOMPARE(hold.spots(grid({0, 0})), grid({1, 2}));
    hold.reset();
    QVERIFY(hold.isEmpty());
  }

  // Channels 2 and 7 fall out for their level and 5 because its measurement failed. By level the
  // quietest comes first, and 1 and 6, both at 10.0, keep channel order.
  void reportRows_data() {
    QTest::addColumn<bool>("byLevel");
    QTest::addColumn<QList<int>>("channels");
    QTest::newRow("channel order") << false << QList<int>{1, 3, 4, 6};
    QTest::newRow("by level, ties by channel") << true << QList<int>{4, 1, 6, 3};
  }
  void reportRows() {
    QFETCH(bool, byLevel);
    QFETCH(QList<int>, channels);
    const double threshold = 19.6;
    const QList<AnalyzedChannelInfo> entries{
        {1, 470.1, 10.0}, {2, 470.2, 19.6},  // exactly at the threshold: not free
        {3, 470.3, 15.5}, {4, 470.4, 2.0},  {5, 470.5, FreeChannelRule::kFailedLevel},
        {6, 470.6, 10.0}, {7, 470.7, 40.0}};
    QList<int> got;
    for (const AnalyzedChannelInfo& e : FreeChannelUploadDataSource::freeRows(entries, byLevel, threshold))
      got << e.channel;
    QCOMPARE(got, channels);
  }

  void reportCells() {
    FreeChannelUploadDataSource source;
    source.setGroup(3);
    // The first entry leaves its ChannelId at the default; the second sets one so that the last
    // column's user data can be checked below.
    source.buildDataRow({{7, 606.125, 12.5}, {9, 606.5, -3.5, ChannelId(0, 12)}}, false, 19.6);
    QCOMPARE(source.rowCount(), 2);
    QCOMPARE(source.index(0, FreeChannelUploadDataSource::ColGrAndCh).data().toString(), QStringLiteral("03-07"));
    QCOMPARE(source.index(0, FreeChannelUploadDataSource::ColFreq).data().toString(), QStringLiteral("606.125"));
    // 12.5 - 107 = -94.5 and -3.5 - 107 = -110.5: both cut toward zero
    QCOMPARE(source.index(0, FreeChannelUploadDataSource::Strength).data().toString(), QStringLiteral("-94"));
    QCOMPARE(source.index(1, FreeChannelUploadDataSource::Strength).data().toString(), QStringLiteral("-110"));
    QCOMPARE(source.index(1, FreeChannelUploadDataSource::ColAdd).data(Qt::UserRole).value<ChannelId>(),
             ChannelId(0, 12));
    // The expected header goes through the same font-dependent conversion, so the check does not
    // hinge on which glyphs the installed font has.
    QCOMPARE(source.headerData(0, Qt::Horizontal).toString(),
             OrvikCommonUI::drawableText(QStringLiteral("GR \uFF06 CH"), QApplication::font("QHeaderView")));
  }

  // The lines the Spectrum tab's Export and `rfdesk-cli sweep --csv` write: only where a step landed, never a
  // coarse step's fill nor a step that failed.
  void csv_data() {
    // The dBm figures are the dBuV levels minus 107: 10 becomes -97.0 and 11.5 becomes -95.5.
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<int>>("measuredKHz");
    QTest::addColumn<QString>("text");
    QTest::newRow("25 kHz: every measured spot")
        << 25 << QList<int>{470000, 470025, 470075} << "470.000,-97.0\n470.025,-95.5\n470.075,-77.0\n";
    // The band end lies 75 kHz from the start, off the 50 kHz raster, yet it is a landed step and
    // gets its line. 470.025 and 470.050 were not landed on here, so they must not appear.
    QTest::newRow("50 kHz: the steps and the band end")
        << 50 << QList<int>{470000, 470075} << "470.000,-97.0\n470.075,-77.0\n";
    QTest::newRow("50 kHz from an odd start") << 50 << QList<int>{470025, 470075} << "470.025,-95.5\n470.075,-77.0\n";
  }
  void csv() {
    QFETCH(int, step);
    QFETCH(QList<int>, measuredKHz);
    QFETCH(QString, text);
    const QHash<int, double> level{{470000, 10}, {470025, 11.5}, {470050, 20}, {470075, 30}};
    // Starts with every spot unmeasured, so only what the updates below write can reach the text.
    QList<SpectrumSpot> spots = grid({-999, -999, -999, -999});
    // Feeds the steps one at a time as a sweep would; the step width is passed along because a
    // coarse step also fills spots it did not land on.
    for (int kHz : measuredKHz) SpectrumGrid::updateFrequencyStrength(spots, 470.0, step, kHz / 1000.0, level[kHz]);
    QCOMPARE(SpectrumCsv::format(SpectrumCsv::measuredSpots(spots), SpectrumCsv::Unit::dBm), text);
    // In dBuV the level is written as it is, without the 107 offset.
    QCOMPARE(SpectrumCsv::format(grid({10}), SpectrumCsv::Unit::dBuV), QStringLiteral("470.000,10.0\n"));
  }
};

// Creates the application object before the slots run, which the font lookup in reportCells needs.
// The include below is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstAnalysisRules)
#include "tst_analysis_rules.moc"
