/*
 * Checks request and reply transactions on a shared line in layers: first the command record and
 * the byte framer, fed by hand, then the lock that queues senders, then whole sends over an
 * in-memory link. In the link tests a send takes its turn, innerSend records the frame and calls
 * onWritten, and timers feed bytes back through onReceivedData while waitFor runs the event loop.
 * The tests share no state, as each builds its own link, mutex or record. Timing cases rely on
 * gaps of a few milliseconds between a time limit and a reply, so a delay can't be changed without
 * checking the others in the same test.
 */
#include "../log_tap.h"
#include "orvik_connect/async_mutex.h"
#include "orvik_connect/direct_resume.h"
#include "orvik_connect/orvik_connect.h"
#include "orvik_connect/reply_framer.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// An in-memory transport: records every written frame and lets a test play the receivers.
class MemoryLink : public OrvikConnect {
 public:
  // Frames in the order they went out, CR included; a refused write leaves no entry, so tests also
  // use it to show that nothing was sent.
  QStringList written;
  // While false, innerSend reports failure without recording the frame or calling onWritten.
  bool writable = true;
  std::chrono::milliseconds writeTakes{0};  // innerSend suspends this long before the frame is written
  // Runs inside innerSend, once the frame is in `written` but before send() learns that the write
  // succeeded. A test may therefore answer later through replyLater, or at once by calling
  // onReceivedData.
  std::function<void(MemoryLink&, const OrvikCommand&)> onWritten;

  // Delivers bytes to the link after `after`, as the reader's queued chunks would come.
  void replyLater(std::chrono::milliseconds after, const QByteArray& bytes) {
    // The link is the timer's context object, so a reply still pending when the link is deleted is
    // discarded. The bytes are captured by value because the caller's array may be gone when the
    // timer fires.
    QTimer::singleShot(after, this, [this, bytes] { onReceivedData(bytes); });
  }

 protected:
  // Returning false tells send() that the frame never went out: the transaction then ends as
  // `unknown`, without waiting for a reply or taking its pause.
  QCoro::Task<bool> innerSend(OrvikCommand& record) override {
    if (writeTakes.count() > 0) {
      // The link can be deleted while this coroutine sleeps. After the co_await the pointer has to
      // be tested before any member is touched, since `this` may dangle by then.
      const QPointer<MemoryLink> alive(this);
      co_await QCoro::sleepFor(writeTakes);
      if (!alive) co_return false;
    }
    // Read after the sleep, so what counts is the value at the end of the write, not at its start.
    if (!writable) co_return false;
    written << record.command;
    if (onWritten) onWritten(*this, record);
    co_return true;
  }
};

// Notes when the caller gets its result, which can be later than the moment the next frame is
// written. The link and the event list are held by reference across the suspension and must
// outlive the task, while the frame is taken by value.
QCoro::Task<OrvikCommand> sendAndNote(OrvikConnect& link, QString frame, qint64 timeout, qint64 delay,
                                      QStringList& events) {
  // Copied before the frame is moved into send(); trimming also removes the CR, so the expected
  // events stay readable.
  const QString name = frame.trimmed();
  OrvikCommand record = co_await link.send(std::move(frame), timeout, delay);
  events << QStringLiteral("done ") + name;
  co_return record;
}

// Takes the lock and keeps it; the test unlocks.
QCoro::Task<> lockOnce(AsyncMutex& mutex, QString name, QStringList& events) {
  // False means the mutex was destroyed during the wait. The coroutine then holds nothing and must
  // not touch `mutex` again.
  const bool locked = co_await mutex.lock();
  events << (locked ? QStringLiteral("got ") : QStringLiteral("abandoned ")) + name;
}

// Takes the lock and hands it on at once, without waiting.
QCoro::Task<> lockAndRelease(AsyncMutex& mutex, QString name, QStringList& events) {
  const bool locked = co_await mutex.lock();
  events << QStringLiteral("got ") + name;
  // Without the lock there is nothing to release, and the reference may already point to a
  // destroyed mutex.
  if (locked) mutex.unlock();
}

}  // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in `_data` is not a
// test: it fills the table for the slot of the same name, which runs once for each row.
class TstOrvikConnect : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void commandFromFrame();
  void handleRecvData_data();
  void handleRecvData();
  void replyLayout_data();
  void replyLayout();
  void bytesAndHex();
  void framerKeepsOnlyFrames_data();
  void framerKeepsOnlyFrames();

  void mutexServesInArrivalOrder();
  void handOverChainGoesThroughEventLoop();
  void mutexGoneReleasesWaiters();

  void replyTornAcrossChunks();
  void replyFromAnotherAddressTimesOut();
  void broadcast_data();
  void broadcast();
  void noWaitSends_data();
  void noWaitSends();
  void frameNotWritten();
  void sendsRunInCallOrderWithPauses();
  void sequenceWraps();
  void lateReplies_data();
  void lateReplies();
  void staleRepliesAreNotCredited_data();
  void staleRepliesAreNotCredited();
  void replyBeforeWaitStarts_data();
  void replyBeforeWaitStarts();
  void nextFrameLeavesWithTheReply();
  void linkDeletedWithTransactionsPending();
};

// The address is the two characters after the lead character, and address 00 makes the command a
// broadcast. A fresh record starts with status unknown, sequence 0 and no received data.
void TstOrvikConnect::commandFromFrame() {
  const OrvikCommand read(QStringLiteral("%05N\r"), 80);
  QCOMPARE(read.address(), QStringLiteral("05"));
  QVERIFY(!read.isBroadcast);
  QCOMPARE(read.status, OrvikCmdStatus::unknown);
  QCOMPARE(read.timeout, 80);
  QCOMPARE(read.sequence, 0);
  QVERIFY(read.recvData.isEmpty());

  const OrvikCommand broadcast(QStringLiteral("#00A1\r"), 350);
  QCOMPARE(broadcast.address(), QStringLiteral("00"));
  QVERIFY(broadcast.isBroadcast);
}

void TstOrvikConnect::handleRecvData_data() {
  QTest::addColumn<QString>("request");
  QTest::addColumn<QList<QByteArray>>("chunks");
  QTest::addColumn<int>("completesAt");   // index of the chunk that completes the reply; -1: never
  QTest::addColumn<QString>("recvData");  // after the last chunk

  const QString read01 = QStringLiteral("%01A\r");
  using Chunks = QList<QByteArray>;
  QTest::newRow("whole reply") << read01 << Chunks{"$01ABC\r"} << 0 << "$01ABC";
  QTest::newRow("reply torn across reads") << read01 << Chunks{"$0", "1AB", "C\r"} << 2 << "$01ABC";
  QTest::newRow("torn right before the CR") << read01 << Chunks{"$01ABC", "\r"} << 1 << "$01ABC";
  // The length is passed explicitly because the bytes contain a NUL, at which a plain C string
  // would end.
  QTest::newRow("stray bytes before the reply")
      << read01 << Chunks{QByteArray("\xff\x00", 2) + "$01ABC\r"} << 0 << "$01ABC";
  QTest::newRow("bytes after the CR dropped") << read01 << Chunks{"$01ABC\r$0"} << 0 << "$01ABC";
  // One call can complete more than one reply. Both carry address 01, and the later one replaces
  // the earlier.
  QTest::newRow("two replies in one chunk: last wins") << read01 << Chunks{"$01A\r$01B\r"} << 0 << "$01B";
  QTest::newRow("doubled reply") << read01 << Chunks{"$01ABC\r$01ABC\r"} << 0 << "$01ABC";
  // A frame from another address stays in recvData but does not complete the command, so recvData
  // alone doesn't prove success.
  QTest::newRow("reply from another address") << read01 << Chunks{"$02ABC\r"} << -1 << "$02ABC";
  QTest::newRow("another address, then ours") << read01 << Chunks{"$02ABC\r", "$01XYZ\r"} << 1 << "$01XYZ";
  // Only a CR after the `$` ends a reply. Here the leading CR is skipped, "$01A" is kept, and the
  // second chunk completes "$01ABC".
  QTest::newRow("CR before the dollar") << read01 << Chunks{"\r$01A", "BC\r"} << 1 << "$01ABC";
  QTest::newRow("short frame is no reply") << read01 << Chunks{"$0\r"} << -1 << "$0";
  QTest::newRow("short frame, then a reply") << read01 << Chunks{"$0\r", "$01Z\r"} << 1 << "$01Z";
  QTest::newRow("garbled address") << read01 << Chunks{"$0x1ABC\r"} << -1 << "$0x1ABC";
  QTest::newRow("no CR yet") << read01 << Chunks{"$01ABC"} << -1 << "$01ABC";
  QTest::newRow("high bytes stay one character each") << read01 << Chunks{"$01\xe9\x80\r"} << 0 << "$01\u00e9\u0080";
  QTest::newRow("broadcast: any first byte") << "#00A1\r" << Chunks{"x"} << 0 << "x";
}

// Feeds all chunks even after the reply is complete, so recvData is checked as it stands after the
// last one.
void TstOrvikConnect::handleRecvData() {
  QFETCH(QString, request);
  QFETCH(QList<QByteArray>, chunks);
  QFETCH(int, completesAt);
  QFETCH(QString, recvData);

  OrvikCommand record(request, 80);
  int completed = -1;
  for (int i = 0; i < chunks.size(); ++i) {
    // The test on `completed` keeps the index of the first completing chunk; a later one must not
    // overwrite it.
    if (record.handleRecvData(chunks[i]) && completed < 0) completed = i;
  }
  QCOMPARE(completed, completesAt);
  QCOMPARE(record.recvData, recvData);
}

void TstOrvikConnect::replyLayout_data() {
  QTest::addColumn<QList<QByteArray>>("chunks");
  QTest::addColumn<int>("completesAt");
  QTest::addColumn<QString>("recvData");
  QTest::addColumn<int>("misfits");
  using Chunks = QList<QByteArray>;
  // The request asks for four hex digits after the address.
  QTest::newRow("fits") << Chunks{"$014970\r"} << 0 << "$014970" << 0;
  QTest::newRow("longer still fits") << Chunks{"$0149701234\r"} << 0 << "$0149701234" << 0;
  QTest::newRow("an acknowledgement is someone else's") << Chunks{"$01R\r"} << -1 << "" << 1;
  QTest::newRow("not hex") << Chunks{"$0149G0\r"} << -1 << "" << 1;
  QTest::newRow("a misfit, then ours") << Chunks{"$01R\r", "$014970\r"} << 1 << "$014970" << 1;
  // Chunk 1 ends the misfit "$01R", which is dropped and counted, but the "$0149" behind it in the
  // same chunk must survive. Chunk 2 adds "70" and the CR, giving "$014970" at index 2.
  QTest::newRow("a misfit torn before ours") << Chunks{"$01", "R\r$0149", "70\r"} << 2 << "$014970" << 1;
}

// Unlike a frame from another address, a reply refused by `accepts` is removed from recvData and
// counted in dropped(), so the record can go on to take the right one.
void TstOrvikConnect::replyLayout() {
  QFETCH(QList<QByteArray>, chunks);
  QFETCH(int, completesAt);
  QFETCH(QString, recvData);
  QFETCH(int, misfits);
  OrvikCommand record(QStringLiteral("%01I\r"), 80);
  record.accepts = [](QStringView reply) {
    // Seven is one `$`, two address digits and four hex digits. Without this test "$01A" would
    // pass, because mid() just returns the one character there is and that one is a hex digit.
    if (reply.size() < 7) return false;
    for (QChar c : reply.mid(3, 4))
      if (!isxdigit(c.unicode())) return false;
    return true;
  };
  int completed = -1;
  for (int i = 0; i < chunks.size(); ++i) {
    if (record.handleRecvData(chunks[i]) && completed < 0) completed = i;
  }
  QCOMPARE(completed, completesAt);
  QCOMPARE(record.recvData, recvData);
  QCOMPARE(record.dropped(), misfits);
}

void TstOrvikConnect::bytesAndHex() {
  QCOMPARE(OrvikCommand::toHexString(QByteArray("%01A\r")), QStringLiteral("25 30 31 41 0d"));
  QCOMPARE(OrvikCommand::toHexString(QByteArray("\x00\xff", 2)), QStringLiteral("00 ff"));
  QCOMPARE(OrvikCommand::toHexString(QByteArray()), QString());
  // Characters above 255 keep their low 8 bits; received bytes become characters of the same value.
  QCOMPARE(OrvikCommand::toBytes(QStringLiteral("#01\u0141\u00e9\r")), QByteArray("#01\x41\xe9\r"));
  QCOMPARE(OrvikCommand::fromBytes(QByteArray("\xe9\x00", 2)), QString(QStringLiteral("\u00e9") + QChar(0)));
}

// The expected frames are joined into one array, CRs included. Noise counts the bytes that were
// not passed on, so in these rows the frames and the noise add up to the whole input.
void TstOrvikConnect::framerKeepsOnlyFrames_data() {
  QTest::addColumn<QList<QByteArray>>("reads");
  QTest::addColumn<QByteArray>("frames");
  QTest::addColumn<int>("noise");
  using Reads = QList<QByteArray>;
  // One byte short of the limit, to be combined with a `$` and a CR below: a row that drops one
  // digit has exactly kMaxFrameBytes bytes, a row that keeps them all has one more.
  const QByteArray longest(ReplyFramer::kMaxFrameBytes - 1, '7');
  QTest::newRow("whole reply") << Reads{"$01ABC\r"} << QByteArray("$01ABC\r") << 0;
  QTest::newRow("torn anywhere") << Reads{"$", "0", "1AB", "C", "\r"} << QByteArray("$01ABC\r") << 0;
  // Six bytes of noise: two before the first reply, "xx" after it, "~" before the second and one
  // byte at the end.
  QTest::newRow("noise around replies") << Reads{"\x13\xff$01A\rxx", "~$02B\r\x01"} << QByteArray("$01A\r$02B\r")
                                        << 6;
  // "$GPGGA,1" with its CR is 9 bytes and "$0x1" with its CR is 5, which makes 14. Neither has two
  // address digits after the `$`.
  QTest::newRow("no address is no reply") << Reads{"$GPGGA,1\r$0x1\r$01Z\r"} << QByteArray("$01Z\r") << 14;
  QTest::newRow("a frame that never ended gives way") << Reads{"$01AB$02CD\r"} << QByteArray("$02CD\r") << 5;
  // Two bare CRs and the three bytes of "$0" with its CR make 5. "$01" passes, since an address
  // with no data after it is still a frame.
  QTest::newRow("bare CRs and short frames") << Reads{"\r\r$0\r$01\r"} << QByteArray("$01\r") << 5;
  QTest::newRow("the longest frame passes") << Reads{"$" + longest.mid(1) + "\r"} << "$" + longest.mid(1) + "\r" << 0;
  QTest::newRow("a longer one is dropped, the next kept")
      << Reads{"$" + longest + "\r", "$03OK\r"} << QByteArray("$03OK\r") << int(longest.size()) + 2;
  QTest::newRow("a flood without $ or CR") << Reads{QByteArray(100000, 'x'), QByteArray(100000, '\x80')} << QByteArray()
                                           << 200000;
}

void TstOrvikConnect::framerKeepsOnlyFrames() {
  QFETCH(QList<QByteArray>, reads);
  QFETCH(QByteArray, frames);
  QFETCH(int, noise);
  ReplyFramer framer;
  QByteArray out;
  // push() appends to `out`, and the framer keeps an unfinished frame between calls, so one framer
  // has to see all reads of a row in order.
  for (const QByteArray& read : reads) framer.push(read, &out);
  QCOMPARE(out, frames);
  QCOMPARE(framer.noiseBytes(), noise);
  QCOMPARE(framer.frameBytes(), frames.size());
}

void TstOrvikConnect::mutexServesInArrivalOrder() {
  AsyncMutex mutex;
  QStringList events;
  // A QCoro task runs at once up to its first real suspension. The free lock is therefore taken
  // inside this call, and the next two calls return with their coroutines queued.
  auto a = lockOnce(mutex, QStringLiteral("a"), events);
  auto b = lockOnce(mutex, QStringLiteral("b"), events);
  auto c = lockOnce(mutex, QStringLiteral("c"), events);
  QCOMPARE(events, QStringList{QStringLiteral("got a")});
  // The holder is not counted as a waiter.
  QCOMPARE(mutex.waiterCount(), 2);

  // a lets go: b runs inside unlock() and keeps the lock, so a newcomer queues behind c instead of slipping in.
  mutex.unlock();
  QCOMPARE(events, (QStringList{"got a", "got b"}));
  auto d = lockOnce(mutex, QStringLiteral("d"), events);
  QCOMPARE(mutex.waiterCount(), 2);
  QVERIFY(b.isReady());
  mutex.unlock();
  // Whether c has already run inside unlock() or is resumed from the event loop, waitFor covers
  // both.
  QCoro::waitFor(c);
  mutex.unlock();
  QCoro::waitFor(d);
  QCOMPARE(events, (QStringList{"got a", "got b", "got c", "got d"}));
  mutex.unlock();
  QVERIFY(!mutex.isLocked());
}

void TstOrvikConnect::handOverChainGoesThroughEventLoop() {
  AsyncMutex mutex;
  QStringList events;
  auto first = lockOnce(mutex, QStringLiteral("0"), events);
  // Well beyond the depth that unlock() resumes directly, so that part of the chain is forced
  // through the event loop.
  constexpr int kChain = 3 * kDirectResumeDepth;
  std::vector<QCoro::Task<>> chain;
  QStringList expected{QStringLiteral("got 0")};
  for (int i = 1; i <= kChain; ++i) {
    chain.push_back(lockAndRelease(mutex, QString::number(i), events));
    expected << QStringLiteral("got ") + QString::number(i);
  }
  // Keeps the lock at the end of the queue. Once it has run, the whole chain before it has run
  // too, and the test still has a lock to release.
  auto last = lockOnce(mutex, QStringLiteral("last"), events);
  expected << QStringLiteral("got last");
  // Holders that hand on without waiting run inside unlock() only a few deep; the rest of the chain goes through
  // the event loop, or it would grow the stack without bound. The order stays first come, first served.
  mutex.unlock();
  // "got 0" was there before, so more than two entries means that at least two waiters ran inside
  // unlock() itself. The next check caps these direct runs at kDirectResumeDepth.
  QVERIFY(events.size() > 2);
  QVERIFY(events.size() <= 1 + kDirectResumeDepth);
  QCoro::waitFor(last);
  QCOMPARE(events, expected);
  mutex.unlock();
  QVERIFY(!mutex.isLocked());
}

void TstOrvikConnect::mutexGoneReleasesWaiters() {
  QStringList events;
  auto mutex = std::make_unique<AsyncMutex>();
  auto holder = lockOnce(*mutex, QStringLiteral("a"), events);
  auto waiter = lockOnce(*mutex, QStringLiteral("b"), events);
  // The first task has already finished and doesn't use the mutex again, so only "b" is affected
  // by the destruction.
  mutex.reset();
  // The waiter resumes later, from the event loop, without the lock.
  QCOMPARE(events, QStringList{QStringLiteral("got a")});
  QCoro::waitFor(waiter);
  QCOMPARE(events, (QStringList{"got a", "abandoned b"}));
}

void TstOrvikConnect::replyTornAcrossChunks() {
  MemoryLink link;
  // The stray first byte is dropped and the three chunks join to "$01SYNQ8". Two of the gaps fall
  // inside the frame, one in the middle of the address.
  link.onWritten = [](MemoryLink& l, const OrvikCommand&) {
    l.replyLater(5ms, "\x13$0");
    l.replyLater(15ms, "1SYNQ8");
    l.replyLater(25ms, "\r");
  };
  LogTap log;
  const OrvikCommand reply = QCoro::waitFor(link.send(QStringLiteral("%01A\r"), 500));
  QCOMPARE(reply.status, OrvikCmdStatus::success);
  QCOMPARE(reply.recvData, QStringLiteral("$01SYNQ8"));
  QCOMPARE(link.written, QStringList{QStringLiteral("%01A\r")});
  // Once the transaction is over, the link must not point to its record any more.
  QVERIFY(!link.currentCommand());
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(log.count(QStringLiteral("[received] 3 bytes : 13 24 30")), 1);
}

// The foreign reply comes well before the 60 ms limit, so the timeout shows that it was ignored
// and not that it was late.
void TstOrvikConnect::replyFromAnotherAddressTimesOut() {
  MemoryLink link;
  link.onWritten = [](MemoryLink& l, const OrvikCommand&) { l.replyLater(5ms, "$02SYNQ8\r"); };
  LogTap log;
  const OrvikCommand reply = QCoro::waitFor(link.send(QStringLiteral("%01A\r"), 60));
  QCOMPARE(reply.status, OrvikCmdStatus::timeout);
  QCOMPARE(reply.recvData, QString());  // nothing of a timed-out transaction is left to parse
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(log.count(QStringLiteral("[0:send] no reply within 60 ms")), 1);
}

void TstOrvikConnect::broadcast_data() {
  QTest::addColumn<QByteArray>("answer");  // empty: nobody answers
  QTest::addColumn<OrvikCmdStatus>("status");
  QTest::newRow("one byte answers") << QByteArray("\x06") << OrvikCmdStatus::success;
  QTest::newRow("nothing comes back") << QByteArray() << OrvikCmdStatus::timeout;
}

// A broadcast has no single address to match, so one byte without `$` or CR is enough to end the
// wait.
void TstOrvikConnect::broadcast() {
  QFETCH(QByteArray, answer);
  QFETCH(OrvikCmdStatus, status);
  MemoryLink link;
  link.onWritten = [answer](MemoryLink& l, const OrvikCommand&) {
    if (!answer.isEmpty()) l.replyLater(5ms, answer);
  };
  const OrvikCommand reply = QCoro::waitFor(link.send(QStringLiteral("#00A1\r"), 100));
  QCOMPARE(reply.status, status);
  QCOMPARE(reply.recvData, QString::fromLatin1(answer));
}

void TstOrvikConnect::noWaitSends_data() {
  QTest::addColumn<qint64>("timeout");
  QTest::newRow("zero") << qint64(0);
  QTest::newRow("minus one") << qint64(-1);
}

// With no time to wait, success says only that the frame was written. The lock is free and this
// link's write doesn't suspend, so the task finishes inside the call to send().
void TstOrvikConnect::noWaitSends() {
  QFETCH(qint64, timeout);
  MemoryLink link;
  auto task = link.send(QStringLiteral("#07P\r"), timeout);
  // Nothing to wait for: done before control ever returns to the event loop.
  QVERIFY(task.isReady());
  const OrvikCommand reply = QCoro::waitFor(task);
  QCOMPARE(reply.status, OrvikCmdStatus::success);
  QCOMPARE(link.written, QStringList{QStringLiteral("#07P\r")});
}

void TstOrvikConnect::frameNotWritten() {
  MemoryLink link;
  link.writable = false;
  // send() runs through to its end inside this call, so `writable` can be switched back straight
  // afterwards without affecting the first frame.
  LogTap log;
  // A long pause would hold up the next send if it were taken after an unwritten frame.
  auto failed = link.send(QStringLiteral("#01G0102\r"), 350, 60'000);
  link.writable = true;
  link.onWritten = [](MemoryLink& l, const OrvikCommand&) { l.replyLater(5ms, "$01OK\r"); };
  const OrvikCommand next = QCoro::waitFor(link.send(QStringLiteral("%01A\r"), 500));

  QVERIFY(failed.isReady());
  const OrvikCommand first = QCoro::waitFor(failed);
  QCOMPARE(first.status, OrvikCmdStatus::unknown);
  QCOMPARE(next.status, OrvikCmdStatus::success);
  QCOMPARE(link.written, QStringList{QStringLiteral("%01A\r")});
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(log.count(QStringLiteral("[send] delayed")), 0);
}

void TstOrvikConnect::sendsRunInCallOrderWithPauses() {
  MemoryLink link;
  link.setSequenceCounter(41);
  QStringList events;
  link.onWritten = [&events](MemoryLink& l, const OrvikCommand& record) {
    events << QStringLiteral("write ") + record.command.trimmed();
    // Builds the answer from the second address digit: "#02B1" gives "2" and so "$02OK".
    l.replyLater(5ms, "$0" + record.command.mid(2, 1).toLatin1() + "OK\r");
  };
  LogTap log;
  auto a = sendAndNote(link, QStringLiteral("#01B1\r"), 200, 40, events);
  auto b = sendAndNote(link, QStringLiteral("#02B1\r"), 200, 40, events);
  // With a timeout of 0 it doesn't wait for its reply but still takes its 40 ms pause, which is
  // why three pauses are logged below.
  auto c = sendAndNote(link, QStringLiteral("%03B\r"), 0, 40, events);
  const OrvikCommand ra = QCoro::waitFor(a);
  const OrvikCommand rb = QCoro::waitFor(b);
  const OrvikCommand rc = QCoro::waitFor(c);

  QCOMPARE((QList<qint64>{ra.sequence, rb.sequence, rc.sequence}), (QList<qint64>{41, 42, 43}));
  QCOMPARE(link.sequenceCounter(), 44);
  // Each starts only after the previous one, its pause included, has finished. The lock passes on before the
  // caller hears its result, so the next frame is already out by then.
  QCOMPARE(events, (QStringList{"write #01B1", "write #02B1", "done #01B1", "write %03B", "done #02B1", "done %03B"}));
  QCOMPARE(ra.status, OrvikCmdStatus::success);
  QCOMPARE(rb.recvData, QStringLiteral("$02OK"));
  QCOMPARE(rc.status, OrvikCmdStatus::success);
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(log.count(QStringLiteral("[send] delayed 40 ms...")), 3);
}

void TstOrvikConnect::sequenceWraps() {
  MemoryLink link;
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  // The counter returns to 0 where it would reach the maximum, so the largest sequence in use is
  // the maximum minus one.
  link.setSequenceCounter(kMax - 1);
  const OrvikCommand last = QCoro::waitFor(link.send(QStringLiteral("#01P\r"), 0));
  QCOMPARE(link.sequenceCounter(), 0);
  const OrvikCommand first = QCoro::waitFor(link.send(QStringLiteral("#01P\r"), 0));
  QCOMPARE(last.sequence, kMax - 1);
  QCOMPARE(first.sequence, 0);
  QCOMPARE(link.sequenceCounter(), 1);
}

void TstOrvikConnect::lateReplies_data() {
  QTest::addColumn<qint64>("firstDelay");  // pause after the first (timed-out) transaction
  QTest::addColumn<bool>("secondQueued");  // the second is asked for at once, so it may be waiting when it comes
  QTest::addColumn<bool>("secondLayout");  // the second only takes a reply that looks like its own
  QTest::addColumn<QString>("secondRecv");

  // The first times out after 50 ms; its reply comes 20 ms later. The second's own reply comes 30 ms after its
  // frame was written.
  QTest::newRow("in the pause: dropped") << qint64(300) << true << false << "$01OWN";
  QTest::newRow("while idle: dropped") << qint64(0) << false << false << "$01OWN";
  QTest::newRow("while the next waits, not its layout: dropped") << qint64(0) << true << true << "$01OWN";
  // Same address, same layout: the link knows a reply is owed and does not hand it on.
  QTest::newRow("while the next waits, its layout: dropped") << qint64(0) << true << false << "$01OWN";
}

void TstOrvikConnect::lateReplies() {
  QFETCH(qint64, firstDelay);
  QFETCH(bool, secondQueued);
  QFETCH(bool, secondLayout);
  QFETCH(QString, secondRecv);

  MemoryLink link;
  link.onWritten = [](MemoryLink& l, const OrvikCommand& record) {
    if (record.command.startsWith(QLatin1String("%01O"))) l.replyLater(30ms, "$01OWN\r");
  };
  // Started before the first send, so the 70 ms count from the same moment as the 50 ms limit. If
  // the second frame leaves at about 50 ms, the late reply lands at 70 and its own at about 80, in
  // that order.
  link.replyLater(70ms, "$01LATE\r");
  auto firstTask = link.send(QStringLiteral("%01A\r"), 50, firstDelay);
  // Left empty, it puts no condition on the layout, so a reply from the right address could be
  // taken for the second command's own.
  OrvikReplyCheck own;
  if (secondLayout) own = [](QStringView reply) { return reply.startsWith(u"$01O"); };
  std::optional<QCoro::Task<OrvikCommand>> secondTask;
  if (secondQueued) secondTask.emplace(link.send(QStringLiteral("%01O\r"), 400, 0, own));

  const OrvikCommand first = QCoro::waitFor(firstTask);
  QCOMPARE(first.status, OrvikCmdStatus::timeout);
  QCOMPARE(first.recvData, QString());  // nothing of a reply stays for a caller to misread
  if (!secondQueued) {
    // At least 50 ms have passed already, so this wait carries the test beyond the 70 ms mark
    // before the second command is sent.
    QTest::qWait(100);  // the late reply passes while the link is idle
    QCOMPARE(link.lateReplies(), 1);
    secondTask.emplace(link.send(QStringLiteral("%01O\r"), 400, 0, own));
  }
  const OrvikCommand second = QCoro::waitFor(*secondTask);
  QCOMPARE(second.status, OrvikCmdStatus::success);
  QCOMPARE(second.recvData, secondRecv);
  // Polls instead of checking once, so the count may also settle shortly after the second result.
  QTRY_COMPARE(link.lateReplies(), 1);  // the one not taken, counted once
}

void TstOrvikConnect::staleRepliesAreNotCredited_data() {
  QTest::addColumn<int>("timedOut");              // commands to 01 that time out first (40 ms), unanswered
  QTest::addColumn<int>("idleMs");                // then this long without traffic
  QTest::addColumn<QList<QByteArray>>("before");  // arrive 5 ms apart once the next command is asked for
  QTest::addColumn<QList<QByteArray>>("during");  // arrive 5 ms apart once its frame is out
  QTest::addColumn<QString>("recvData");          // of that command (its own reply follows 40 ms after its frame);
                                                  // empty: it timed out
  QTest::addColumn<int>("owedAfter");             // late replies still expected afterwards
  using Chunks = QList<QByteArray>;
  // Both fit the four-digit layout of the command under test, as does its own "$010B40". The
  // layout can't tell them apart, so only the link's record of owed replies keeps them away from
  // it.
  const QByteArray i = "$014970\r", e = "$0102D0\r";
  QTest::newRow("two late replies in one chunk while it waits") << 2 << 0 << Chunks{} << Chunks{i + e} << "$010B40" << 0;
  // Only one reply is owed but two frames arrive together. The second must not be credited to the
  // waiting command either.
  QTest::newRow("a third frame rides with the late one") << 1 << 0 << Chunks{} << Chunks{i + e} << "$010B40" << 0;
  QTest::newRow("late replies before its frame goes out") << 2 << 0 << Chunks{i, e} << Chunks{} << "$010B40" << 0;
  // A reply that never comes costs the next command a short wait, not its reply.
  QTest::newRow("a lost reply") << 1 << 0 << Chunks{} << Chunks{} << "$010B40" << 1;
  // What is owed belongs to an address: a frame from 02 leaves the debt of 01 at one.
  QTest::newRow("another address settles nothing") << 1 << 0 << Chunks{"$024970\r"} << Chunks{} << "$010B40" << 1;
  QTest::newRow("after the window nothing is owed")
      << 1 << int(OrvikConnect::kLateReplyWindowMs + 100) << Chunks{} << Chunks{} << "$010B40" << 0;
}

void TstOrvikConnect::staleRepliesAreNotCredited() {
  QFETCH(int, timedOut);
  QFETCH(int, idleMs);
  QFETCH(QList<QByteArray>, before);
  QFETCH(QList<QByteArray>, during);
  QFETCH(QString, recvData);
  QFETCH(int, owedAfter);

  MemoryLink link;
  const OrvikReplyCheck fourHex = [](QStringView reply) {
    if (reply.size() != 7) return false;
    for (QChar c : reply.mid(3, 4))
      if (!isxdigit(c.unicode())) return false;
    return true;
  };
  // Each timeout adds one owed reply. onWritten is set only after this loop, so these commands get
  // no answer.
  for (int n = 0; n < timedOut; ++n)
    QCOMPARE(QCoro::waitFor(link.send(QStringLiteral("%01I\r"), 40, 0, fourHex)).status, OrvikCmdStatus::timeout);
  QCOMPARE(link.owedReplies(), timedOut);
  if (idleMs > 0) QTest::qWait(idleMs);

  // The timers are armed before the command is sent, so the chunks arrive 5, 10 and so on
  // milliseconds from now, whether or not its frame is out by then.
  for (int n = 0; n < before.size(); ++n) link.replyLater(std::chrono::milliseconds(5 + 5 * n), before[n]);
  link.onWritten = [&](MemoryLink& l, const OrvikCommand&) {
    for (int n = 0; n < during.size(); ++n) l.replyLater(std::chrono::milliseconds(5 + 5 * n), during[n]);
    l.replyLater(40ms, "$010B40\r");
  };
  const OrvikCommand waiting = QCoro::waitFor(link.send(QStringLiteral("%01J\r"), 150, 0, fourHex));
  QCOMPARE(waiting.recvData, recvData);
  QCOMPARE(waiting.status, recvData.isEmpty() ? OrvikCmdStatus::timeout : OrvikCmdStatus::success);
  QCOMPARE(link.owedReplies(), owedAfter);
}

void TstOrvikConnect::replyBeforeWaitStarts_data() {
  QTest::addColumn<int>("writeTakesMs");
  QTest::addColumn<int>("replyAfterMs");  // -1: inside innerSend, before it returns
  QTest::newRow("reply delivered inside the write") << 0 << -1;
  QTest::newRow("reply while the write is suspended") << 40 << 5;
}

// In both rows the reply arrives before innerSend has returned, so send() must be ready to take it
// before it starts the write. If it began to listen only afterwards, the reply would be missed and
// the command would time out after 200 ms.
void TstOrvikConnect::replyBeforeWaitStarts() {
  QFETCH(int, writeTakesMs);
  QFETCH(int, replyAfterMs);
  MemoryLink link;
  link.writeTakes = std::chrono::milliseconds(writeTakesMs);
  if (replyAfterMs < 0)
    link.onWritten = [](MemoryLink& l, const OrvikCommand&) { l.onReceivedData("$01OK\r"); };
  else
    link.replyLater(std::chrono::milliseconds(replyAfterMs), "$01OK\r");
  const OrvikCommand reply = QCoro::waitFor(link.send(QStringLiteral("%01A\r"), 200));
  QCOMPARE(reply.status, OrvikCmdStatus::success);
  QCOMPARE(reply.recvData, QStringLiteral("$01OK"));
}

void TstOrvikConnect::nextFrameLeavesWithTheReply() {
  MemoryLink link;
  auto a = link.send(QStringLiteral("%01A\r"), 200);
  auto b = link.send(QStringLiteral("%02A\r"), 200);
  QCOMPARE(link.written, QStringList{QStringLiteral("%01A\r")});
  // No turn of the event loop between a reply and the next frame: a busy screen must not hold the line idle.
  link.onReceivedData("$01OK\r");
  QCOMPARE(link.written, (QStringList{"%01A\r", "%02A\r"}));
  QVERIFY(a.isReady());
  link.onReceivedData("$02OK\r");
  QCOMPARE(QCoro::waitFor(b).recvData, QStringLiteral("$02OK"));
  QCOMPARE(QCoro::waitFor(a).recvData, QStringLiteral("$01OK"));
}

// One transaction is waiting for its reply and the other for its turn when the link goes. Both
// tasks must still finish with a result and must not touch the deleted link when they resume.
void TstOrvikConnect::linkDeletedWithTransactionsPending() {
  auto* link = new MemoryLink;
  auto inFlight = link->send(QStringLiteral("%01A\r"), 100, 50);
  auto queued = link->send(QStringLiteral("%02A\r"), 100);
  QCOMPARE(link->written, QStringList{QStringLiteral("%01A\r")});
  delete link;

  const OrvikCommand a = QCoro::waitFor(inFlight);
  const OrvikCommand b = QCoro::waitFor(queued);
  QCOMPARE(a.status, OrvikCmdStatus::timeout);  // written, no reply before its time limit
  QCOMPARE(b.status, OrvikCmdStatus::unknown);  // never written
  // The first command has sequence 0. This one has its number although its turn never came, so
  // numbers are given out before the wait for the lock.
  QCOMPARE(b.sequence, 1);
}

// Creates a QCoreApplication, which the timers and the event loop need, without requiring a
// display.
QTEST_GUILESS_MAIN(TstOrvikConnect)
#include "tst_orvik_connect.moc"
