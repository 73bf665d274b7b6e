// The alert rules against tables of readings: what raises, what clears, and that flicker around each threshold
// does neither.

#include "alerts/alert_rules.h"

#include <QDateTime>
#include <QtTest>

namespace {

// One step per ';': "TIME r b1 a3 d30 q19.6" (a reading: battery, audio, RF dBuV, squelch dBuV; missing values
// are a healthy channel: b4 a3 d30 q19.6), "TIME f" (a failed reading), "TIME t" (tick), "TIME ack",
// "TIME lost", "TIME back" (line A; "TIME lost B" for line B). A reading or a failure is channel A:05's unless a
// channel key follows the time: "TIME B05 f". Events come out as "TIME type kind", followed by the channel's key
// when it is not A:05 ("… B05") and by the line's label for a line other than A ("… lineLost B").
QStringList run(AlertRules& rules, const QString& script) {
  // Scripts and expected events leave this channel out, so only other channels need a key in
  // either.
  const ChannelId usual(0, 5);
  QStringList events;
  auto take = [&](const std::vector<AlertEvent>& out) {
    for (const AlertEvent& e : out) {
      QString event = QStringLiteral("%1 %2 %3").arg(e.timeMs).arg(alertEventTypeKey(e.type), alertKindKey(e.kind));
      if (e.channel.isNone() && e.channel.line != 0) event += u' ' + ChannelId::lineLabel(e.channel.line);
      if (!e.channel.isNone() && e.channel != usual) event += u' ' + e.channel.key();
      events << event;
    }
  };
  for (const QString& step : script.split(u';', Qt::SkipEmptyParts)) {
    // simplified() drops the blank that follows each ';', so the time is word 0 in every step.
    QStringList words = step.simplified().split(u' ');
    const qint64 t = words.value(0).toLongLong();
    ChannelId channel = usual;
    if (const auto key = ChannelId::fromKey(words.value(1))) {
      channel = *key;
      // Taking the key out puts the operation at word 1 again: "0 B05 f" is read on as "0 f" with
      // channel B05. The operation words themselves must not parse as channel keys.
      words.removeAt(1);
    }
    const QString op = words.value(1);
    const int line = ChannelId::lineOfLabel(words.value(2)).value_or(0);
    if (op == u"r") {
      // A bare "r" is a healthy reading: the RF of 30 lies above the squelch of 19.6, the battery
      // is at 4 and the audio at 3. A step names only what differs from that.
      AlertReading r{4, 3, 30.0, 19.6};
      for (const QString& w : words.mid(2)) {
        const double v = w.mid(1).toDouble();
        if (w.startsWith(u'b')) r.batteryLevel = int(v);
        if (w.startsWith(u'a')) r.afLevel = int(v);
        if (w.startsWith(u'd')) r.dBuV = v;
        if (w.startsWith(u'q')) r.squelchDbuv = v;
      }
      take(rules.feedReading(channel, QStringLiteral("VOX 1"), r, t));
    } else if (op == u"f") {
      take(rules.feedFailure(channel, QStringLiteral("VOX 1"), t));
    } else if (op == u"t") {
      take(rules.tick(t));
    } else if (op == u"ack") {
      take(rules.acknowledgeAll(t));
    } else if (op == u"lost") {
      take(rules.lineLost(t, line, QStringLiteral("/dev/ttyUSB%1").arg(line)));
    } else if (op == u"back") {
      take(rules.lineBack(t, line));
    } else {
      // Aborts the run, since a mistyped step that was skipped could pass unnoticed in a row that
      // expects no events.
      qFatal("unknown step %s", qPrintable(step));
    }
  }
  return events;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test of its own: it
// fills the table for the slot of the same name, which then runs once per row.
class TstAlertRules : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void readingsToEvents_data();
  void readingsToEvents();
  void settingsSwitchOffAndSilence_data();
  void settingsSwitchOffAndSilence();
  void turningAKindOffClearsItsActiveAlert();
  void deadlineFollowsTheFailingRun();
  void acknowledgedAlertStaysActiveUntilCleared();
  void settingsFromStoreKeepDefaultsForBadValues();
  void silencedChannelsRoundTripThroughTheirKeys();
  void lostLineMarksOnlyItsOwnChannels_data();
  void lostLineMarksOnlyItsOwnChannels();
  void summaryInWords_data();
  void summaryInWords();
};

void TstAlertRules::readingsToEvents_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QStringList>("expected");

  // ---- Low battery ----
  QTest::newRow("battery at the threshold three readings in a row raises")
      << "0 r b1; 100 r b1; 200 r b1; 300 r b1" << QStringList{"200 raised lowBattery"};
  // The longest run of low readings is two, at 400 and 500, one short of the three needed. Each b2
  // starts the count over.
  QTest::newRow("battery flickering across the threshold never raises")
      << "0 r b1; 100 r b2; 200 r b1; 300 r b2; 400 r b1; 500 r b1; 600 r b2; 700 r b1" << QStringList{};
  // The low readings at 0, 300 and 500 are the three that count, with the zeros between them
  // passed over.
  QTest::newRow("battery 0 is no reading (a carrier without our pilot): neither counts nor breaks the run")
      << "0 r b1; 100 r b0; 200 r b0; 300 r b1; 400 r b0; 500 r b1" << QStringList{"500 raised lowBattery"};
  // The RF of 25 is above the squelch of 19.6, so the row expects no RF alert either.
  QTest::newRow("a neighbour's carrier above the squelch raises no low battery")
      << "0 r b0 d25; 100 r b0 d25; 200 r b0 d25; 300 r b0 d25" << QStringList{};
  // The zeros from 300 to 500 leave the alert up, and 600, 700 and 800 are the three good readings
  // that clear it. RF is low at 400 only, too short for an RF alert.
  QTest::newRow("a battery that dies after the alert keeps it; a fresh one clears it")
      << "0 r b1; 100 r b1; 200 r b1; 300 r b0; 400 r b0 d2; 500 r b0; 600 r b5; 700 r b5; 800 r b5"
      << QStringList{"200 raised lowBattery", "800 cleared lowBattery"};
  // The b1 at 400 throws away the good reading at 300, so clearing counts 500, 600 and 700.
  QTest::newRow("one good reading does not clear; three do")
      << "0 r b1; 100 r b1; 200 r b1; 300 r b2; 400 r b1; 500 r b2; 600 r b2; 700 r b2"
      << QStringList{"200 raised lowBattery", "700 cleared lowBattery"};
  // The counted readings are those at 0, 300 and 400. RF is low from 100 and back at 300, which is
  // 200 ms and under the 300 ms limit, so rfLost stays out of the list.
  QTest::newRow("readings without a carrier neither count nor break the run")
      << "0 r b1; 100 r b0 d2; 200 r b0 d2; 300 r b1; 400 r b1" << QStringList{"400 raised lowBattery"};
  // RF is low from 100, so the RF alert comes at 100 + 300 = 400, and the low reading at 500 does
  // not raise it again.
  QTest::newRow("a switched-off transmitter reads no battery: no low battery")
      << "0 r b4; 100 r b0 d2; 200 r b0 d2; 300 r b0 d2; 400 r b0 d2; 500 r b0 d2"
      << QStringList{"400 raised rfLost"};

  // ---- RF lost ----
  QTest::newRow("below the squelch threshold 300 ms raises")
      << "0 r; 100 r d10; 200 r d10; 300 r d10; 400 r d10" << QStringList{"400 raised rfLost"};
  // The longest dip is first seen at 700 and last seen at 950, 250 ms later; the healthy reading
  // at 1000 ends it before another low one can reach 300 ms.
  QTest::newRow("dips shorter than 300 ms never raise")
      << "0 r; 100 r d10; 300 r d10; 350 r; 400 r d10; 600 r d10; 650 r; 700 r d10; 950 r d10; 1000 r"
      << QStringList{};
  // Losing RF needs an earlier reading at or above the squelch. Here the first reading is already
  // at 3, so 1600 ms of low RF raise nothing.
  QTest::newRow("a channel that never received cannot lose RF")
      << "0 r d3; 200 r d3; 400 r d3; 800 r d3; 1600 r d3" << QStringList{};
  // The readings of exactly 19.6 at 200 and 600 end the low stretches before them. The longer one
  // is seen from 300 to 500, only 200 ms.
  QTest::newRow("exactly at the threshold is receiving")
      << "0 r d19.6; 100 r d19.5; 200 r d19.6; 300 r d19.5; 500 r d19.5; 600 r d19.6" << QStringList{};
  // The first recovery starts at 500 and is broken by the dip at 1100. The next starts at 1200, so
  // 2100 is 900 ms in and too early, and 2200 completes the second.
  QTest::newRow("cleared after 1 s back above; a dip restarts the second")
      << "0 r; 100 r d10; 400 r d10; 500 r; 1000 r; 1100 r d10; 1200 r; 2100 r; 2200 r"
      << QStringList{"400 raised rfLost", "2200 cleared rfLost"};
  // The failure at 200 also ends the low stretch that began at 100: the reading at 500 would
  // otherwise be 400 ms in and raise. Time is counted afresh from 500, which gives 500 + 300 =
  // 800.
  QTest::newRow("failed readings in between say nothing of RF")
      << "0 r; 100 r d10; 200 f; 500 r d10; 700 r d10; 800 r d10"
      << QStringList{"800 raised rfLost"};

  // ---- Audio clipping ----
  QTest::newRow("audio at the top step three readings in a row raises")
      << "0 r a6; 100 r a6; 200 r a6" << QStringList{"200 raised audioClipping"};
  // Neither run gets past two readings: 0 and 100, then 300 and 400. One lower step is enough to
  // start over.
  QTest::newRow("peaks that touch the top step now and then never raise")
      << "0 r a6; 100 r a6; 200 r a5; 300 r a6; 400 r a6; 500 r a4; 600 r a6" << QStringList{};
  // The a6 at 400 cancels the lower reading at 300, so clearing counts 500, 600 and 700.
  QTest::newRow("clipping clears after three readings below the top")
      << "0 r a6; 100 r a6; 200 r a6; 300 r a5; 400 r a6; 500 r a5; 600 r a5; 700 r a5"
      << QStringList{"200 raised audioClipping", "700 cleared audioClipping"};

  // ---- Receiver not answering ----
  QTest::newRow("failed readings for 2 s raise at the deadline, between readings")
      << "0 f; 180 f; 360 f; 1999 t; 2000 t; 3360 f"
      << QStringList{"2000 raised receiverNotAnswering"};
  // Without a tick nothing happens at 2000 itself. The next failure finds the deadline passed, and
  // the event carries that failure's time, 2500.
  QTest::newRow("failures past 2 s raise at the failed reading too")
      << "0 f; 180 f; 2500 f" << QStringList{"2500 raised receiverNotAnswering"};
  // The deadline needs at least two failures in a row. The answer at 6000 separates the failures
  // at 0 and 6100, so each stays single and the ticks find nothing due.
  QTest::newRow("one lost reply never raises, however long ago")
      << "0 f; 5000 t; 6000 r; 6100 f; 9000 t" << QStringList{};
  // The answer at 360 ends the first run. The new one starts at 500, so the tick at 2400 is 1900
  // ms in and the one at 2500 reaches the 2 s.
  QTest::newRow("an answer in between starts the 2 s again")
      << "0 f; 180 f; 360 r; 500 f; 700 f; 2400 t; 2500 t"
      << QStringList{"2500 raised receiverNotAnswering"};
  // The failure at 2200 cancels the answer at 2100, so the two in a row are those at 2300 and
  // 2400.
  QTest::newRow("one answer does not clear; two in a row do")
      << "0 f; 180 f; 2000 t; 2100 r; 2200 f; 2300 r; 2400 r"
      << QStringList{"2000 raised receiverNotAnswering", "2400 cleared receiverNotAnswering"};

  // ---- Line lost ----
  QTest::newRow("a lost line is one alert, not one per silent channel")
      << "0 f; 180 f; 300 lost; 2500 t; 3000 f; 3500 back"
      << QStringList{"300 raised lineLost", "3500 cleared lineLost"};
  // The repeated "lost" at 100 and the repeated "back" at 300 give no event: only a change of the
  // line's state is told.
  QTest::newRow("a lost line is raised once")
      << "0 lost; 100 lost; 200 back; 300 back" << QStringList{"0 raised lineLost", "200 cleared lineLost"};

  // ---- Lines ----
  QTest::newRow("line B lost leaves line A's silent channel to be told")
      << "0 f; 0 B05 f; 180 f; 180 B05 f; 300 lost B; 2000 t; 2400 t; 3000 back B"
      << QStringList{"300 raised lineLost B", "2000 raised receiverNotAnswering", "3000 cleared lineLost B"};
  // Both channels fail from 0 and would be due at 2000. Channel A:05 is covered by its line's
  // alert, so only B05 is told.
  QTest::newRow("line A lost leaves line B's silent channel to be told")
      << "0 f; 0 B05 f; 180 f; 180 B05 f; 300 lost; 2000 t; 3000 back"
      << QStringList{"300 raised lineLost", "2000 raised receiverNotAnswering B05", "3000 cleared lineLost"};
  // The repeats at 200 and 500 concern line B alone, and line A going or coming back in between
  // does not make them news.
  QTest::newRow("each line is lost and back on its own")
      << "0 lost B; 100 lost; 200 lost B; 300 back; 400 back B; 500 back B"
      << QStringList{"0 raised lineLost B", "100 raised lineLost", "300 cleared lineLost", "400 cleared lineLost B"};
  // Line A's channel has its three low readings at 0, 100 and 200. B05 starts with a healthy one,
  // so its three are 100, 200 and 300. Counts kept by address alone would mix the two.
  QTest::newRow("the same address on two lines is two channels")
      << "0 r b1; 0 B05 r b4; 100 r b1; 100 B05 r b1; 200 r b1; 200 B05 r b1; 300 B05 r b1"
      << QStringList{"200 raised lowBattery", "300 raised lowBattery B05"};

  // ---- Acknowledge ----
  QTest::newRow("acknowledge covers each active alert once")
      << "0 r b1 a6; 100 r b1 a6; 200 r b1 a6; 300 ack; 400 ack"
      << QStringList{"200 raised lowBattery", "200 raised audioClipping", "300 acknowledged lowBattery",
                     "300 acknowledged audioClipping"};
}

// Each row gets its own rules, so no count or alert carries over. The whole list is compared, so
// an extra event or another order fails as well as a missing one.
void TstAlertRules::readingsToEvents() {
  QFETCH(QString, script);
  QFETCH(QStringList, expected);
  AlertRules rules;
  QCOMPARE(run(rules, script), expected);
}

void TstAlertRules::settingsSwitchOffAndSilence_data() {
  QTest::addColumn<QString>("offKinds");
  QTest::addColumn<QString>("silenced");
  QTest::addColumn<QStringList>("expected");
  // The expected order matters: the reading at 400 completes both alerts, and RF comes before
  // clipping.
  QTest::newRow("all on") << "" << "" << QStringList{"400 raised rfLost", "400 raised audioClipping"};
  QTest::newRow("clipping off") << "audioClipping" << "" << QStringList{"400 raised rfLost"};
  // Silencing by key takes away both alerts of the channel, whereas the row before it switches off
  // one kind.
  QTest::newRow("channel set to no alerts") << "" << "05" << QStringList{};
  QTest::newRow("another channel set to no alerts")
      << "" << "06" << QStringList{"400 raised rfLost", "400 raised audioClipping"};
  // "B05" shares its address with the scripted channel but not its line, so both alerts must still
  // come.
  QTest::newRow("the same address on line B set to no alerts")
      << ""
      << "B05" << QStringList{"400 raised rfLost", "400 raised audioClipping"};
}

void TstAlertRules::settingsSwitchOffAndSilence() {
  QFETCH(QString, offKinds);
  QFETCH(QString, silenced);
  QFETCH(QStringList, expected);
  // The settings are read from the same kind of keys the store holds, so a key that no longer
  // parses shows up here too.
  const AlertSettings settings =
      AlertSettings::fromStore({}, offKinds.split(u',', Qt::SkipEmptyParts), silenced.split(u',', Qt::SkipEmptyParts));
  // Audio is counted with or without a carrier: the a6 readings at 0, 100 and 400 make the three
  // for clipping, although RF is low in the last two.
  AlertRules rules(settings);
  // Carrier in the first reading only: the battery run has one counted reading, RF goes below for 300 ms.
  QCOMPARE(run(rules, "0 r b1 a6; 100 r b1 a6 d10; 400 r b1 a6 d10"), expected);
}

// Switching a kind off must not leave its alert standing. setSettings returns the clearing event
// itself, for the time it is given.
void TstAlertRules::turningAKindOffClearsItsActiveAlert() {
  AlertRules rules;
  QCOMPARE(run(rules, "0 r b1; 100 r b1; 200 r b1"), QStringList{"200 raised lowBattery"});
  AlertSettings off;
  off.disabledKinds = {AlertKind::lowBattery};
  const std::vector<AlertEvent> events = rules.setSettings(off, 300);
  QCOMPARE(events.size(), size_t(1));
  QCOMPARE(events[0].type, AlertEventType::cleared);
  // A clearing event keeps the time the alert was raised, 200, and not the 300 at which the
  // setting changed.
  QCOMPARE(events[0].sinceMs, qint64(200));
  QVERIFY(rules.active().isEmpty());
  // Three low readings would raise again if the kind were still on.
  QCOMPARE(run(rules, "400 r b1; 500 r b1; 600 r b1"), QStringList{});
}

// nextDeadlineMs is the time at which a tick would next have something to raise, and it is empty
// when there is nothing to wait for. The run calls share one set of rules, so each script goes on
// from the state the last one left.
void TstAlertRules::deadlineFollowsTheFailingRun() {
  AlertRules rules;
  QVERIFY(!rules.nextDeadlineMs());
  run(rules, "1000 f");
  QVERIFY(!rules.nextDeadlineMs());  // one failure is not a run yet
  run(rules, "1180 f");
  // The 2 s count from the first failure of the run, 1000 + 2000, and not from the second at 1180.
  QCOMPARE(rules.nextDeadlineMs(), std::optional<qint64>(3000));
  run(rules, "3000 t");
  QVERIFY(!rules.nextDeadlineMs());  // raised: nothing more to wait for
  QVERIFY(rules.find(ChannelId(0, 5), AlertKind::receiverNotAnswering));
  // After the pending state is dropped, the two answers at 4000 and 4100 must still leave the
  // channel without the alert.
  rules.forgetPending(ChannelId(0, 5));
  run(rules, "4000 r; 4100 r");
  QVERIFY(!rules.find(ChannelId(0, 5), AlertKind::receiverNotAnswering));
}

// Acknowledging marks the alert and does not remove it: it stays in active() with its start time
// of 200 rather than the 300 of the acknowledgement.
void TstAlertRules::acknowledgedAlertStaysActiveUntilCleared() {
  AlertRules rules;
  run(rules, "0 r a6; 100 r a6; 200 r a6; 300 ack");
  QCOMPARE(rules.active().size(), 1);
  QVERIFY(rules.active().first().acknowledged);
  QCOMPARE(rules.active().first().sinceMs, qint64(200));
  // Cleared and raised again: a new alert, not acknowledged.
  QCOMPARE(run(rules, "400 r a3; 500 r a3; 600 r a3; 700 r a6; 800 r a6; 900 r a6"),
           (QStringList{"600 cleared audioClipping", "900 raised audioClipping"}));
  QVERIFY(!rules.active().first().acknowledged);
}

// Bad numbers fall back to the defaults: -5 ms becomes 300 and step 99 becomes 6, while the valid
// 2 and 4 are kept. An unknown kind is dropped, and a repeated kind or channel is kept once.
void TstAlertRules::settingsFromStoreKeepDefaultsForBadValues() {
  const AlertSettings s = AlertSettings::fromStore(
      {{"AlertBatteryLevel", 2}, {"AlertRfLostMs", -5}, {"AlertClippingStep", 99}, {"AlertReadingsInRow", 4}},
      {"rfLost", "noSuchKind", "rfLost"}, {"07", "x", "0", "100", "07", "B05", "A05", "B:05", "b05", "B"});
  QCOMPARE(s.batteryThreshold, 2);
  QCOMPARE(s.rfLostMs, 300);
  QCOMPARE(s.clippingStep, 6);
  QCOMPARE(s.readingsInRow, 4);
  QCOMPARE(s.disabledKinds, QList<AlertKind>{AlertKind::rfLost});
  // "A05" is no key: the first line is written without its letter.
  QCOMPARE(s.silencedChannels, (QList<ChannelId>{ChannelId(0, 7), ChannelId(1, 5)}));
}

void TstAlertRules::silencedChannelsRoundTripThroughTheirKeys() {
  AlertSettings settings;
  settings.silencedChannels = {ChannelId(0, 5), ChannelId(1, 5), ChannelId(2, 64), ChannelId(26, 1)};
  const QStringList keys = settings.silencedKeys();
  QCOMPARE(keys, (QStringList{"05", "B05", "C64", "AA01"}));
  // The settings are compared as a whole, so the way through the keys must leave the other values
  // at their defaults as well.
  QCOMPARE(AlertSettings::fromStore({}, {}, keys), settings);
  // What builds before lines wrote, a bare address, is the first line's channel and is written back as it was.
  const AlertSettings old = AlertSettings::fromStore({}, {}, {"05", "12"});
  QCOMPARE(old.silencedChannels, (QList<ChannelId>{ChannelId(0, 5), ChannelId(0, 12)}));
  QCOMPARE(old.silencedKeys(), (QStringList{"05", "12"}));
  QVERIFY(old.isSilenced(ChannelId(0, 5)));
  // An old bare address must not silence the same address on another line.
  QVERIFY(!old.isSilenced(ChannelId(1, 5)));
}

void TstAlertRules::lostLineMarksOnlyItsOwnChannels_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("channel");
  QTest::addColumn<QString>("kind");  // "": no mark
  QTest::addColumn<bool>("flashing");
  // B09 has had no reading at all in this script. Its mark comes from the line alone.
  QTest::newRow("line B lost: its channels show it") << "0 lost B"
                                                     << "B09"
                                                     << "lineLost" << true;
  QTest::newRow("line B lost: line A's channels show nothing") << "0 lost B"
                                                               << "05"
                                                               << "" << false;
  // The channel's alert was raised at 200 and never acknowledged, which is why it flashes; the
  // loss of line B adds nothing to it.
  QTest::newRow("line B lost: line A's channel shows its own alert only") << "0 r a6; 100 r a6; 200 r a6; 300 lost B"
                                                                          << "05"
                                                                          << "audioClipping" << true;
  // The channel's own alert is acknowledged at 250 and would not flash. The flashing mark
  // therefore belongs to the line's alert, raised afterwards at 300.
  QTest::newRow("line B lost over a channel's own alert: the lost line wins")
      << "0 B05 r a6; 100 B05 r a6; 200 B05 r a6; 250 ack; 300 lost B"
      << "B05"
      << "lineLost" << true;
  QTest::newRow("line B back: its channels show nothing again") << "0 lost B; 100 back B"
                                                                << "B09"
                                                                << "" << false;
  // "back" without a label clears line A only, so line B's alert from 0 still marks B05.
  QTest::newRow("line A back: line B stays lost") << "0 lost B; 50 lost; 100 back"
                                                  << "B05"
                                                  << "lineLost" << true;
  QTest::newRow("an acknowledged lost line stops flashing") << "0 lost B; 100 ack"
                                                            << "B05"
                                                            << "lineLost" << false;
}

void TstAlertRules::lostLineMarksOnlyItsOwnChannels() {
  QFETCH(QString, script);
  QFETCH(QString, channel);
  QFETCH(QString, kind);
  QFETCH(bool, flashing);
  AlertRules rules;
  run(rules, script);
  // The key is dereferenced unchecked, so each row must name a channel that parses.
  const std::optional<AlertMark> mark = rules.markFor(*ChannelId::fromKey(channel));
  // A row without a kind expects no mark at all, and its flashing column is not looked at.
  if (kind.isEmpty()) {
    QVERIFY(!mark);
    return;
  }
  QVERIFY(mark);
  QCOMPARE(alertKindKey(mark->kind), kind);
  QCOMPARE(mark->flashing, flashing);
}

void TstAlertRules::summaryInWords_data() {
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("address");  // 0: the line itself
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("withLine");
  QTest::addColumn<QString>("expected");
  // Without the line, the channel is written as its bare two-digit address.
  QTest::newRow("a channel") << 0 << 5 << "VOX 1"
                             << "Low battery 1/5" << false
                             << QString::fromUtf8("05 VOX 1 \u2014 Low battery 1/5 since 21:14:03");
  QTest::newRow("a channel without a name")
      << 0 << 12 << ""
      << "RF lost" << false << QString::fromUtf8("12 \u2014 RF lost since 21:14:03");
  // For a line's own alert the name column holds the port, which is shown in brackets.
  QTest::newRow("the line") << 0 << 0 << "/dev/ttyUSB0"
                            << "Line lost" << false << "Line lost (/dev/ttyUSB0) since 21:14:03";
  // Among several lines even the first one gets its letter, as "A:05". This is display text and
  // differs from the stored key, which is "05" for the same channel.
  QTest::newRow("a channel of line A among lines")
      << 0 << 5 << "VOX 1"
      << "Low battery 1/5" << true << QString::fromUtf8("A:05 VOX 1 \u2014 Low battery 1/5 since 21:14:03");
  QTest::newRow("a channel of line B among lines")
      << 1 << 5 << "VOX 1"
      << "RF lost" << true << QString::fromUtf8("B:05 VOX 1 \u2014 RF lost since 21:14:03");
  // The line's letter goes inside the words, so "Line lost" becomes "Line B lost".
  QTest::newRow("line B among lines") << 1 << 0 << "/dev/ttyUSB1"
                                      << "Line lost" << true << "Line B lost (/dev/ttyUSB1) since 21:14:03";
}

void TstAlertRules::summaryInWords() {
  QFETCH(int, line);
  QFETCH(int, address);
  QFETCH(QString, name);
  QFETCH(QString, text);
  QFETCH(bool, withLine);
  QFETCH(QString, expected);
  // Built from local date and time, so the expected 21:14:03 does not depend on the time zone of
  // the machine.
  const qint64 at = QDateTime(QDate(2026, 5, 1), QTime(21, 14, 3)).toMSecsSinceEpoch();
  // Only a line's alert needs its own kind. The rows that say "RF lost" run as lowBattery too, so
  // the summary must take its words from the alert's text and not from its kind.
  const AlertKind kind = address == 0 ? AlertKind::lineLost : AlertKind::lowBattery;
  QCOMPARE(alertSummary(ActiveAlert{ChannelId(line, address), name, kind, text, at, false}, withLine), expected);
}

// Runs with a core application only, so these tests need no display.
QTEST_GUILESS_MAIN(TstAlertRules)
#include "tst_alert_rules.moc"
