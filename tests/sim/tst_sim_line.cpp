/*
 * Drives a simulated serial line by a clock the tests keep by hand: request bytes go in through
 * receive() with a time in microseconds, and takeDue() gives back the reply bytes due by a given
 * time. Nothing here sleeps, so due times are checked to the exact microsecond. The framing and
 * fault tests use a line without delays, where requests and replies share time 0. Random faults
 * come from fixed seeds, so each run sees the same draws.
 */
#include "sim_line.h"
#include "sim_log.h"

#include <QtTest>

namespace {

const QByteArray kModelReply("$018D1282CC8CC\r");
const QByteArray kNameReply("$01CH 01 \r");

// Each call builds a new engine, so a name set in one test is not seen by another. The parse
// result is dereferenced unchecked: the rack text must stay valid.
SimEngine engine() { return SimEngine(*parseSimRack(QStringLiteral("01:synq8")), {4000, true, 1}); }

SimLine instantLine(SimFaults faults = {}, uint64_t seed = 1) { return SimLine(engine(), {false, 0}, faults, seed); }

}  // namespace

class TstSimLine : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void framesAreFoundInTheByteStream_data() {
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QByteArray>("replies");
    QTest::newRow("whole frame") << QByteArrayList{"%01A\r"} << kModelReply;
    QTest::newRow("frame torn across reads") << QByteArrayList{"%0", "1A", "\r"} << kModelReply;
    QTest::newRow("two frames in one read") << QByteArrayList{"%01A\r%01C\r"} << kModelReply + kNameReply;
    // The length is given because the second byte is NUL, where a plain C string would end.
    QTest::newRow("noise before the frame") << QByteArrayList{QByteArray("\xFF\x00x#", 4) + "%01A\r"} << kModelReply;
    QTest::newRow("line feed after CR") << QByteArrayList{"%01A\r\n", "%01C\r"} << kModelReply + kNameReply;
    // All three end in CR but miss the frame's shape: no %, a one-digit address, a lowercase
    // letter. They get no answer, not even an error.
    QTest::newRow("a line that is no frame") << QByteArrayList{"hello\r", "%1A\r", "%01a\r"} << QByteArray();
    QTest::newRow("endless noise is dropped")
        << QByteArrayList{QByteArray(SimLine::kMaxFrameBytes * 4, 'x'), "%01A\r"} << kModelReply;
    // The frame starts in the same read as the noise, so dropping the excess must keep the tail
    // that holds "%01".
    QTest::newRow("frame right after endless noise")
        << QByteArrayList{QByteArray(SimLine::kMaxFrameBytes * 4, 'x') + "%01", "A\r"} << kModelReply;
    QTest::newRow("no CR yet") << QByteArrayList{"%01A"} << QByteArray();
  }

  void framesAreFoundInTheByteStream() {
    QFETCH(QByteArrayList, reads);
    QFETCH(QByteArray, replies);
    SimLine line = instantLine();
    for (const QByteArray& bytes : reads) line.receive(bytes, 0);
    QCOMPARE(line.takeDue(0), replies);
    // Catches a reply queued for later, which takeDue(0) would not show. A request still without
    // its CR does not count as pending.
    QVERIFY(!line.hasPending());
  }

  void repliesTakeTheirTimeOnTheWire() {
    SimLine line(engine(), {true, 3000});
    line.receive("%01A\r", 1000);
    // The request crosses the wire (5 bytes, 434 us), the receiver thinks 3 ms, then 15 bytes follow in
    // adapter-sized packets, each handed over when its last byte has arrived.
    const int64_t start = 1000 + SimTiming::wireUs(5) + 3000;
    QCOMPARE(SimTiming::wireUs(5), int64_t(434));
    // start is 1000 + 434 + 3000 = 4434. The 15-byte reply goes out as 11 + 4 bytes, and both due
    // times count from start, not from the packet before.
    QCOMPARE(line.nextDueUs(), std::optional<int64_t>(start + SimTiming::wireUs(11)));
    QCOMPARE(line.takeDue(start + SimTiming::wireUs(11) - 1), QByteArray());
    QCOMPARE(line.takeDue(start + SimTiming::wireUs(11)), kModelReply.left(11));
    QCOMPARE(line.nextDueUs(), std::optional<int64_t>(start + SimTiming::wireUs(15)));
    QCOMPARE(line.takeDue(start + SimTiming::wireUs(15)), kModelReply.mid(11));
    QVERIFY(!line.nextDueUs());
  }

  // A slow receiver's reply comes late, and the replies asked for after it are not held up behind it.
  void lateLettersComeLateWithoutHoldingUpOthers() {
    SimFaults faults;
    faults.lateLetters = "C";
    faults.lateUs = 100000;
    SimLine line(engine(), {false, 3000}, faults);
    // This reply is due at 0 + 3000 + 100000 = 103000, the next one at 5000 + 3000 = 8000, so the
    // later request is answered first.
    line.receive("%01C\r", 0);
    line.receive("%01A\r", 5000);
    QCOMPARE(line.takeDue(8000), kModelReply);
    QCOMPARE(line.takeDue(102999), QByteArray());
    QCOMPARE(line.takeDue(103000), kNameReply);
    QCOMPARE(line.stats().late, 1);
    QCOMPARE(line.stats().replies, 2);
  }

  // --verbose must switch the frame lines on, not the category off.
  void verboseLogsFrames_data() {
    QTest::addColumn<bool>("verbose");
    QTest::newRow("plain") << false;
    QTest::newRow("verbose") << true;
  }
  void verboseLogsFrames() {
    QFETCH(bool, verbose);
    QLoggingCategory::setFilterRules(simLogRules(verbose));
    QVERIFY(lcSim().isInfoEnabled());
    QVERIFY(lcSim().isWarningEnabled());
    QCOMPARE(lcSim().isDebugEnabled(), verbose);
    // Filter rules hold for the whole process, so they must not leak into the next test.
    QLoggingCategory::setFilterRules(QString());
  }

  void repliesNeverOverlapOnTheBus() {
    SimLine line(engine(), {true, 3000});
    line.receive("%01A\r%01C\r", 0);
    const int64_t firstEnd = SimTiming::wireUs(5) + 3000 + SimTiming::wireUs(15);
    QCOMPARE(line.takeDue(firstEnd), kModelReply);
    // The second reply's own 3000 us latency runs out while the first still holds the bus, so it
    // starts right at firstEnd. Its 10 bytes fit one packet.
    QCOMPARE(line.nextDueUs(), std::optional<int64_t>(firstEnd + SimTiming::wireUs(10)));
    QCOMPARE(line.takeDue(firstEnd + SimTiming::wireUs(10)), kNameReply);
  }

  void withoutByteTimingOnlyTheLatencyCounts() {
    SimLine line(engine(), {false, 500});
    line.receive("%01A\r", 100);
    QCOMPARE(line.takeDue(599), QByteArray());
    QCOMPARE(line.takeDue(600), kModelReply);  // one piece
  }

  void droppedRepliesNeverArrive() {
    // The leading fault shares are dropped, garbled and stray bytes, in that order; 1.0 hits every
    // reply.
    SimLine line = instantLine({1.0, 0, 0});
    for (int i = 0; i < 10; ++i) line.receive("%01A\r", 0);
    QCOMPARE(line.takeDue(0), QByteArray());
    // A dropped reply still counts as a reply.
    QCOMPARE(line.stats().replies, 10);
    QCOMPARE(line.stats().dropped, 10);
    QCOMPARE(line.engine().channel(1)->settings.name, QByteArray("CH 01 "));
    line.receive("#01CVocal\r", 0);
    QCOMPARE(line.engine().channel(1)->settings.name, QByteArray("Vocal "));  // lost on the wire, still done
  }

  void garbledRepliesStillLookLikeFrames() {
    SimLine line = instantLine({0, 1.0, 0}, 7);
    for (int i = 0; i < 200; ++i) {
      line.receive("%01A\r", 0);
      const QByteArray got = line.takeDue(0);
      QCOMPARE(got.size(), kModelReply.size());
      QCOMPARE(got.front(), '$');
      QCOMPARE(got.back(), '\r');
      // A garbled byte must not become a second $, or the reader would see a new frame start.
      QCOMPARE(got.count('$'), 1);
      int differing = 0;
      for (qsizetype k = 0; k < got.size(); ++k) differing += got[k] != kModelReply[k];
      QCOMPARE(differing, 1);
    }
    QCOMPARE(line.stats().garbled, 200);
  }

  void strayBytesComeBeforeTheReply() {
    SimLine line = instantLine({0, 0, 1.0}, 3);
    QSet<qsizetype> lengths;
    for (int i = 0; i < 100; ++i) {
      line.receive("%01A\r", 0);
      const QByteArray got = line.takeDue(0);
      // Checked before chopped(), which needs at least that many bytes.
      QVERIFY(got.endsWith(kModelReply));
      const QByteArray noise = got.chopped(kModelReply.size());
      lengths.insert(noise.size());
      QVERIFY(!noise.contains('$') && !noise.contains('\r'));
    }
    QCOMPARE(lengths, (QSet<qsizetype>{1, 2, 3}));
  }

  void faultSharesAreRoughlyKept() {
    SimLine line = instantLine({0.25, 0.1, 0}, 11);
    for (int i = 0; i < 2000; ++i) line.receive("%01A\r", 0);
    const SimLine::Stats stats = line.stats();
    QCOMPARE(stats.replies, 2000);
    // 0.25 of 2000 is about 500 dropped; 0.1 of the 1500 left is about 150 garbled. The limits
    // leave room for chance.
    QVERIFY2(stats.dropped > 400 && stats.dropped < 600, qPrintable(QString::number(stats.dropped)));
    // Garbling is drawn only for replies that were not dropped.
    QVERIFY2(stats.garbled > 100 && stats.garbled < 200, qPrintable(QString::number(stats.garbled)));
  }
};

QTEST_GUILESS_MAIN(TstSimLine)
#include "tst_sim_line.moc"
