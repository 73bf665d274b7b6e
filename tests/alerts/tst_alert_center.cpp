// The alert center on two simulated lines: a line that goes is one alert of that line, and the other line's
// channels go on as they were.

#include "../providers/provider_test_support.h"
#include "alerts/alert_center.h"
#include "utils/vy_console.h"

#include <QSignalSpy>
#include <QtTest>

class TstAlertCenter : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    VyConsole::setSink([](const QString&) {});
  }
  void pulledLineConcernsItsOwnChannelsOnly();
};

void TstAlertCenter::pulledLineConcernsItsOwnChannelsOnly() {
  MultiSimRig rig({QStringLiteral("05:synq8,07:synq7"), QStringLiteral("05:synq8")});
  QVERIFY(rig.started());
  const ChannelId a5(0, 5), a7(0, 7), b5(1, 5);
  QVERIFY(rig.scan({a5, a7, b5}));

  AlertCenter& alerts = AlertCenter::instance();
  QSignalSpy raised(&alerts, &AlertCenter::alertRaised);
  const QPointer<OrvikChannelNotifier> onA = rig.holder(a5), onB = rig.holder(b5);
  QVERIFY(onA && onB);
  onA->startMonitoring(QStringLiteral("test"));
  onB->startMonitoring(QStringLiteral("test"));
  QTRY_VERIFY(onA->adcReadingCount >= 3 && onB->adcReadingCount >= 3);
  QVERIFY(alerts.namesLines());  // two lines are open

  rig.servers[1]->unplug();
  QTRY_VERIFY(alerts.markFor(b5));
  QCOMPARE(alerts.markFor(b5)->kind, AlertKind::lineLost);
  const ActiveAlert* lost = alerts.active().isEmpty() ? nullptr : &alerts.active().last();
  QVERIFY(lost);
  QCOMPARE(lost->channel, ChannelId(1, 0));
  QVERIFY2(alerts.summary(*lost).startsWith(QStringLiteral("Line B lost (")), qPrintable(alerts.summary(*lost)));
  // The line's holders go, as the screens let them go when a line fails.
  QVERIFY(OrvikProviders::instance().clearLine(1));

  // Line A reads on, and its readings neither clear line B's alert nor raise anything of their own.
  const qint64 readBefore = onA->adcReadingCount;
  QTRY_VERIFY(onA->adcReadingCount >= readBefore + 10);
  QVERIFY(!onA->isOffline);
  QVERIFY(!alerts.markFor(a5));
  QVERIFY(!alerts.markFor(a7));
  QCOMPARE(alerts.markFor(b5)->kind, AlertKind::lineLost);
  QCOMPARE(alerts.active().size(), 1);
  QCOMPARE(raised.count(), 1);

  // A channel found on line A is no news of line B; one found on line B is.
  OrvikChannel foundOnA(QStringLiteral("07"), nullptr);
  Q_EMIT OrvikWirelessSystem::instance().channelFound(&foundOnA);
  QVERIFY(alerts.markFor(b5));
  OrvikChannel foundOnB(QStringLiteral("05"), nullptr);
  foundOnB.line = 1;
  Q_EMIT OrvikWirelessSystem::instance().channelFound(&foundOnB);
  QVERIFY(!alerts.markFor(b5));
  QVERIFY(alerts.active().isEmpty());

  if (onA) onA->stopMonitoring(QStringLiteral("test"));
}

QTEST_GUILESS_MAIN(TstAlertCenter)
#include "tst_alert_center.moc"
