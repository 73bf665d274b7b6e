/*
 * Pins down how operator text, stored keys and line labels turn into a zero-based line index with
 * an address from 1 to 64, and back again. Qt Test runs a slot once per row of the table that its
 * _data partner fills, so a new case is one more row. The parsing table feeds text in one
 * direction, while the label table goes out to text and key and then back to the channel. The last
 * tests cover refused keys, sorting, hashing and the empty channel.
 */
#include "utils/channel_id.h"

#include <QHash>
#include <QtTest>

class TstChannelId : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // What the operator may write for a channel, and what is refused.
  void parsesWhatTheOperatorWrites_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("line");  // -1: no line given
    QTest::addColumn<int>("address");
    QTest::newRow("two digits") << "05" << true << -1 << 5;
    QTest::newRow("one digit") << "5" << true << -1 << 5;
    QTest::newRow("last address") << "64" << true << -1 << 64;
    QTest::newRow("with line") << "B:05" << true << 1 << 5;
    QTest::newRow("lower case line") << "a:05" << true << 0 << 5;
    QTest::newRow("line, one digit") << "A:5" << true << 0 << 5;
    // Labels go on after Z (25) with two letters: AA is 1 * 26 + 0 = 26.
    QTest::newRow("two-letter line") << "AA:12" << true << 26 << 12;
    // From here on the rows are refused, so their line and address are fillers that the test does
    // not compare.
    QTest::newRow("address 0") << "A:00" << false << 0 << 0;
    QTest::newRow("address 65") << "65" << false << 0 << 0;
    QTest::newRow("three digits") << "A:100" << false << 0 << 0;
    // The value would be 5, yet three digits are refused whatever they add up to.
    QTest::newRow("leading zeros") << "005" << false << 0 << 0;
    QTest::newRow("no line before the colon") << ":05" << false << 0 << 0;
    QTest::newRow("no address") << "A:" << false << 0 << 0;
    QTest::newRow("space") << " 05" << false << 0 << 0;
    QTest::newRow("space after the colon") << "A: 5" << false << 0 << 0;
    QTest::newRow("not an ASCII letter") << u8"\u00C4:05" << false << 0 << 0;
    QTest::newRow("three letters") << "ABC:05" << false << 0 << 0;
    QTest::newRow("hex") << "A:0x" << false << 0 << 0;
    // QChar::isDigit accepts these digits, so a parser that relied on it would read 05 here.
    QTest::newRow("Arabic-Indic digits") << u8"\u0660\u0665" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
  }
  void parsesWhatTheOperatorWrites() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, line);
    QFETCH(int, address);
    const std::optional<ChannelRef> ref = parseChannel(text);
    QCOMPARE(ref.has_value(), valid);
    // A refused text leaves the optional empty, and reading through it below would be undefined.
    if (!valid) return;
    // A missing line becomes -1 because 0 already means line A.
    QCOMPARE(ref->line.value_or(-1), line);
    QCOMPARE(ref->address, address);
  }

  // Labels, texts and keys, and that a key reads back as the channel it was written for.
  void labelsTextsAndKeys_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("A") << 0 << "A" << "A:07" << "07";
    QTest::newRow("B") << 1 << "B" << "B:07" << "B07";
    QTest::newRow("Z") << 25 << "Z" << "Z:07" << "Z07";
    QTest::newRow("AA") << 26 << "AA" << "AA:07" << "AA07";
    QTest::newRow("AZ") << 51 << "AZ" << "AZ:07" << "AZ07";
    // The step from AZ to BA checks the carry: 1 * 26 + 25 = 51, then 2 * 26 + 0 = 52.
    QTest::newRow("BA") << 52 << "BA" << "BA:07" << "BA07";
  }
  void labelsTextsAndKeys() {
    QFETCH(int, line);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, key);
    // A one-digit address shows that texts and keys pad it to two digits.
    const ChannelId id(line, 7);
    QCOMPARE(ChannelId::lineLabel(line), label);
    QCOMPARE(ChannelId::lineOfLabel(label), std::optional<int>(line));
    QCOMPARE(ChannelId::lineOfLabel(label.toLower()), std::optional<int>(line));
    QCOMPARE(id.text(true), text);
    QCOMPARE(id.text(false), QStringLiteral("07"));
    QCOMPARE(id.key(), key);
    QCOMPARE(ChannelId::fromKey(key), std::optional<ChannelId>(id));
  }

  // A05 is refused because the first line's key is the bare address, 05, which leaves one spelling
  // per channel. B00 and B65 lie just outside the address range.
  void keysThatAreNotChannels() {
    for (const char* key : {"", "A05", "B", "B00", "B65", "05x", "ABC05", "-5"})
      QVERIFY2(!ChannelId::fromKey(QString::fromLatin1(key)).has_value(), key);
  }

  // Channels sort by line, then address, and the same address on two lines is two channels.
  void orderAndHash() {
    QList<ChannelId> ids{ChannelId(1, 2), ChannelId(0, 9), ChannelId(1, 1), ChannelId(0, 3)};
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<ChannelId>{ChannelId(0, 3), ChannelId(0, 9), ChannelId(1, 1), ChannelId(1, 2)}));
    // If equality ignored the line, the second entry would replace the first and the size would be
    // 1.
    QHash<ChannelId, QString> names{{ChannelId(0, 5), QStringLiteral("A")}, {ChannelId(1, 5), QStringLiteral("B")}};
    QCOMPARE(names.size(), 2);
    QCOMPARE(names.value(ChannelId::onFirstLine(5)), QStringLiteral("A"));
    QVERIFY(ChannelId().isNone());
    QVERIFY(!ChannelId::onFirstLine(1).isNone());
  }
};

QTEST_GUILESS_MAIN(TstChannelId)
#include "tst_channel_id.moc"
