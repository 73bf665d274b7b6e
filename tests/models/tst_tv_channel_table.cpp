/*
 * Tests how channel tables are parsed, queried and found among the assets.
 * TvChannelTable::fromText() turns tab-separated text into channel ranges by way of splitRows(),
 * and queryChannel() finds the channel for a frequency. TvChannelHelper lists the tables named in
 * the asset manifest and loads one by its country key. The first tests use small texts and
 * temporary folders; the last one walks the tables that ship with the program and checks that
 * their rows follow on from each other.
 */
#include "models/tv_channel_helper.h"
#include "models/tv_channel_table.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

// Lets addColumn and QFETCH carry these types through the test data, which is stored as meta-type
// values.
Q_DECLARE_METATYPE(ChannelRange)
Q_DECLARE_METATYPE(QList<ChannelRange>)

namespace {
// Gives a braced list its type, and its parentheses keep the commas inside from splitting a
// macro's arguments.
QList<ChannelRange> ranges(std::initializer_list<ChannelRange> list) { return QList<ChannelRange>(list); }
}  // namespace

namespace QTest {
// QCOMPARE prints values through this when a comparison fails. Qt Test frees the result with
// delete[], so it has to be a qstrdup() copy rather than a pointer into the temporary.
template <>
char* toString(const ChannelRange& r) {
  return qstrdup(QByteArray::number(r.channel) + ' ' + QByteArray::number(r.start) + ' ' + QByteArray::number(r.end));
}
// Two rows print as "(21 470 478)(22 478 486)"; an empty list prints as "(none)" so that a failure
// message is not blank.
template <>
char* toString(const QList<ChannelRange>& list) {
  QByteArray text;
  for (const ChannelRange& r : list)
    text +=
        '(' + QByteArray::number(r.channel) + ' ' + QByteArray::number(r.start) + ' ' + QByteArray::number(r.end) + ')';
  return qstrdup(text.isEmpty() ? "(none)" : text.constData());
}
}  // namespace QTest

class TstTvChannelTable : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keepsOnlyRowsOfThreePositiveIntegers_data();
  void keepsOnlyRowsOfThreePositiveIntegers();
  void quotedFieldsFollowCsvRules();
  void queryRoundsToWholeMhzAndFirstRowWins_data();
  void queryRoundsToWholeMhzAndFirstRowWins();
  void listsAndLoadsTablesThroughTheManifest();
  void missingManifestOrTableYieldsNothing();
  void shippedTablesCoverTheirPlans_data();
  void shippedTablesCoverTheirPlans();
};

void TstTvChannelTable::keepsOnlyRowsOfThreePositiveIntegers_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<ChannelRange>>("expected");
  QTest::newRow("plain rows, CR LF") << "21\t470\t478\r\n22\t478\t486\r\n" << ranges({{21, 470, 478}, {22, 478, 486}});
  QTest::newRow("no final line end") << "21\t470\t478\r\n22\t478\t486" << ranges({{21, 470, 478}, {22, 478, 486}});
  // Three fields, the right number, but none is an integer; this is how a heading is skipped
  // without being recognised as one.
  QTest::newRow("heading row of three words") << "Channel\tStart\tEnd\r\n21\t470\t478\r\n" << ranges({{21, 470, 478}});
  QTest::newRow("one-field note") << "\"# plan note, 470-862 MHz\"\r\n21\t470\t478\r\n" << ranges({{21, 470, 478}});
  QTest::newRow("two or four fields") << "21\t470\r\n21\t470\t478\t9\r\n22\t478\t486\r\n" << ranges({{22, 478, 486}});
  // The bad value sits in a different field in each of the first three rows. The last row shows
  // that a rejected row does not end the parsing.
  QTest::newRow("zero, negative, fraction") << "0\t470\t478\r\n21\t-470\t478\r\n21\t470\t478.5\r\n22\t478\t486\r\n"
                                            << ranges({{22, 478, 486}});
  // 99999999999 exceeds the 32-bit limit of 2147483647, so the row is dropped rather than wrapped
  // or clamped.
  QTest::newRow("number too large for an int") << "21\t470\t99999999999\r\n" << ranges({});
  QTest::newRow("empty field") << "21\t\t478\r\n" << ranges({});
  QTest::newRow("blank lines") << "\r\n\r\n21\t470\t478\r\n\r\n" << ranges({{21, 470, 478}});
  QTest::newRow("bare LF line ends") << "21\t470\t478\n22\t478\t486\n" << ranges({{21, 470, 478}, {22, 478, 486}});
  QTest::newRow("spaces around numbers") << " 21 \t470 \t 478\r\n" << ranges({{21, 470, 478}});
  // Without a TAB the whole line is a single field.
  QTest::newRow("commas are not separators") << "21,470,478\r\n" << ranges({});
  QTest::newRow("empty text") << "" << ranges({});
}

void TstTvChannelTable::keepsOnlyRowsOfThreePositiveIntegers() {
  QFETCH(QString, text);
  QFETCH(QList<ChannelRange>, expected);
  QCOMPARE(TvChannelTable::fromText(text).ranges(), expected);
}

void TstTvChannelTable::quotedFieldsFollowCsvRules() {
  // Quotes are removed; a quoted TAB or line end belongs to its field, a doubled quote is one quote.
  const QString text = QStringLiteral(
      "\"21\"\t\"470\"\t\"478\"\r\n"
      "\"a\tb\"\tc\r\n"
      "\"x\r\ny\"\t\"say \"\"hi\"\"\"\t3\r\n"
      "4\"5\t6\t7\r\n");
  const QList<QStringList> rows = TvChannelTable::splitRows(text);
  // The text has five line ends but four rows: the one inside quotes belongs to a field, and the
  // last one opens no empty row.
  QCOMPARE(rows.size(), 4);
  QCOMPARE(rows[0], (QStringList{"21", "470", "478"}));
  QCOMPARE(rows[1], (QStringList{"a\tb", "c"}));
  QCOMPARE(rows[2], (QStringList{"x\r\ny", "say \"hi\"", "3"}));
  QCOMPARE(rows[3], (QStringList{"4\"5", "6", "7"}));  // a quote inside a bare field is just a character

  // The quoted TAB keeps "a<TAB>b" one field, so that row has two fields and is skipped, not read as three.
  QCOMPARE(TvChannelTable::fromText(QStringLiteral("\"1\t2\"\t3\t4\r\n22\t478\t486\r\n")).ranges(),
           ranges({{22, 478, 486}}));
  // Of the four rows above only the first survives: the second has two fields, and the third and
  // fourth each hold text that is not a number.
  QCOMPARE(TvChannelTable::fromText(text).ranges(), ranges({{21, 470, 478}}));
  // An unclosed quote swallows the rest of the text into one field.
  QCOMPARE(TvChannelTable::fromText(QStringLiteral("\"21\t470\t478\r\n22\t478\t486\r\n")).ranges(), ranges({}));
}

// A frequency is rounded to whole MHz and then matched against start <= f < end in row order; 0
// means that no row matched.
void TstTvChannelTable::queryRoundsToWholeMhzAndFirstRowWins_data() {
  QTest::addColumn<double>("frequency");
  QTest::addColumn<int>("channel");
  QTest::newRow("lower edge") << 470.0 << 21;
  QTest::newRow("just below the upper edge") << 477.499 << 21;
  // 477.5 becomes 478, which is the excluded end of channel 21 and the start of 22.
  QTest::newRow("half rounds up into the next channel") << 477.5 << 22;
  QTest::newRow("half below the lower edge rounds in") << 469.5 << 21;
  QTest::newRow("just below that") << 469.499 << 0;
  // 490 lies both in channel 23 (486 to 494) and in 99 (488 to 496); the earlier row decides.
  QTest::newRow("overlap: first row wins") << 490.0 << 23;
  QTest::newRow("gap between rows") << 520.0 << 0;
  QTest::newRow("upper edge is exclusive") << 550.0 << 0;
  QTest::newRow("zero") << 0.0 << 0;
  QTest::newRow("negative half away from zero") << -0.5 << 0;
  // Converting NaN, infinity or 1e300 to int is undefined in C++, so these rows need an answer
  // that does not depend on such a cast.
  QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
  QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0;
  QTest::newRow("beyond int range") << 1e300 << 0;
}

void TstTvChannelTable::queryRoundsToWholeMhzAndFirstRowWins() {
  QFETCH(double, frequency);
  QFETCH(int, channel);
  const TvChannelTable table = TvChannelTable::fromText(QStringLiteral(
      "Channel\tLower\tUpper\r\n21\t470\t478\r\n22\t478\t486\r\n23\t486\t494\r\n99\t488\t496\r\n40\t542\t550\r\n"));
  QCOMPARE(table.queryChannel(frequency), channel);
}

void TstTvChannelTable::listsAndLoadsTablesThroughTheManifest() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("assets/tv_channels")));
  const auto write = [&](const QString& rel, const QByteArray& content) {
    QFile f(dir.filePath(rel));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  };
  // japan comes before atlantis.v2 here, yet the list is expected in sorted order. Only the final
  // ".csv" is cut off, so "atlantis.v2" keeps its dot. That table has no file on disk, which shows
  // that the listing relies on the manifest alone.
  write(QStringLiteral("AssetManifest.json"),
        R"({"assets/images/logo.png":["assets/images/logo.png"],)"
        R"("assets/tv_channels/japan.csv":["assets/tv_channels/japan.csv"],)"
        R"("assets/tv_channels/atlantis.v2.csv":["assets/tv_channels/atlantis.v2.csv"]})");
  // The literal is split after the byte-order mark because a hex escape takes in every hex digit
  // that follows: "\xBF13" would be read as one escape.
  write(QStringLiteral("assets/tv_channels/japan.csv"),
        "\xEF\xBB\xBF"
        "13\t470\t476\r\n");

  const TvChannelHelper helper(dir.path());
  QCOMPARE(QCoro::waitFor(helper.listCountries()), (QStringList{"atlantis.v2", "japan"}));
  const auto table = QCoro::waitFor(helper.loadTableWithCountry(QStringLiteral("japan")));
  QVERIFY(table);
  // A byte-order mark at the start does not spoil the first row.
  QCOMPARE(table->ranges(), ranges({{13, 470, 476}}));
}

void TstTvChannelTable::missingManifestOrTableYieldsNothing() {
  QTemporaryDir dir;
  const TvChannelHelper helper(dir.path());
  QCOMPARE(QCoro::waitFor(helper.listCountries()), QStringList());
  QVERIFY(!QCoro::waitFor(helper.loadTableWithCountry(QStringLiteral("usa"))));
  // Neither broken JSON nor valid JSON whose top level is an array yields a table; the manifest
  // has to be an object.
  QCOMPARE(TvChannelHelper::_listAssets("not json"), QStringList());
  QCOMPARE(TvChannelHelper::_listAssets("[\"assets/tv_channels/usa.csv\"]"), QStringList());
}

// Each row gives the channel width in MHz, the first and last range, and one frequency with its
// expected channel.
void TstTvChannelTable::shippedTablesCoverTheirPlans_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("width");
  QTest::addColumn<ChannelRange>("first");
  QTest::addColumn<ChannelRange>("last");
  QTest::addColumn<double>("probe");
  QTest::addColumn<int>("probeChannel");
  QTest::newRow("australia") << "australia" << 7 << ChannelRange{28, 526, 533} << ChannelRange{51, 687, 694} << 575.0
                             << 35;
  // Channels 13 to 24 fill 470 to 566 and channel 25 starts at 606, so 610 probes the first
  // channel after the gap.
  QTest::newRow("china") << "china" << 8 << ChannelRange{13, 470, 478} << ChannelRange{68, 950, 958} << 610.0 << 25;
  QTest::newRow("europe") << "europe" << 8 << ChannelRange{21, 470, 478} << ChannelRange{69, 854, 862} << 610.0 << 38;
  QTest::newRow("japan") << "japan" << 6 << ChannelRange{13, 470, 476} << ChannelRange{52, 704, 710} << 557.0 << 27;
  QTest::newRow("taiwan") << "taiwan" << 6 << ChannelRange{14, 470, 476} << ChannelRange{51, 692, 698} << 533.0 << 24;
  // 611 lies above the last range, which ends at 608, so the lookup finds nothing.
  QTest::newRow("usa") << "usa" << 6 << ChannelRange{14, 470, 476} << ChannelRange{36, 602, 608} << 611.0 << 0;
}

void TstTvChannelTable::shippedTablesCoverTheirPlans() {
  QFETCH(QString, key);
  QFETCH(int, width);
  QFETCH(ChannelRange, first);
  QFETCH(ChannelRange, last);
  QFETCH(double, probe);
  QFETCH(int, probeChannel);

  // Without a folder argument the helper reads the program's own assets.
  const TvChannelHelper helper;
  QCOMPARE(QCoro::waitFor(helper.listCountries()),
           (QStringList{"australia", "china", "europe", "japan", "taiwan", "usa"}));
  const auto table = QCoro::waitFor(helper.loadTableWithCountry(key));
  QVERIFY(table);
  const QList<ChannelRange>& rows = table->ranges();
  QVERIFY(!rows.isEmpty());
  QCOMPARE(rows.first(), first);
  QCOMPARE(rows.last(), last);
  // Equal widths, consecutive numbers and touching edges, together with the first and last rows
  // checked above, pin down every row in between.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const ChannelRange& r = rows[i];
    QVERIFY2(r.end - r.start == width, qPrintable(QStringLiteral("channel %1").arg(r.channel)));
    QVERIFY(r.start >= 470 && r.end <= 960);
    if (i == 0) continue;
    // Channel numbers count up by one; the next channel starts where the last ended, except across China's
    // 566-606 MHz gap.
    QCOMPARE(r.channel, rows[i - 1].channel + 1);
    // The start of China's channel 25 is exempt here but still fixed by the last row: 44 channels
    // of 8 MHz ending at 958 must begin at 606.
    if (!(key == u"china" && r.channel == 25)) QCOMPARE(r.start, rows[i - 1].end);
  }
  QCOMPARE(table->queryChannel(probe), probeChannel);
}

QTEST_GUILESS_MAIN(TstTvChannelTable)
#include "tst_tv_channel_table.moc"
