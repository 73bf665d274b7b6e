// New alerts beyond the alert bar: a desktop notification while the window is minimised (to a stand-in
// notification service on a private session bus), none while it is shown; the sound stays silent without a device.

#include "alerts/alert_center.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "utils/vy_console.h"
#include "views/alerts/alert_announcer.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QMediaDevices>
#include <QAudioDevice>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QtTest>

// What a notification daemon would show.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Shown {
    QString app, summary, body;
    uint replaces = 0;
    int urgency = -1;
  };
  QList<Shown> shown;

 public Q_SLOTS:
  uint Notify(const QString& app, uint replaces, const QString&, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap& hints, int) {
    shown.append({app, summary, body, replaces, hints.value(QStringLiteral("urgency")).toInt()});
    return replaces != 0 ? replaces : uint(shown.size());  // as a daemon does: a replaced one keeps its id
  }
};

class TstAlertAnnouncer : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void notifiesOnlyWhileMinimised();
  void soundIsOffByDefaultAndSilentWithoutADevice();

 private:
  void _raiseAndClearLineLost();
  QProcess _bus;
  QString _address;
};

void TstAlertAnnouncer::initTestCase() {
  VyConsole::setSink([](const QString&) {});
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (daemon.isEmpty()) QSKIP("dbus-daemon is not installed (scripts/setup installs it)");
  _bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
  QVERIFY(_bus.waitForStarted());
  QTRY_VERIFY(_bus.canReadLine());
  _address = QString::fromUtf8(_bus.readLine()).trimmed();
  // Before anything asks for the session bus: the program's connection goes to this one.
  qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
}

void TstAlertAnnouncer::cleanupTestCase() {
  if (_bus.state() == QProcess::NotRunning) return;
  _bus.terminate();
  _bus.waitForFinished(3000);
}

void TstAlertAnnouncer::_raiseAndClearLineLost() {
  Q_EMIT OrvikWirelessSystem::instance().errorReceived(OrvikError{1, QStringLiteral("/dev/ttyUSB0"), 0});
  OrvikChannel found(QStringLiteral("01"), nullptr);  // on line A: that line is back
  Q_EMIT OrvikWirelessSystem::instance().channelFound(&found);
}

void TstAlertAnnouncer::notifiesOnlyWhileMinimised() {
  QDBusConnection daemonSide = QDBusConnection::connectToBus(_address, QStringLiteral("fakeNotifications"));
  QVERIFY(daemonSide.isConnected());
  FakeNotifications fake;
  QVERIFY(daemonSide.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                    QDBusConnection::ExportAllSlots));
  QVERIFY2(daemonSide.registerService(QStringLiteral("org.freedesktop.Notifications")),
           qPrintable(daemonSide.lastError().message()));

  QWidget window;
  window.show();
  AlertAnnouncer announcer(&window);
  QSignalSpy raised(&AlertCenter::instance(), &AlertCenter::alertRaised);

  _raiseAndClearLineLost();
  QCOMPARE(raised.count(), 1);
  QTest::qWait(200);
  QCOMPARE(announcer.notificationsSent(), 0);
  QCOMPARE(fake.shown.size(), 0);

  window.showMinimized();
  QVERIFY(window.isMinimized());
  // Two at once: the second waits for the daemon's answer to the first, so that it replaces rather than piles up.
  _raiseAndClearLineLost();
  _raiseAndClearLineLost();
  QTRY_COMPARE(fake.shown.size(), 2);
  QCOMPARE(fake.shown[0].app, QStringLiteral("Rfdesk"));
  QCOMPARE(fake.shown[0].summary, QStringLiteral("Line lost"));
  QVERIFY2(fake.shown[0].body.startsWith(QStringLiteral("Line lost (/dev/ttyUSB0) since ")),
           qPrintable(fake.shown[0].body));
  QCOMPARE(fake.shown[0].urgency, 2);
  QCOMPARE(fake.shown[0].replaces, 0u);
  QCOMPARE(fake.shown[1].replaces, 1u);

  // A later one replaces it too.
  _raiseAndClearLineLost();
  QTRY_COMPARE(fake.shown.size(), 3);
  QCOMPARE(fake.shown[2].replaces, 1u);

  daemonSide.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fakeNotifications"));
}

void TstAlertAnnouncer::soundIsOffByDefaultAndSilentWithoutADevice() {
  QWidget window;
  AlertAnnouncer announcer(&window);
  QVERIFY(!AlertAnnouncer::soundEnabled());
  _raiseAndClearLineLost();
  QCOMPARE(announcer.soundsPlayed(), 0);

  AlertAnnouncer::setSoundEnabled(true);
  _raiseAndClearLineLost();
  // This machine may or may not have a sound device; without one nothing is loaded or played.
  QCOMPARE(announcer.soundsPlayed(), QMediaDevices::defaultAudioOutput().isNull() ? 0 : 1);
  AlertAnnouncer::setSoundEnabled(false);
}

QTEST_MAIN(TstAlertAnnouncer)
#include "tst_alert_announcer.moc"
