// The alert rules against tables of readings: what raises, what clears, and that flicker around each threshold
// does neither.

#include "alerts/alert_rules.h"

#include <QDateTime>
#include <QtTest>

namespace {

// One step per ';': "TIME r b1 a3 d30 q19.6" (a reading: battery, audio, RF dBuV, squelch dBuV; missing values
// are a healthy channel: b4 a3 d30 q19.6), "TIME f" (a failed reading), "TIME t" (tick), "TIME ack",
// "TIME lost", "TIME back". Events come out as "TIME type kind".
QStringList run(AlertRules& rules, const QString& script, int address = 5) {
  QStringList events;
  auto take = [&events](const std::vector<AlertEvent>& out) {
    for (const AlertEvent& e : out)
      events << QStringLiteral("%1 %2 %3").arg(e.timeMs).arg(alertEventTypeKey(e.type), alertKindKey(e.kind));
  };
  for (const QString& step : script.split(u';', Qt::SkipEmptyParts)) {
    const QStringList words = step.simplified().split(u' ');
    const qint64 t = words.value(0).toLongLong();
    const QString op = words.value(1);
    if (op == u"r") {
      AlertReading r{4, 3, 30.0, 19.6};
      for (const QString& w : words.mid(2)) {
        const double v = w.mid(1).toDouble();
        if (w.startsWith(u'b')) r.batteryLevel = int(v);
        if (w.startsWith(u'a')) r.afLevel = int(v);
        if (w.startsWith(u'd')) r.dBuV = v;
        if (w.startsWith(u'q')) r.squelchDbuv = v;
      }
      take(rules.feedReading(address, QStringLiteral("VOX 1"), r, t));
    } else if (op == u"f") {
      take(rules.feedFailure(address, QStringLiteral("VOX 1"), t));
    } else if (op == u"t") {
      take(rules.tick(t));
    } else if (op == u"ack") {
      take(rules.acknowledgeAll(t));
    } else if (op == u"lost") {
      take(rules.lineLost(t, QStringLiteral("/dev/ttyUSB0")));
    } else if (op == u"back") {
      take(rules.lineBack(t));
    } else {
      qFatal("unknown step %s", qPrintable(step));
    }
  }
  return events;
}

}  // namespace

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
  void summaryInWords();
};

void TstAlertRules::readingsToEvents_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QStringList>("expected");

  // ---- Low battery ----
  QTest::newRow("battery at the threshold three readings in a row raises")
      << "0 r b1; 100 r b1; 200 r b1; 300 r b1" << QStringList{"200 raised lowBattery"};
  QTest::newRow("battery flickering across the threshold never raises")
      << "0 r b1; 100 r b2; 200 r b1; 300 r b2; 400 r b1; 500 r b1; 600 r b2; 700 r b1" << QStringList{};
  QTest::newRow("battery 0 is no reading (a carrier without our pilot): neither counts nor breaks the run")
      << "0 r b1; 100 r b0; 200 r b0; 300 r b1; 400 r b0; 500 r b1" << QStringList{"500 raised lowBattery"};
  QTest::newRow("a neighbour's carrier above the squelch raises no low battery")
      << "0 r b0 d25; 100 r b0 d25; 200 r b0 d25; 300 r b0 d25" << QStringList{};
  QTest::newRow("a battery that dies after the alert keeps it; a fresh one clears it")
      << "0 r b1; 100 r b1; 200 r b1; 300 r b0; 400 r b0 d2; 500 r b0; 600 r b5; 700 r b5; 800 r b5"
      << QStringList{"200 raised lowBattery", "800 cleared lowBattery"};
  QTest::newRow("one good reading does not clear; three do")
      << "0 r b1; 100 r b1; 200 r b1; 300 r b2; 400 r b1; 500 r b2; 600 r b2; 700 r b2"
      << QStringList{"200 raised lowBattery", "700 cleared lowBattery"};
  QTest::newRow("readings without a carrier neither count nor break the run")
      << "0 r b1; 100 r b0 d2; 200 r b0 d2; 300 r b1; 400 r b1" << QStringList{"400 raised lowBattery"};
  QTest::newRow("a switched-off transmitter reads no battery: no low battery")
      << "0 r b4; 100 r b0 d2; 200 r b0 d2; 300 r b0 d2; 400 r b0 d2; 500 r b0 d2"
      << QStringList{"400 raised rfLost"};

  // ---- RF lost ----
  QTest::newRow("below the squelch threshold 300 ms raises")
      << "0 r; 100 r d10; 200 r d10; 300 r d10; 400 r d10" << QStringList{"400 raised rfLost"};
  QTest::newRow("dips shorter than 300 ms never raise")
      << "0 r; 100 r d10; 300 r d10; 350 r; 400 r d10; 600 r d10; 650 r; 700 r d10; 950 r d10; 1000 r"
      << QStringList{};
  QTest::newRow("a channel that never received cannot lose RF")
      << "0 r d3; 200 r d3; 400 r d3; 800 r d3; 1600 r d3" << QStringList{};
  QTest::newRow("exactly at the threshold is receiving")
      << "0 r d19.6; 100 r d19.5; 200 r d19.6; 300 r d19.5; 500 r d19.5; 600 r d19.6" << QStringList{};
  QTest::newRow("cleared after 1 s back above; a dip restarts the second")
      << "0 r; 100 r d10; 400 r d10; 500 r; 1000 r; 1100 r d10; 1200 r; 2100 r; 2200 r"
      << QStringList{"400 raised rfLost", "2200 cleared rfLost"};
  QTest::newRow("failed readings in between say nothing of RF")
      << "0 r; 100 r d10; 200 f; 500 r d10; 700 r d10; 800 r d10"
      << QStringList{"800 raised rfLost"};

  // ---- Audio clipping ----
  QTest::newRow("audio at the top step three readings in a row raises")
      << "0 r a6; 100 r a6; 200 r a6" << QStringList{"200 raised audioClipping"};
  QTest::newRow("peaks that touch the top step now and then never raise")
      << "0 r a6; 100 r a6; 200 r a5; 300 r a6; 400 r a6; 500 r a4; 600 r a6" << QStringList{};
  QTest::newRow("clipping clears after three readings below the top")
      << "0 r a6; 100 r a6; 200 r a6; 300 r a5; 400 r a6; 500 r a5; 600 r a5; 700 r a5"
      << QStringList{"200 raised audioClipping", "700 cleared audioClipping"};

  // ---- Receiver not answering ----
  QTest::newRow("failed readings for 2 s raise at the deadline, between readings")
      << "0 f; 180 f; 360 f; 1999 t; 2000 t; 3360 f"
      << QStringList{"2000 raised receiverNotAnswering"};
  QTest::newRow("failures past 2 s raise at the failed reading too")
      << "0 f; 180 f; 2500 f" << QStringList{"2500 raised receiverNotAnswering"};
  QTest::newRow("one lost reply never raises, however long ago")
      << "0 f; 5000 t; 6000 r; 6100 f; 9000 t" << QStringList{};
  QTest::newRow("an answer in between starts the 2 s again")
      << "0 f; 180 f; 360 r; 500 f; 700 f; 2400 t; 2500 t"
      << QStringList{"2500 raised receiverNotAnswering"};
  QTest::newRow("one answer does not clear; two in a row do")
      << "0 f; 180 f; 2000 t; 2100 r; 2200 f; 2300 r; 2400 r"
      << QStringList{"2000 raised receiverNotAnswering", "2400 cleared receiverNotAnswering"};

  // ---- Line lost ----
  QTest::newRow("a lost line is one alert, not one per silent channel")
      << "0 f; 180 f; 300 lost; 2500 t; 3000 f; 3500 back"
      << QStringList{"300 raised lineLost", "3500 cleared lineLost"};
  QTest::newRow("a lost line is raised once")
      << "0 lost; 100 lost; 200 back; 300 back" << QStringList{"0 raised lineLost", "200 cleared lineLost"};

  // ---- Acknowledge ----
  QTest::newRow("acknowledge covers each active alert once")
      << "0 r b1 a6; 100 r b1 a6; 200 r b1 a6; 300 ack; 400 ack"
      << QStringList{"200 raised lowBattery", "200 raised audioClipping", "300 acknowledged lowBattery",
                     "300 acknowledged audioClipping"};
}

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
  QTest::newRow("all on") << "" << "" << QStringList{"400 raised rfLost", "400 raised audioClipping"};
  QTest::newRow("clipping off") << "audioClipping" << "" << QStringList{"400 raised rfLost"};
  QTest::newRow("channel set to no alerts") << "" << "05" << QStringList{};
  QTest::newRow("another channel set to no alerts")
      << "" << "06" << QStringList{"400 raised rfLost", "400 raised audioClipping"};
}

void TstAlertRules::settingsSwitchOffAndSilence() {
  QFETCH(QString, offKinds);
  QFETCH(QString, silenced);
  QFETCH(QStringList, expected);
  const AlertSettings settings =
      AlertSettings::fromStore({}, offKinds.split(u',', Qt::SkipEmptyParts), silenced.split(u',', Qt::SkipEmptyParts));
  AlertRules rules(settings);
  // Carrier in the first reading only: the battery run has one counted reading, RF goes below for 300 ms.
  QCOMPARE(run(rules, "0 r b1 a6; 100 r b1 a6 d10; 400 r b1 a6 d10"), expected);
}

void TstAlertRules::turningAKindOffClearsItsActiveAlert() {
  AlertRules rules;
  QCOMPARE(run(rules, "0 r b1; 100 r b1; 200 r b1"), QStringList{"200 raised lowBattery"});
  AlertSettings off;
  off.disabledKinds = {AlertKind::lowBattery};
  const std::vector<AlertEvent> events = rules.setSettings(off, 300);
  QCOMPARE(events.size(), size_t(1));
  QCOMPARE(events[0].type, AlertEventType::cleared);
  QCOMPARE(events[0].sinceMs, qint64(200));
  QVERIFY(rules.active().isEmpty());
  QCOMPARE(run(rules, "400 r b1; 500 r b1; 600 r b1"), QStringList{});
}

void TstAlertRules::deadlineFollowsTheFailingRun() {
  AlertRules rules;
  QVERIFY(!rules.nextDeadlineMs());
  run(rules, "1000 f");
  QVERIFY(!rules.nextDeadlineMs());  // one failure is not a run yet
  run(rules, "1180 f");
  QCOMPARE(rules.nextDeadlineMs(), std::optional<qint64>(3000));
  run(rules, "3000 t");
  QVERIFY(!rules.nextDeadlineMs());  // raised: nothing more to wait for
  QVERIFY(rules.find(5, AlertKind::receiverNotAnswering));
  rules.forgetPending(5);
  run(rules, "4000 r; 4100 r");
  QVERIFY(!rules.find(5, AlertKind::receiverNotAnswering));
}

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

void TstAlertRules::settingsFromStoreKeepDefaultsForBadValues() {
  const AlertSettings s = AlertSettings::fromStore(
      {{"AlertBatteryLevel", 2}, {"AlertRfLostMs", -5}, {"AlertClippingStep", 99}, {"AlertReadingsInRow", 4}},
      {"rfLost", "noSuchKind", "rfLost"}, {"07", "x", "0", "100", "07"});
  QCOMPARE(s.batteryThreshold, 2);
  QCOMPARE(s.rfLostMs, 300);
  QCOMPARE(s.clippingStep, 6);
  QCOMPARE(s.readingsInRow, 4);
  QCOMPARE(s.disabledKinds, QList<AlertKind>{AlertKind::rfLost});
  QCOMPARE(s.silencedAddresses, QList<int>{7});
}

void TstAlertRules::summaryInWords() {
  const qint64 at = QDateTime(QDate(2026, 5, 1), QTime(21, 14, 3)).toMSecsSinceEpoch();
  QCOMPARE(alertSummary(ActiveAlert{5, "VOX 1", AlertKind::lowBattery, "Low battery 1/5", at, false}),
           QString::fromUtf8("05 VOX 1 \u2014 Low battery 1/5 since 21:14:03"));
  QCOMPARE(alertSummary(ActiveAlert{12, "", AlertKind::rfLost, "RF lost", at, false}),
           QString::fromUtf8("12 \u2014 RF lost since 21:14:03"));
  QCOMPARE(alertSummary(ActiveAlert{0, "/dev/ttyUSB0", AlertKind::lineLost, "Line lost", at, false}),
           QStringLiteral("Line lost (/dev/ttyUSB0) since 21:14:03"));
}

QTEST_GUILESS_MAIN(TstAlertRules)
#include "tst_alert_rules.moc"
