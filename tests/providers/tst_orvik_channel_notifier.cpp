// The channel state holder: polling, offline rule, busy operations and disposal against the simulated rack where
// the line's timing matters, and against a scripted link where it does not.

#include "../first_line.h"
#include "provider_test_support.h"

#include "orvik_connect/orvik_helper.h"
#include "providers/global_provider.h"

#include <QSignalSpy>

#include <memory>

namespace {
// A synq8 level reply: audio 5, RF 0x78 (23 dBuV with the calibration below), phase, battery 5.
QString synq8Level(const QString& address, int phase = 0x12) {
  // Builds the reply from two-digit hex fields after the address. With address 01 and the default
  // phase the text is $0105781205; phase 7 is padded to 07.
  return QStringLiteral("$") + address + QStringLiteral("0578") + QStringLiteral("%1").arg(phase, 2, 16, QChar(u'0')) +
         QStringLiteral("05");
}

// A channel on a scripted link, as the scan would leave it.
struct Scripted {
  // Raw RF 0x78 is 120, exactly halfway between the limits 40 and 200. The 23 dBuV it stands for
  // is likewise halfway between 6 and 40, the thresholds of squelch levels 0 and 5. Both antennas
  // get the same limits, so their raw values can be compared directly.
  explicit Scripted(OrvikModel model = OrvikModel::synq8) {
    link = std::make_unique<FakeLink>();
    channel = std::make_unique<OrvikChannel>(QStringLiteral("01"), link.get());
    channel->model = model;
    channel->rfLowA = 40;
    channel->rfHighA = 200;
    channel->rfLowB = 40;
    channel->rfHighB = 200;
    holder = std::make_unique<OrvikChannelNotifier>(channel.get());
    holder->model = model;
  }
  // The holder points at the channel, so it goes first. The body runs before the members are
  // destroyed, which means the posted events are delivered while channel and link still exist.
  ~Scripted() {
    holder.reset();
    // Answers still queued for the link go with it.
    QCoreApplication::sendPostedEvents();
  }
  // Spins the event loop until the holder counts no more work in progress, for controls that
  // return before their write has ended.
  void waitIdle() { QTRY_COMPARE_WITH_TIMEOUT(holder->pendingWrites(), 0, 3000); }

  // Declared in order of dependence. Members are destroyed in reverse, so the channel goes before
  // the link it was given. One test resets the link early on purpose, to make writes fail.
  std::unique_ptr<FakeLink> link;
  std::unique_ptr<OrvikChannel> channel;
  std::unique_ptr<OrvikChannelNotifier> holder;
};

// Two receivers of one family and one of another, so tests can use a neighbour on the same line or
// the other family's scale.
const QString kRack = QStringLiteral("01:synq8,02:synq8,05:synq7");
}  // namespace

// Tests on a SimRig exchange real frames with the simulated rack and check times through FrameTap.
// Tests on Scripted answer frames from a lambda and compare the exact text written. Both drive the
// same holder class, whose busy slots are static and so shared by all holders in the process.
class TstOrvikChannelNotifier : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs after every test function and data row, also after a failed one. The three slots are
  // process-wide: a claim left behind by a test that stopped early would hold back polling and
  // refuse long operations in the tests that follow.
  void cleanup() {
    OrvikChannelNotifier::synqingAddress().set(ChannelId());
    OrvikChannelNotifier::checkingLocationAddress().set(ChannelId());
    gBusyAddressProvider().set(ChannelId());
  }

  // ---- polling against the simulated rack ----

  void onlinePollingWaitsAfterEachReading() {
    // Polling waits a fixed time after a reading has ended instead of firing at a fixed rate, so a
    // slow line cannot pile up requests. The gaps between the frames the rack received are what is
    // checked.
    SimRig rig(kRack);
    QVERIFY2(rig.started(), qPrintable(rig.server.errorString()));
    QVERIFY(rig.scan({1}));
    OrvikChannelNotifier* h = rig.holder(1);
    FrameTap tap(rig.server);
    // The rack tiles' tag reads no settings, so the line carries level requests only.
    h->startMonitoring(kRxChannelWidgetRequester);
    QVERIFY(h->isPolling());
    settle(1600);
    h->stopMonitoring(kRxChannelWidgetRequester);
    QVERIFY(!h->isPolling());

    const QList<FrameTap::Line> frames = tap.find(QStringLiteral("%01N"));
    // Sixteen frames is what 1600 ms hold at gaps of 100 ms; four leaves room for a slow machine.
    QVERIFY2(frames.size() >= 4 && frames.size() <= 16, qPrintable(QString::number(frames.size())));
    for (qsizetype i = 1; i < frames.size(); ++i) {
      const double gap = frames[i].ms - frames[i - 1].ms;
      QVERIFY2(gap >= 100, qPrintable(QStringLiteral("readings %1 ms apart").arg(gap)));
    }
    QVERIFY(h->adcReadingCount >= 3);
    QVERIFY(h->dBuVA > 6.0);  // its transmitter is on
    // Frames are counted from this moment on. The 400 ms that follow span several polling
    // intervals, so a chain that survived the stop would show.
    const double stopped = tap.now();
    settle(400);
    QCOMPARE(tap.count(QStringLiteral("%01N"), stopped), 0);
  }

  void pollingRunsUntilTheLastRequesterStops() {
    SimRig rig(kRack);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1}));
    OrvikChannelNotifier* h = rig.holder(1);
    // startMonitoring hands back a task. Waiting for it here lets the reads it begins finish
    // before the frames are counted.
    QCoro::waitFor(h->startMonitoring(kMonitorChannelWidgetRequester));
    QCoro::waitFor(h->startMonitoring(kControlDialogRequester));
    // Requesters form a set, so the dialog asking twice still needs just one stop. If they were
    // counted, the single stop further down would leave polling running for nobody.
    QCoro::waitFor(h->startMonitoring(kControlDialogRequester));  // counted once
    QCOMPARE(h->monitoringRequesters.size(), 2);
    settle(300);  // the dialog's follow-up read of the group's channels

    FrameTap tap(rig.server);
    h->stopMonitoring(kMonitorChannelWidgetRequester);
    QVERIFY(h->isPolling());
    settle(400);
    QVERIFY(tap.count(QStringLiteral("%01N")) >= 1);

    h->stopMonitoring(kControlDialogRequester);
    QVERIFY(!h->isPolling());
    double stopped = tap.now();
    settle(400);
    QCOMPARE(tap.count(QStringLiteral("%01N"), stopped), 0);

    // A stop and a start while a reading is under way leave one chain, not two.
    h->startMonitoring(kRxChannelWidgetRequester);
    // Waiting for a frame first makes the stop and the restart fall while that reading is still
    // under way. The old chain must then notice that it was replaced, although polling is on again
    // when its answer arrives.
    QTRY_VERIFY_WITH_TIMEOUT(tap.count(QStringLiteral("%01N"), stopped) >= 1, 2000);
    h->stopMonitoring(kRxChannelWidgetRequester);
    h->startMonitoring(kRxChannelWidgetRequester);
    const double restarted = tap.now();
    settle(1000);
    // Readings at least 100 ms apart give about ten a second at most from one chain; a second
    // chain would add its own on top.
    const int perSecond = tap.count(QStringLiteral("%01N"), restarted);
    QVERIFY2(perSecond <= 10, qPrintable(QString::number(perSecond)));

    h->startMonitoring(kMonitorChannelWidgetRequester);
    // Ends polling whoever asked for it: two requesters are registered here and both are gone
    // after one call.
    h->forceStopMonitoring();
    QVERIFY(!h->isPolling());
    QVERIFY(h->monitoringRequesters.isEmpty());
    stopped = tap.now();
    settle(400);
    // The extra 50 ms excuse a request that was already on its way when polling was stopped.
    QCOMPARE(tap.count(QStringLiteral("%01N"), stopped + 50), 0);
  }

  void offlineAfterThreeFailuresAndBackOnTheFirstSuccess() {
    SimRig rig(kRack);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({2}));
    OrvikChannelNotifier* h = rig.holder(2);
    // A copy of the holder's fields at the moment the state flips. Reading them later would be too
    // late, since the next reading may already have changed them.
    struct Flip {
      double ms;
      bool offline;
      int failCount;
      qint64 readings;
      double dBuVA;
      int battery;
    };
    QList<Flip> flips;
    FrameTap tap(rig.server);
    QObject context;  // goes before the lists it fills
    connect(h, &OrvikChannelNotifier::changed, &context, [&] {
      // changed also fires for ordinary readings, so a flip is recorded only when the offline
      // state differs from the last one kept. While the list is empty the holder counts as online,
      // and the first entry is therefore its going offline.
      if (flips.isEmpty() ? h->isOffline : flips.last().offline != h->isOffline)
        flips << Flip{tap.now(), h->isOffline, h->adcFailCount, h->adcReadingCount, h->dBuVA, h->batteryLevel};
    });
    h->startMonitoring(kRxChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(h->adcReadingCount >= 2, 3000);
    QVERIFY(h->dBuVA > 6.0);

    rig.server.setChannelSilent(2, true);
    QTRY_VERIFY_WITH_TIMEOUT(h->isOffline, 5000);
    QCOMPARE(flips.size(), 1);
    // The third failure in a row is the one that takes the channel offline. Levels and battery are
    // zeroed in that same notification, so a listener never sees an offline channel with old
    // levels.
    QCOMPARE(flips[0].failCount, 3);
    QCOMPARE(flips[0].dBuVA, 0.0);
    QCOMPARE(flips[0].battery, 0);
    const qint64 readingsWhenOffline = flips[0].readings;

    // Offline: the next request goes 3000 ms after the failed one ended.
    const double wentOffline = flips[0].ms;
    QTRY_VERIFY_WITH_TIMEOUT(tap.count(QStringLiteral("%02N"), wentOffline) >= 1, 6000);
    const double retry = tap.find(QStringLiteral("%02N"), wentOffline).first().ms;
    // The lower limit allows 50 ms of timer inaccuracy below 3000 ms, the upper one leaves room
    // for a busy line.
    QVERIFY2(retry - wentOffline >= 2950 && retry - wentOffline <= 4500,
             qPrintable(QStringLiteral("retried after %1 ms").arg(retry - wentOffline)));
    QVERIFY(h->isOffline);

    rig.server.setChannelSilent(2, false);
    QTRY_VERIFY_WITH_TIMEOUT(!h->isOffline, 8000);
    QCOMPARE(flips.size(), 2);
    QCOMPARE(flips[1].failCount, 0);
    // Exactly one more reading than when it went offline: a single success brings the channel back
    // and clears the failure count, with no run of good readings needed.
    QCOMPARE(flips[1].readings, readingsWhenOffline + 1);
    QVERIFY(h->dBuVA > 6.0);  // the same reading's levels
    h->stopMonitoring(kRxChannelWidgetRequester);
  }

  // A scan and polling share one line. While the scan runs, the holder has to leave its reading
  // out and look again later, or its requests would mix with the scan's.
  void linkScanHoldsBackPolling() {
    SimRig rig(kRack);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1}));
    OrvikChannelNotifier* h = rig.holder(1);
    h->startMonitoring(kRxChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(h->adcReadingCount >= 1, 3000);

    FrameTap tap(rig.server);
    LogTap log;
    // Most of these addresses answer nothing, so the scan takes a while.
    QList<int> addresses{1};
    for (int a = 30; a <= 50; ++a) addresses << a;
    StartedTasks started;
    QCoro::Task<>& scan = started.add(OrvikWirelessSystem::instance().startScanAddresses(addresses));
    const double start = tap.now();
    const qint64 logStart = log.now();
    // The scan counts as running as soon as the call returns, before any waiting. Polling would
    // otherwise have a gap in which to send.
    QVERIFY(OrvikWirelessSystem::instance().isScanning());
    QCoro::waitFor(std::move(scan));
    const double end = tap.now();
    const qint64 logEnd = log.now();
    QVERIFY2(end - start >= 1200, qPrintable(QString::number(end - start)));

    // The window lies between the scan's start and its end, so readings from before it do not
    // count.
    QCOMPARE(tap.count(QStringLiteral("%01N"), start, end), 0);
    // The scan made new channels; this holder's is gone, so its polling ends by itself.
    QVERIFY(!h->channelRef);
    QTRY_VERIFY_WITH_TIMEOUT(!h->isPolling(), 2000);

    // While held back the holder looks again every second.
    SKIP_LOG_TEXT_CHECKS();
    const QList<LogTap::Line> skips = log.find(QStringLiteral("01 SKIP UpdateAdc"), logStart, logEnd);
    QVERIFY(!skips.isEmpty());
    // A whole second between two looks, less 50 ms for timer inaccuracy.
    for (qsizetype i = 1; i < skips.size(); ++i) QVERIFY(skips[i].ms - skips[i - 1].ms >= 950);
    QVERIFY(log.count(QStringLiteral("01 updateAdc After 1000 ms"), logStart, logEnd) >= 1);
  }

  // ---- long operations against the simulated rack ----

  void pairingHoldsBackEveryPollAndRefusesASecond() {
    // The rack's pairing lasts 1000 ms, shorter than the holder's first check, so one check is
    // enough to end the operation.
    SimRig rig(QStringLiteral("01:synq8,02:synq8"), 1000);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1, 2}));
    OrvikChannelNotifier* h1 = rig.holder(1);
    OrvikChannelNotifier* h2 = rig.holder(2);
    Observable<ChannelId> busy;
    h1->startMonitoring(kRxChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(h1->adcReadingCount >= 1, 3000);

    FrameTap tap(rig.server);
    LogTap log;
    StartedTasks started;
    // The call runs up to its first wait before it returns. The shared slot, the screen's own
    // value and isBusy are therefore already set when the next lines look at them, which leaves no
    // moment for a second operation to slip in.
    QCoro::Task<>& pairing = started.add(h2->synq(busy));
    const double start = tap.now();
    const qint64 logStart = log.now();
    QCOMPARE(OrvikChannelNotifier::synqingAddress().value(), onA(2));
    QCOMPARE(busy.value(), onA(2));
    QVERIFY(h2->isBusy);
    QVERIFY(h2->isSynqing());
    QVERIFY(!h1->isSynqing());

    // Both calls come back without pairing, for different reasons: holder 1 finds the shared slot
    // taken by 02, holder 2 finds itself busy. The log lines at the end tell the two apart.
    QCoro::waitFor(h1->synq(busy));
    QCoro::waitFor(h2->synq(busy));
    // Both addresses are added up, so the one pairing frame must be the first call's and neither
    // refused call may send another.
    QTRY_COMPARE_WITH_TIMEOUT(tap.count(QStringLiteral("%01O")) + tap.count(QStringLiteral("%02O")), 1, 1000);

    QCoro::waitFor(std::move(pairing));
    const double end = tap.now();
    const qint64 logEnd = log.now();
    // The rack pairs within a second, so the first check (after 3 s) ends the count-down.
    QVERIFY2(end - start >= 2900 && end - start < 12000, qPrintable(QString::number(end - start)));
    QCOMPARE(OrvikChannelNotifier::synqingAddress().value(), ChannelId());
    QCOMPARE(busy.value(), ChannelId());
    QVERIFY(!h2->isBusy);
    QCOMPARE(rig.server.channelState(2)->pairingUntilMs, -1);

    // A reading that was under way when the pairing began may still reach the rack, hence the 200
    // ms. Afterwards polling has to resume without a new startMonitoring.
    QCOMPARE(tap.count(QStringLiteral("%01N"), start + 200, end), 0);
    QTRY_VERIFY_WITH_TIMEOUT(tap.count(QStringLiteral("%01N"), end) >= 1, 3000);
    h1->stopMonitoring(kRxChannelWidgetRequester);

    SKIP_LOG_TEXT_CHECKS();
    QCOMPARE(log.count(QStringLiteral("01 SKIP synq, A:02 doing SYNQ...")), 1);
    QCOMPARE(log.count(QStringLiteral("02 SKIP synq, busy right now...")), 1);
    QCOMPARE(log.count(QStringLiteral("02 [SYNQ] complete")), 1);
    const QList<LogTap::Line> skips = log.find(QStringLiteral("01 SKIP UpdateAdc"), logStart, logEnd);
    // About three seconds of pairing with a look every second leave at least two skipped readings.
    QVERIFY(skips.size() >= 2);
    for (qsizetype i = 1; i < skips.size(); ++i) QVERIFY(skips[i].ms - skips[i - 1].ms >= 950);
  }

  void locationCheckRestoresALevelItNeverRead() {
    SimRig rig(QStringLiteral("01:synq8,05:synq7"));
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1, 5}));
    OrvikChannelNotifier* h5 = rig.holder(5);
    // -1 means the level was never read. A check that trusted this value would have nothing to
    // restore, so it must ask the receiver first.
    QCOMPARE(h5->sqLevel, -1);
    // Set behind the holder's back; synq7 keeps it on the inverted scale.
    QVERIFY(QCoro::waitFor(h5->channelRef->writeSquelch(3)));
    QCOMPARE(rig.server.channelState(5)->squelchLevel(), 3);
    OrvikChannelNotifier* h1 = rig.holder(1);
    h1->startMonitoring(kRxChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(h1->adcReadingCount >= 1, 3000);

    // What a screen bound to the busy state sees.
    QObject screen;
    QList<int> checkingSeen, busySeen;
    // The watchers record each value they are told of. An empty ChannelId has address 0, so one
    // claim and one release read as 5, 0.
    OrvikChannelNotifier::checkingLocationAddress().watch(&screen, [&](ChannelId a) { checkingSeen << a.address; });
    gBusyAddressProvider().watch(&screen, [&](ChannelId a) { busySeen << a.address; });

    FrameTap tap(rig.server);
    LogTap log;
    StartedTasks started;
    QCoro::Task<>& check = started.add(h5->checkLocation());
    const double start = tap.now();
    QCOMPARE(OrvikChannelNotifier::checkingLocationAddress().value(), onA(5));
    QCOMPARE(gBusyAddressProvider().value(), onA(5));
    QVERIFY(h5->isBusy);
    // Refused because 05 holds the slot. The refusal must return before it touches the shared
    // values; clearing them on the way out would release the other channel while its check still
    // runs.
    QCoro::waitFor(h1->checkLocation());
    // The refused check leaves the running one's claim alone.
    QCOMPARE(gBusyAddressProvider().value(), onA(5));
    QCoro::waitFor(std::move(check));
    const double end = tap.now();

    QVERIFY2(end - start >= 5000, qPrintable(QString::number(end - start)));
    const QList<FrameTap::Line> writes = tap.find(QStringLiteral("#05F"));
    QVERIFY2(writes.size() >= 9 && writes.size() <= 13, qPrintable(QString::number(writes.size())));
    // Level 5 first (raw 00 on this family), then 0 (raw 05), alternating; the last write restores 3 (raw 02).
    for (qsizetype i = 0; i + 1 < writes.size(); ++i)
      QVERIFY2(writes[i].text == (i % 2 == 0 ? QStringLiteral("#05F00") : QStringLiteral("#05F05")),
               qPrintable(writes[i].text));
    QCOMPARE(writes.last().text, QStringLiteral("#05F02"));
    QCOMPARE(rig.server.channelState(5)->squelchLevel(), 3);
    // The level found at the start is also kept in the holder, so a screen has it without another
    // read.
    QCOMPARE(h5->sqLevel, 3);
    QVERIFY(!h5->isBusy);
    QCOMPARE(OrvikChannelNotifier::checkingLocationAddress().value(), ChannelId());
    // Two entries in each list prove that the refused check neither claimed the slots nor released
    // them.
    QCOMPARE(checkingSeen, (QList<int>{5, 0}));
    QCOMPARE(busySeen, (QList<int>{5, 0}));
    QCOMPARE(tap.count(QStringLiteral("%01N"), start + 200, end), 0);
    h1->stopMonitoring(kRxChannelWidgetRequester);
    QCOMPARE(tap.count(QStringLiteral("#01F")), 0);  // the second check was refused
    SKIP_LOG_TEXT_CHECKS();
    QCOMPARE(log.count(QStringLiteral("01 SKIP checkLocation, A:05 doing checkLocation...")), 1);
  }

  void longOperationFreesItsSlotWhenItsHolderIsDropped_data() {
    QTest::addColumn<bool>("pairing");
    QTest::newRow("location check") << false;
    QTest::newRow("pairing") << true;
  }
  void longOperationFreesItsSlotWhenItsHolderIsDropped() {
    QFETCH(bool, pairing);
    // A pairing of 8000 ms is still open when the holder is dropped after 700 ms, so the operation
    // has to end because of the drop and not by itself.
    SimRig rig(QStringLiteral("01:synq8,02:synq8"), 8000);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1, 2}));
    // The holder is deleted during the test. QPointer turns null at that moment, which is also how
    // the deletion is noticed.
    QPointer<OrvikChannelNotifier> h = rig.holder(1);
    const int levelBefore = rig.server.channelState(1)->squelchLevel();
    Observable<ChannelId> busy;
    StartedTasks started;
    started.add(pairing ? h->synq(busy) : h->checkLocation());
    settle(700);
    // Confirms that the operation really holds its slot; without this the later checks for an
    // empty slot could pass on an operation that never began.
    QCOMPARE(
        (pairing ? OrvikChannelNotifier::synqingAddress() : OrvikChannelNotifier::checkingLocationAddress()).value(),
        onA(1));

    OrvikProviders::instance().disposeChannelProvider(1);
    // The deletion may need the event loop, so the test waits for it instead of expecting it on
    // return.
    QTRY_VERIFY(h.isNull());
    // The pairing stops at its next check; the location check still puts the receiver back.
    QTRY_VERIFY_WITH_TIMEOUT(OrvikChannelNotifier::synqingAddress().value().isNone() &&
                                 OrvikChannelNotifier::checkingLocationAddress().value().isNone(),
                             7000);
    QCOMPARE(busy.value(), ChannelId());
    QCOMPARE(gBusyAddressProvider().value(), ChannelId());
    // Pairing leaves the squelch alone. The location check swings it between the extremes, and a
    // receiver left there would stay muted or wide open after its holder has gone.
    if (!pairing) QCOMPARE(rig.server.channelState(1)->squelchLevel(), levelBefore);

    // Another channel's polling is no longer held back.
    OrvikChannelNotifier* h2 = rig.holder(2);
    LogTap log;
    h2->startMonitoring(kRxChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(h2->adcReadingCount >= 1, 2000);
    h2->stopMonitoring(kRxChannelWidgetRequester);
    SKIP_LOG_TEXT_CHECKS();
    // A slot that stayed claimed would make holder 2 skip readings, and each skip leaves a line in
    // the log.
    QCOMPARE(log.count(QStringLiteral("SKIP UpdateAdc")), 0);
  }

  void pairingOutlivesItsBusyController() {
    SimRig rig(QStringLiteral("01:synq8"), 1000);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1}));
    OrvikChannelNotifier* h = rig.holder(1);
    // The screen that started the pairing, and the value it passed, go while it runs.
    auto busy = std::make_unique<Observable<ChannelId>>();
    // The observable is passed by reference and destroyed while the coroutine is suspended. When
    // the pairing ends, it must not write its release into that dead object, yet still has to
    // clear the shared slot and isBusy.
    QCoro::Task<> pairing = h->synq(*busy);
    QCOMPARE(busy->value(), onA(1));
    busy.reset();
    QCoro::waitFor(std::move(pairing));
    QCOMPARE(OrvikChannelNotifier::synqingAddress().value(), ChannelId());
    QVERIFY(!h->isBusy);
  }

  void twoQuickFrequencyWritesGiveOneReadBack() {
    SimRig rig(kRack);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1}));
    OrvikChannelNotifier* h = rig.holder(1);
    // The dialog's tag also reads the receiver's settings, among them the band limits. Monitoring
    // is stopped again so that only the frequency writes produce traffic in the part that follows.
    QCoro::waitFor(h->startMonitoring(kControlDialogRequester));
    h->stopMonitoring(kControlDialogRequester);
    settle(300);
    QCOMPARE(h->minFrequency, 470.0);

    FrameTap tap(rig.server);
    LogTap log;
    QVERIFY(QCoro::waitFor(h->setFrequency(471.0)));
    // Half a second is shorter than the delay before the read-back, so the second write arrives
    // while the first one's read-back is still waiting and must replace it.
    settle(500);
    // Between two 25 kHz steps: the receiver tunes to the step below.
    QVERIFY(QCoro::waitFor(h->setFrequency(472.010)));
    const double second = tap.now();
    // Until the read-back, the holder shows the requested value. 472.010 MHz is 18880.4 steps of
    // 25 kHz, so the receiver takes 18880 and the correction brings 472.0.
    QCOMPARE(h->frequency, 472.010);
    QVERIFY(h->isUserDefinedFrequency);
    QVERIFY(h->isCorrectionPending());

    QTRY_VERIFY_WITH_TIMEOUT(!h->isCorrectionPending(), 4000);
    const QList<FrameTap::Line> reads = tap.find(QStringLiteral("%01E"));
    QCOMPARE(reads.size(), 1);
    // Measured from the second write: a delay that still ran from the first would end about half a
    // second earlier.
    QVERIFY2(reads[0].ms - second >= 950, qPrintable(QString::number(reads[0].ms - second)));
    QCOMPARE(h->frequency, 472.0);
    SKIP_LOG_TEXT_CHECKS();
    QCOMPARE(log.count(QStringLiteral("Correction Frequency = 472")), 1);
  }

  void muteRetriesThenShowsWhatTheReceiverSays_data() {
    QTest::addColumn<int>("answerFromWrite");  // 0: never
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("reads");
    QTest::addColumn<bool>("mute");
    // A silent receiver costs four writes and four reads, then the switch falls back to off. If
    // the second write is answered, one read confirms it and no further attempt follows.
    QTest::newRow("receiver silent") << 0 << 4 << 4 << false;
    QTest::newRow("answers the second write") << 2 << 2 << 1 << true;
  }
  void muteRetriesThenShowsWhatTheReceiverSays() {
    QFETCH(int, answerFromWrite);
    QFETCH(int, writes);
    QFETCH(int, reads);
    QFETCH(bool, mute);
    SimRig rig(kRack);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1}));
    OrvikChannelNotifier* h = rig.holder(1);
    QVERIFY(!h->isMute);
    rig.server.setChannelSilent(1, true);

    FrameTap tap(rig.server);
    // Runs on the rack's thread before it handles the frame, so the receiver answers this one.
    rig.server.setFrameHook([answerFromWrite, written = 0](QByteArrayView frame, SimEngine& engine) mutable {
      if (frame == QByteArrayView("#01B1") && ++written == answerFromWrite) engine.setSilent(1, false);
    });
    h->toggleMute();
    QVERIFY(h->isMute);  // shown at once
    // Writing, reading back and retrying count as one piece of work, so reaching zero means that
    // all attempts are over.
    QCOMPARE(h->pendingWrites(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(h->pendingWrites(), 0, 5000);
    QCOMPARE(tap.count(QStringLiteral("#01B1")), writes);
    QCOMPARE(tap.count(QStringLiteral("%01B")), reads);
    QCOMPARE(h->isMute, mute);
    // Holder and receiver must agree in the end. The silent receiver never took the write, so its
    // own mute is still off.
    QCOMPARE(rig.server.channelState(1)->settings.mute, mute);
  }

  void disposedHolderNeverNotifiesAgain() {
    SimRig rig(kRack);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1}));
    OrvikChannelNotifier* h = rig.holder(1);
    QCoro::waitFor(h->startMonitoring(kControlDialogRequester));
    settle(300);
    QVERIFY(QCoro::waitFor(h->setFrequency(471.0)));  // arms the read-back
    // Silence keeps the mute in its retries, so the dispose below happens with polling, a
    // read-back and a write all unfinished.
    rig.server.setChannelSilent(1, true);
    h->toggleMute();  // retries for a while
    QVERIFY(h->isPolling());
    QVERIFY(h->pendingWrites() >= 2);

    QSignalSpy lastWord(h, &OrvikChannelNotifier::changed);
    // dispose() stops the work but does not delete the object, which is why the holder can still
    // be examined afterwards.
    h->dispose();
    QCOMPARE(lastWord.count(), 1);  // offline and zeroed, once
    QVERIFY(h->isDisposed);
    QVERIFY(h->isOffline);
    QVERIFY(!h->isPolling());
    QVERIFY(!h->isCorrectionPending());

    FrameTap tap(rig.server);
    QSignalSpy after(h, &OrvikChannelNotifier::changed);
    // The retries are allowed to run out after the dispose. What they find must not reach a
    // listener, so the second spy has to stay empty even as the count falls to zero.
    QTRY_COMPARE_WITH_TIMEOUT(h->pendingWrites(), 0, 5000);
    settle(1500);
    QCOMPARE(after.count(), 0);
    // A reading asked for before the dispose may still be waiting its turn behind the mute write.
    QCOMPARE(tap.count(QStringLiteral("%01N"), 500), 0);
    QCOMPARE(tap.count(QStringLiteral("%01E")), 0);
  }

  void droppedHolderStopsItsWorkSafely() {
    SimRig rig(kRack);
    QVERIFY(rig.started());
    QVERIFY(rig.scan({1}));
    QPointer<OrvikChannelNotifier> h = rig.holder(1);
    QCoro::waitFor(h->startMonitoring(kControlDialogRequester));
    settle(300);
    QVERIFY(QCoro::waitFor(h->setFrequency(471.0)));
    // None of these is awaited: several coroutines are suspended at different points when the
    // holder is deleted. Each must check that its holder still exists after every wait.
    h->toggleMute();
    h->toggleEncryption();
    h->eqUp();
    h->frequencyUp();
    h->startMonitoring(kMonitorChannelWidgetRequester);  // its settings reads are under way
    OrvikProviders::instance().disposeChannelProvider(1);
    QTRY_VERIFY(h.isNull());
    // Whatever was under way finishes on a deleted holder; the sanitizers watch this.
    FrameTap tap(rig.server);
    settle(1500);
    QCOMPARE(tap.count(QStringLiteral("%01N"), 500), 0);
    // The registry has to have forgotten the dropped holder, or it would hand out a dangling
    // pointer here.
    QVERIFY(OrvikProviders::instance().getChannelProvider(1));  // a new one for the same channel
  }

  // ---- plain rules over a scripted link ----

  void twoFailuresThenASuccessStayOnline() {
    Scripted s;
    // A null string stands for no answer. The sequence is two failures, a success, two failures,
    // then successes. Were the count not reset by the success, the fourth request would be its
    // third failure and take the channel offline.
    QStringList replies = {QString(), QString(), synq8Level(QStringLiteral("01")), QString(), QString()};
    s.link->respond = [&](const QString& frame) -> std::optional<QString> {
      if (frame != QLatin1String("%01N")) return std::nullopt;
      if (replies.isEmpty()) return synq8Level(QStringLiteral("01"));
      const QString next = replies.takeFirst();
      return next.isNull() ? std::nullopt : std::optional<QString>(next);
    };
    bool everOffline = false;
    // Declared after the flag and the fixture, so it is destroyed before them and the connection
    // cannot outlive what the lambda refers to.
    QObject context;
    connect(s.holder.get(), &OrvikChannelNotifier::changed, &context,
            [&] { everOffline = everOffline || s.holder->isOffline; });
    s.holder->startMonitoring(kRxChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(s.holder->adcReadingCount >= 2, 4000);
    s.holder->forceStopMonitoring();
    QVERIFY(!everOffline);
    QCOMPARE(s.holder->adcFailCount, 0);
    // Four failures and two successes make at least six requests, which shows that the whole
    // sequence was used.
    QVERIFY(s.link->count(QStringLiteral("%01N")) >= 6);
    QCOMPARE(s.holder->dBuVA, 23.0);
    QCOMPARE(s.holder->rfLevelA, 3);
  }

  // Enum values travel through the table as ints and are cast back in the test. In the first row
  // RF A is 0x90 and RF B 0x60, so A is stronger; equal values go to B. The other families have
  // one RF value and take the antenna from the phase byte.
  void activeAntennaByFamily_data() {
    QTest::addColumn<int>("modelValue");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("expectedValue");
    // synq7 / synq5: audio, RF A, RF B, battery. synq8 / synq6: audio, RF, phase, battery.
    QTest::newRow("synq7 A stronger") << int(OrvikModel::synq7) << QStringLiteral("$01A0906010")
                                      << int(OrvikAntenna::a);
    QTest::newRow("synq5 B stronger") << int(OrvikModel::synq5) << QStringLiteral("$01A0609010")
                                      << int(OrvikAntenna::b);
    QTest::newRow("synq7 tie gives B") << int(OrvikModel::synq7) << QStringLiteral("$01A0707010")
                                       << int(OrvikAntenna::b);
    QTest::newRow("synq8 phase 0") << int(OrvikModel::synq8) << synq8Level(QStringLiteral("01"), 0)
                                   << int(OrvikAntenna::b);
    QTest::newRow("synq8 phase 18") << int(OrvikModel::synq8) << synq8Level(QStringLiteral("01"), 18)
                                    << int(OrvikAntenna::a);
    QTest::newRow("synq6 phase 7") << int(OrvikModel::synq6) << synq8Level(QStringLiteral("01"), 7)
                                   << int(OrvikAntenna::phase);
    QTest::newRow("unknown family") << int(OrvikModel::unknown) << synq8Level(QStringLiteral("01"), 18)
                                    << int(OrvikAntenna::phase);
  }
  void activeAntennaByFamily() {
    QFETCH(int, modelValue);
    QFETCH(QString, reply);
    QFETCH(int, expectedValue);
    const auto model = OrvikModel(modelValue);
    const auto expected = OrvikAntenna(expectedValue);
    // For the unknown family the channel is still set up as synq8 and just the holder is told
    // otherwise, so the case tests the holder's choice of antenna.
    Scripted s(model == OrvikModel::unknown ? OrvikModel::synq8 : model);
    s.holder->model = model;
    // Starts from a value that differs from the expected one, so a holder that never updated the
    // field cannot pass.
    s.holder->antennaPhase = expected == OrvikAntenna::a ? OrvikAntenna::b : OrvikAntenna::a;
    s.link->respond = [&](const QString&) { return std::optional<QString>(reply); };
    s.holder->startMonitoring(kRxChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(s.holder->adcReadingCount >= 1, 2000);
    s.holder->forceStopMonitoring();
    QCOMPARE(s.holder->antennaPhase, expected);
  }

  void frequencyWrapsAtTheBandEnds_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("step");  // +1 up, -1 down, 0 the same frequency again
    QTest::addColumn<QString>("frame");
    QTest::addColumn<double>("expected");
    // The frame carries the number of 25 kHz steps in hex: 0x4970 = 18800 is 470 MHz, 0x4E20 =
    // 20000 is 500 MHz, and 0x4B01 = 19201 is one step above 480 MHz.
    QTest::newRow("up at the top") << 500.0 << 1 << QStringLiteral("#01E4970") << 470.0;
    QTest::newRow("down at the bottom") << 470.0 << -1 << QStringLiteral("#01E4E20") << 500.0;
    QTest::newRow("up inside") << 480.0 << 1 << QStringLiteral("#01E4B01") << 480.025;
    QTest::newRow("the same again") << 480.0 << 0 << QString() << 480.0;
  }
  void frequencyWrapsAtTheBandEnds() {
    QFETCH(double, start);
    QFETCH(int, step);
    QFETCH(QString, frame);
    QFETCH(double, expected);
    Scripted s;
    s.link->respond = [](const QString& f) {
      return f.startsWith(QLatin1String("#01E")) ? std::optional<QString>(synq8Level(QStringLiteral("01")))
                                                 : std::nullopt;
    };
    s.holder->minFrequency = 470.0;
    s.holder->maxFrequency = 500.0;
    s.holder->frequency = start;
    if (step == 0) {
      // Asking for the frequency already set counts as success, although nothing is sent.
      QVERIFY(QCoro::waitFor(s.holder->setFrequency(start)));
    } else {
      step > 0 ? s.holder->frequencyUp() : s.holder->frequencyDown();
      // Stepping returns before its write has ended. A pending read-back shows that the write went
      // through, and the list is compared before that read adds a frame.
      QTRY_VERIFY_WITH_TIMEOUT(s.holder->isCorrectionPending(), 2000);
    }
    QCOMPARE(s.link->written, frame.isNull() ? QStringList() : QStringList{frame});
    QVERIFY(qFuzzyCompare(s.holder->frequency, expected));
  }

  void groupAndChannelWrap_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("groupChannels");  // the known bound of the current group; 0: not read yet
    // Group and channel travel as two hex digits each: group 16 is 10, channel 12 is 0C. Changing
    // the group starts again at channel 1. With no group, or with an unread bound, a channel step
    // does nothing, because there is no number to wrap at.
    QTest::addColumn<int>("op");             // 0 group up, 1 group down, 2 channel up, 3 channel down
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("expectedGroup");
    QTest::addColumn<int>("expectedChannel");
    QTest::newRow("group up at the last") << 16 << 5 << 12 << 0 << QStringLiteral("#01D0101") << 1 << 1;
    QTest::newRow("group down at the first") << 1 << 5 << 12 << 1 << QStringLiteral("#01D1001") << 16 << 1;
    QTest::newRow("channel down at the first") << 2 << 1 << 12 << 3 << QStringLiteral("#01D020C") << 2 << 12;
    QTest::newRow("channel up at the last") << 2 << 12 << 12 << 2 << QStringLiteral("#01D0201") << 2 << 1;
    QTest::newRow("channel up, bound unknown") << 2 << 3 << 0 << 2 << QString() << 2 << 3;
    QTest::newRow("channel up without a group") << 0 << 3 << 12 << 2 << QString() << 0 << 3;
  }
  void groupAndChannelWrap() {
    QFETCH(int, group);
    QFETCH(int, channel);
    QFETCH(int, groupChannels);
    QFETCH(int, op);
    QFETCH(QString, frame);
    QFETCH(int, expectedGroup);
    QFETCH(int, expectedChannel);
    Scripted s;
    s.link->respond = [](const QString& f) -> std::optional<QString> {
      // The answer to a group write brings the frequency the receiver moved to, 0x4970 steps or
      // 470 MHz, and the holder takes it over from there.
      if (f.startsWith(QLatin1String("#01D"))) return QStringLiteral("$014970");
      if (f == QLatin1String("%01H")) return QStringLiteral("$01100C");
      return std::nullopt;
    };
    s.channel->maxGroup = 16;
    s.channel->maxChannels = QList<int>(16, 0);
    // The list is indexed by group minus one, so group 0 has no entry and is left out.
    if (group >= 1) s.channel->maxChannels[group - 1] = groupChannels;
    s.holder->group = group;
    s.holder->channel = channel;
    // Set beforehand so that a change can be seen: a successful group write clears it, a step that
    // does nothing leaves it.
    s.holder->isUserDefinedFrequency = true;
    switch (op) {
      case 0: s.holder->groupUp(); break;
      case 1: s.holder->groupDown(); break;
      case 2: s.holder->channelUp(); break;
      default: s.holder->channelDown(); break;
    }
    // The new numbers show before the write ends.
    QCOMPARE(s.holder->group, expectedGroup);
    QCOMPARE(s.holder->channel, expectedChannel);
    if (frame.isNull()) {
      // There is no event to wait for when nothing should happen, so a short fixed wait gives an
      // unwanted write time to appear.
      settle(50);
      QVERIFY(s.link->written.isEmpty());
      QVERIFY(s.holder->isUserDefinedFrequency);
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.holder->frequency, 470.0, 2000);
    QCOMPARE(s.link->written.value(0), frame);
    QVERIFY(!s.holder->isUserDefinedFrequency);
  }

  void failedGroupWriteKeepsTheFrequency() {
    Scripted s;  // nobody answers
    s.holder->frequency = 480.0;
    s.holder->group = 2;
    s.holder->channel = 3;
    // The new numbers are shown before the answer is known, so a failed write has to put the old
    // group and channel back as well as leave the frequency alone.
    QVERIFY(!QCoro::waitFor(s.holder->setGroupAndChannel(4, 5)));
    QCOMPARE(s.holder->frequency, 480.0);
    QCOMPARE(s.holder->group, 2);
    QCOMPARE(s.holder->channel, 3);
  }

  void squelchSteps_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("expected");
    // The scale runs from 0 to 5 and does not wrap, unlike groups, channels and the equaliser. On
    // this family the level is sent as it is, so 3 is 03.
    QTest::newRow("up at 5") << 5 << true << QString() << 5;
    QTest::newRow("down at 0") << 0 << false << QString() << 0;
    QTest::newRow("up from 2") << 2 << true << QStringLiteral("#01F03") << 3;
    QTest::newRow("down from 1") << 1 << false << QStringLiteral("#01F00") << 0;
  }
  void squelchSteps() {
    QFETCH(int, level);
    QFETCH(bool, up);
    QFETCH(QString, frame);
    QFETCH(int, expected);
    Scripted s;
    s.link->respond = [](const QString&) { return std::optional<QString>(QStringLiteral("$01F")); };
    s.holder->sqLevel = level;
    up ? s.holder->increaseSQ() : s.holder->reduceSQ();
    settle(50);
    QCOMPARE(s.link->written, frame.isNull() ? QStringList() : QStringList{frame});
    QCOMPARE(s.holder->sqLevel, expected);
    // A level adds 6.8 dB to a base of 6: level 3 gives 26.4, and the top level 40.
    QCOMPARE(s.holder->dBuVSQ(), expected * 6.8 + 6.0);
  }

  void squelchThreshold() {
    Scripted s;
    s.holder->sqLevel = 0;
    QCOMPARE(s.holder->dBuVSQ(), 6.0);
    s.holder->sqLevel = 5;
    QCOMPARE(s.holder->dBuVSQ(), 40.0);
  }

  void squelchRefreshOnSpectrumInit_data() {
    QTest::addColumn<QString>("reply");  // to "%01F"; null: none
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("writesZero");
    // The reply holds the receiver's maximum, then its level: 05 and 03 give 3. In the next row 07
    // exceeds 05, so sqLevel stays at -1. No row expects a write, since an unreadable level must
    // not be replaced by setting the receiver to 0.
    QTest::newRow("in range") << QStringLiteral("$01050300") << 3 << false;
    // A level above the receiver's own scale is no reading at all.
    QTest::newRow("above the maximum") << QStringLiteral("$01050700") << -1 << false;
    QTest::newRow("no answer") << QString() << -1 << false;
  }
  void squelchRefreshOnSpectrumInit() {
    QFETCH(QString, reply);
    QFETCH(int, expected);
    QFETCH(bool, writesZero);
    Scripted s;
    s.link->respond = [&](const QString& f) -> std::optional<QString> {
      if (f == QLatin1String("%01I")) return QStringLiteral("$014970");  // 470 MHz
      // The band's width comes in steps too: 0x0B40 = 2880, times 25 kHz is 72 MHz, so the upper
      // end is 470 + 72 = 542.
      if (f == QLatin1String("%01J")) return QStringLiteral("$010B40");  // 72 MHz of steps
      if (f == QLatin1String("%01E")) return QStringLiteral("$014B00");  // 480 MHz
      if (f == QLatin1String("%01F") && !reply.isNull()) return reply;
      // A squelch write would be answered like any other, so an unwanted one would go through and
      // be counted below.
      if (f.startsWith(QLatin1String("#01F"))) return QStringLiteral("$01F");
      return std::nullopt;
    };
    QCoro::waitFor(s.holder->initForSpectrumHome());
    QCOMPARE(s.holder->minFrequency, 470.0);
    QCOMPARE(s.holder->maxFrequency, 542.0);
    QCOMPARE(s.holder->frequency, 480.0);
    QCOMPARE(s.holder->sqLevel, expected);
    QCOMPARE(s.link->count(QStringLiteral("#01F00")), writesZero ? 1 : 0);
  }

  void antennaAndEncryptionRevertWhenTheWriteFails_data() {
    QTest::addColumn<bool>("linkGone");
    QTest::newRow("written") << false;
    QTest::newRow("link gone") << true;
  }
  void antennaAndEncryptionRevertWhenTheWriteFails() {
    QFETCH(bool, linkGone);
    Scripted s;
    s.link->respond = [](const QString& f) { return std::optional<QString>(u'$' + f.mid(1, 3)); };
    // With the link destroyed both writes fail, and the holder has to survive using a channel
    // whose link has gone.
    if (linkGone) s.link.reset();
    QSignalSpy spy(s.holder.get(), &OrvikChannelNotifier::changed);
    s.holder->setAntenna(OrvikAntenna::a);
    s.holder->toggleEncryption();
    s.waitIdle();
    QCOMPARE(s.holder->antenna, linkGone ? OrvikAntenna::phase : OrvikAntenna::a);
    QCOMPARE(s.holder->isEncryption, !linkGone);
    // Two controls give two notifications when written. A failure adds one for each value that is
    // put back, which makes four.
    QCOMPARE(spy.count(), linkGone ? 4 : 2);  // each shown at once, and each revert
  }

  void equaliser_data() {
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<int>("expected");
    // Equaliser levels wrap in both directions and are sent as two decimal digits: 10 goes out as
    // 10, where group and channel would use 0A. A maximum of 0 means not read yet, and nothing is
    // sent.
    QTest::newRow("up at the top") << 10 << 10 << true << QStringList{QStringLiteral("#01G00")} << 0;
    QTest::newRow("down at 0") << 10 << 0 << false << QStringList{QStringLiteral("#01G10")} << 10;
    QTest::newRow("bound unknown") << 0 << 0 << true << QStringList() << 0;
    // 30 is beyond what a write may carry; the receiver's own level is read back.
    QTest::newRow("refused, read back") << 40 << 29 << true << QStringList{QStringLiteral("%01G")} << 28;
  }
  void equaliser() {
    QFETCH(int, max);
    QFETCH(int, level);
    QFETCH(bool, up);
    QFETCH(QStringList, frames);
    QFETCH(int, expected);
    Scripted s;
    s.link->respond = [](const QString& f) -> std::optional<QString> {
      // The reply gives the maximum 0x1D = 29, then the level 0x1C = 28, which replaces the 30
      // that could not be sent.
      if (f == QLatin1String("%01G")) return QStringLiteral("$011D1C");
      return QStringLiteral("$01G");
    };
    s.holder->eqMax = max;
    s.holder->eqLevel = level;
    up ? s.holder->eqUp() : s.holder->eqDown();
    s.waitIdle();
    QCOMPARE(s.link->written, frames);
    QCOMPARE(s.holder->eqLevel, expected);
  }

  void busyRefusesEveryControl() {
    Scripted s;
    s.link->respond = [](const QString&) { return std::optional<QString>(QStringLiteral("$01")); };
    // The fields below are given values from which every control could act, and the link would
    // answer, so being busy is the one thing that stops them.
    s.holder->isBusy = true;
    s.holder->minFrequency = 470.0;
    s.holder->maxFrequency = 500.0;
    s.holder->frequency = 480.0;
    s.holder->sqLevel = 2;
    s.holder->eqMax = 10;
    s.holder->eqLevel = 4;
    s.holder->group = 2;
    s.holder->channel = 2;
    // Counts notifications as well as frames: a refused control must not show its new value even
    // for a moment.
    QSignalSpy spy(s.holder.get(), &OrvikChannelNotifier::changed);
    QVERIFY(!QCoro::waitFor(s.holder->setFrequency(481.0)));
    QVERIFY(!QCoro::waitFor(s.holder->setGroupAndChannel(1, 1)));
    s.holder->frequencyUp();
    s.holder->groupUp();
    s.holder->channelDown();
    s.holder->increaseSQ();
    s.holder->setAntenna(OrvikAntenna::b);
    s.holder->toggleMute();
    s.holder->toggleEncryption();
    s.holder->eqUp();
    QCoro::waitFor(s.holder->rename(QStringLiteral("X")));
    settle(50);
    QVERIFY(s.link->written.isEmpty());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(s.holder->frequency, 480.0);
    QCOMPARE(s.holder->sqLevel, 2);
    QCOMPARE(s.holder->eqLevel, 4);
    QVERIFY(!s.holder->isMute);
  }

  void renameStoresTheNameInTheReceiver() {
    Scripted s;
    s.link->respond = [](const QString& f) { return std::optional<QString>(QStringLiteral("$01") + f.mid(3, 1)); };
    QSignalSpy spy(s.holder.get(), &OrvikChannelNotifier::changed);
    QCoro::waitFor(s.holder->rename(QStringLiteral("Vocal")));
    // The name is padded to six characters on the wire, then a second frame follows it. The holder
    // keeps the name without the padding.
    QCOMPARE(s.link->written, (QStringList{QStringLiteral("#01CVocal "), QStringLiteral("#01N")}));
    QCOMPARE(s.holder->name, QStringLiteral("Vocal"));
    QCOMPARE(spy.count(), 0);  // the dialog shows what it sent
  }

  void unreadableSquelchSkipsTheLocationCheck() {
    Scripted s;  // nobody answers
    LogTap log;
    QCoro::waitFor(s.holder->checkLocation());
    // One read and no write: without a known level the check could not put the receiver back, so
    // it gives up before the first change and releases what it claimed.
    QCOMPARE(s.link->written, QStringList{QStringLiteral("%01F")});
    QVERIFY(!s.holder->isBusy);
    QCOMPARE(OrvikChannelNotifier::checkingLocationAddress().value(), ChannelId());
    SKIP_LOG_TEXT_CHECKS();
    QCOMPARE(log.count(QStringLiteral("01 checkLocation - squelch level unknown")), 1);
  }

  void scanListInitReadsOnlyOnce() {
    Scripted s;
    s.channel->frequency = 480.0;
    s.channel->group = 3;
    s.channel->channel = 4;
    s.channel->isMute = true;
    QSignalSpy spy(s.holder.get(), &OrvikChannelNotifier::changed);
    // The values are copied from the channel object at once, while the notification is left to the
    // event loop.
    QCoro::waitFor(s.holder->initForScanList());
    QCOMPARE(spy.count(), 0);  // comes a little later
    QTRY_COMPARE(spy.count(), 1);
    s.channel->frequency = 490.0;
    // The second call must leave the holder alone. It keeps 480 although the channel now says 490,
    // and no further notification arrives.
    QCoro::waitFor(s.holder->initForScanList());
    settle(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(s.holder->address, QStringLiteral("01"));
    QCOMPARE(s.holder->frequency, 480.0);
    QCOMPARE(s.holder->group, 3);
    QCOMPARE(s.holder->channel, 4);
    QVERIFY(s.holder->isMute);
  }
};

QTEST_GUILESS_MAIN(TstOrvikChannelNotifier)
#include "tst_orvik_channel_notifier.moc"
