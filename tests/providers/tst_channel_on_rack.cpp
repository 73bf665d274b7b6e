// Channel commands and the holder against the simulated rack when receivers misbehave: writes that are
// acknowledged, unanswered or answered into the void; replies that come too late; sweeps on a line that goes away
// or over a band the receiver refuses.

#include "provider_test_support.h"

#include <QElapsedTimer>

Q_DECLARE_METATYPE(OrvikAntenna)

namespace {
enum class Receiver { answers, silent, drops };
enum class Write { squelch, eq, antenna, encryption, mute, name, store, groupAndChannel, frequency };
}  // namespace
Q_DECLARE_METATYPE(Receiver)
Q_DECLARE_METATYPE(Write)

namespace {
OrvikWirelessSystem& ws() { return OrvikWirelessSystem::instance(); }

void makeFaulty(SimRig& rig, int address, Receiver receiver) {
  if (receiver == Receiver::silent) rig.server.setChannelSilent(address, true);
  if (receiver == Receiver::drops) {
    SimFaults faults;
    faults.dropShare = 1;
    rig.server.setFaults(faults);
  }
}

// What the channel record holds of the things the writes touch.
QList<double> fields(const OrvikChannel& ch) {
  return {double(ch.sqLevel), double(ch.eqLevel), double(ch.group), double(ch.channel), ch.frequency};
}

// Has the receiver taken the write (whatever came back)?
bool rackTook(Write write, const SimChannelState& s) {
  switch (write) {
    case Write::squelch: return s.squelchLevel() == 4;
    case Write::eq: return s.settings.eqLevel == 3;
    case Write::antenna: return s.settings.antenna == 0;
    case Write::encryption: return s.settings.encryption;
    case Write::mute: return s.settings.mute;
    case Write::name: return s.settings.name == "Stage ";
    case Write::store: return s.stored.name == "Stage ";
    case Write::groupAndChannel: return s.settings.group == 2 && s.settings.channel == 3;
    case Write::frequency: return s.settings.userDefined && s.settings.steps == 20000;  // 500.000 MHz
  }
  return false;
}
}  // namespace

class TstChannelOnRack : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void writeOutcome_data();
  void writeOutcome();
  void refusedWriteShowsTheOldSetting_data();
  void refusedWriteShowsTheOldSetting();
  void lateReplyChangesNothing();
  void staleRepliesTogetherAreNotTheBand();
  void continuousSweepEnds_data();
  void continuousSweepEnds();
};

void TstChannelOnRack::writeOutcome_data() {
  QTest::addColumn<Write>("write");
  QTest::addColumn<Receiver>("receiver");
  const QList<std::pair<Write, const char*>> writes{
      {Write::squelch, "squelch"},         {Write::eq, "equaliser"}, {Write::antenna, "antenna"},
      {Write::encryption, "encryption"},   {Write::mute, "mute"},    {Write::name, "name"},
      {Write::store, "store"},             {Write::groupAndChannel, "group and channel"},
      {Write::frequency, "frequency"}};
  for (const auto& [write, name] : writes) {
    QTest::addRow("%s, answered", name) << write << Receiver::answers;
    QTest::addRow("%s, silent receiver", name) << write << Receiver::silent;
    QTest::addRow("%s, reply lost", name) << write << Receiver::drops;
  }
}

// A write is true exactly when the receiver acknowledged it, and the channel record changes only then.
void TstChannelOnRack::writeOutcome() {
  QFETCH(Write, write);
  QFETCH(Receiver, receiver);
  SimRig rig(QStringLiteral("01:synq8"));
  QVERIFY(rig.started());
  QVERIFY(rig.scan({1}));
  QPointer<OrvikChannel> ch = ws().getChannel(1);
  QVERIFY(ch);
  if (write == Write::store) QVERIFY(QCoro::waitFor(ch->writeName(QStringLiteral("Stage"))));
  makeFaulty(rig, 1, receiver);
  const QList<double> before = fields(*ch);
  QVERIFY(!rackTook(write, *rig.server.channelState(1)));

  bool ok = false;
  switch (write) {
    case Write::squelch: ok = QCoro::waitFor(ch->writeSquelch(4)); break;
    case Write::eq: ok = QCoro::waitFor(ch->writeEQ(3)); break;
    case Write::antenna: ok = QCoro::waitFor(ch->writeAntenna(OrvikAntenna::a)); break;
    case Write::encryption: ok = QCoro::waitFor(ch->writeEncryption(true)); break;
    case Write::mute: ok = QCoro::waitFor(ch->writeMute(true)); break;
    case Write::name: ok = QCoro::waitFor(ch->writeName(QStringLiteral("Stage"))); break;
    case Write::store: ok = QCoro::waitFor(ch->writeToEEPROM()); break;
    case Write::groupAndChannel: ok = QCoro::waitFor(ch->writeGroupAndChannel(2, 3)); break;
    case Write::frequency: ok = QCoro::waitFor(ch->writeFrequencyReturnADC(150, 500.0)); break;
  }
  QVERIFY(ch);
  QCOMPARE(ok, receiver == Receiver::answers);
  // A silent receiver did nothing; one whose reply was lost did it, but the console cannot know.
  QCOMPARE(rackTook(write, *rig.server.channelState(1)), receiver != Receiver::silent);

  if (!ok) {
    QCOMPARE(fields(*ch), before);
  } else if (write == Write::squelch) {
    QCOMPARE(ch->sqLevel, 4);
  } else if (write == Write::groupAndChannel) {
    const SimChannelState s = *rig.server.channelState(1);
    QCOMPARE((QList<double>{double(ch->group), double(ch->channel), ch->frequency}),
             (QList<double>{2, 3, s.settings.steps * 25 / 1000.0}));
  } else if (write == Write::frequency) {
    QCOMPARE(ch->frequency, 500.0);
  }
}

void TstChannelOnRack::refusedWriteShowsTheOldSetting_data() {
  QTest::addColumn<QString>("rack");
  QTest::addColumn<bool>("silent");
  QTest::addColumn<bool>("encryption");  // else the antenna
  QTest::addColumn<bool>("kept");        // the receiver acknowledged, the new setting stays
  QTest::newRow("antenna, answered") << "01:synq8" << false << false << true;
  QTest::newRow("antenna, silent receiver") << "01:synq8" << true << false << false;
  QTest::newRow("antenna, a family without the switch refuses") << "05:synq7" << false << false << false;
  QTest::newRow("encryption, silent receiver") << "01:synq8" << true << true << false;
}

void TstChannelOnRack::refusedWriteShowsTheOldSetting() {
  QFETCH(QString, rack);
  QFETCH(bool, silent);
  QFETCH(bool, encryption);
  QFETCH(bool, kept);
  SimRig rig(rack);
  QVERIFY(rig.started());
  const int address = rack.left(2).toInt();
  QVERIFY(rig.scan({address}));
  OrvikChannelNotifier* holder = rig.holder(address);
  QVERIFY(holder);
  QCoro::waitFor(holder->initForScanList());
  QTest::qWait(100);  // its deferred notification has gone out
  if (silent) rig.server.setChannelSilent(address, true);

  QSignalSpy changes(holder, &OrvikChannelNotifier::changed);
  if (encryption) {
    const bool before = holder->isEncryption;
    holder->toggleEncryption();
    QCOMPARE(holder->isEncryption, !before);  // shown at once
    QTRY_COMPARE(holder->pendingWrites(), 0);
    QCOMPARE(holder->isEncryption, kept ? !before : before);
  } else {
    QCOMPARE(holder->antenna, OrvikAntenna::phase);
    holder->setAntenna(OrvikAntenna::a);
    QCOMPARE(holder->antenna, OrvikAntenna::a);  // shown at once
    QTRY_COMPARE(holder->pendingWrites(), 0);
    QCOMPARE(holder->antenna, kept ? OrvikAntenna::a : OrvikAntenna::phase);
  }
  // The screens hear of the way back too.
  QCOMPARE(changes.count(), kept ? 1 : 2);
}

void TstChannelOnRack::lateReplyChangesNothing() {
  SimRig rig(QStringLiteral("01:synq8"));
  QVERIFY(rig.started());
  QVERIFY(rig.scan({1}));
  QPointer<OrvikChannel> ch = ws().getChannel(1);
  QPointer<OrvikConnectSerial> link = ws().connection();
  QVERIFY(ch && link);
  // The band start comes 20 ms after its 80 ms time-out.
  SimFaults faults;
  faults.lateLetters = "I";
  faults.lateUs = 100000;
  rig.server.setFaults(faults);
  const qint64 lateBefore = link->lateReplies();

  QVERIFY(!QCoro::waitFor(ch->readStartFrequency()));
  // The next transaction is waiting when the late reply comes; it takes its own.
  QVERIFY(QCoro::waitFor(ch->readAdcValue()));
  QTRY_COMPARE(link->lateReplies(), lateBefore + 1);
  QVERIFY(QCoro::waitFor(ch->readFrequency()));

  const SimChannelState s = *rig.server.channelState(1);
  QCOMPARE(ch->startFrequency, 0.0);
  QCOMPARE(ch->frequency, s.settings.steps * 25 / 1000.0);
  QCOMPARE(rig.server.stats().late, 1);
}

void TstChannelOnRack::staleRepliesTogetherAreNotTheBand() {
  SimRig rig(QStringLiteral("03:synq8"));
  QVERIFY(rig.started());
  QVERIFY(rig.scan({3}));
  QPointer<OrvikChannel> ch = ws().getChannel(3);
  QVERIFY(ch);
  const SimChannelState s = *rig.server.channelState(3);
  const double start = s.band.startSteps() * 25 / 1000.0;
  const double end = start + s.band.stepCount() * 25 / 1000.0;
  QVERIFY(QCoro::waitFor(ch->readStartFrequency()));
  QCOMPARE(ch->startFrequency, start);

  // The tuned frequency and the band start go unanswered; both replies then come in one piece while the band-size
  // read waits, the band start last: taken for the size, it would make a band of twice the start.
  SimFaults faults;
  faults.heldLetters = "EI";
  rig.server.setFaults(faults);
  QVERIFY(!QCoro::waitFor(ch->readFrequency()));
  QVERIFY(!QCoro::waitFor(ch->readStartFrequency()));
  const bool sized = QCoro::waitFor(ch->readMaxUserChannel());
  QCOMPARE(rig.server.stats().held, 2);
  QVERIFY(ch);
  QVERIFY(ch->endFrequency != 2 * start);
  // On a loaded machine the own reply may come in the same read as the stale ones and go with them; it is never
  // taken for something else, and asked again it is there.
  rig.server.setFaults({});
  if (!sized) QVERIFY(QCoro::waitFor(ch->readMaxUserChannel()));
  QCOMPARE(ch->endFrequency, end);
  QCOMPARE(ch->startFrequency, start);
}

void TstChannelOnRack::continuousSweepEnds_data() {
  QTest::addColumn<QString>("rack");
  QTest::addColumn<bool>("pull");  // else the band lies where the receiver refuses every write
  QTest::newRow("pulled line") << "01:synq8" << true;
  QTest::newRow("refused band") << "01:synq8@400-460" << false;
}

// Within a second of the line going, or at once when no step can be sent.
void TstChannelOnRack::continuousSweepEnds() {
  QFETCH(QString, rack);
  QFETCH(bool, pull);
  SimRig rig(rack);
  QVERIFY(rig.started());
  QVERIFY(rig.scan({1}));
  OrvikChannelNotifier* holder = rig.holder(1);
  QVERIFY(holder);

  QElapsedTimer clock;
  clock.start();
  bool done = false, result = true;
  qint64 doneAt = -1;
  int points = 0;
  auto sweep = [&]() -> QCoro::Task<> {
    result = co_await holder->startScanSpectrum(true, 25, std::nullopt, [&points](FrequencyStrength) { ++points; });
    doneAt = clock.elapsed();
    done = true;
  };
  QCoro::Task<> task = sweep();

  qint64 from = 0;
  if (pull) {
    QTRY_VERIFY_WITH_TIMEOUT(points >= 20, 10000);
    from = clock.elapsed();
    rig.server.unplug();
  }
  QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
  QVERIFY2(doneAt - from < 1000, qPrintable(QStringLiteral("ended %1 ms after").arg(doneAt - from)));
  QVERIFY(!result);
  QVERIFY(!holder->isScanningSpectrum);
  if (!pull) QCOMPARE(points, 0);
}

QTEST_GUILESS_MAIN(TstChannelOnRack)
#include "tst_channel_on_rack.moc"
