#include "../first_line.h"
#include "../flood_peer.h"
#include "provider_test_support.h"
#include "providers/app_shutdown.h"
#include "providers/global_provider.h"
#include "show_log/show_log_reader.h"
#include "utils/app_session.h"
#include "views/my_app.h"

#include <QProcess>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>
#include <csignal>

class TstAppShutdown : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void sessionEndClosesThePortAndDropsItsObjects();
  void everyExitReleasesTheReceiversLast_data();
  void everyExitReleasesTheReceiversLast();
  void windowCloseWaitsForTheRelease();
  void programEndsCleanlyOnSigterm();
  void sigtermDuringAFloodingStartUpScan();
  void startUpScanFindsEverySimulatedLine();
};

void TstAppShutdown::sessionEndClosesThePortAndDropsItsObjects() {
  SimRig rig(QStringLiteral("01:synq8"));
  QVERIFY(rig.started());
  QPointer<OrvikConnectSerial> link;
  QPointer<OrvikChannelNotifier> holder;
  QPointer<OrvikWirelessSystem> system;
  {
    AppSession session;
    QVERIFY(rig.scan({1}));
    system = &OrvikWirelessSystem::instance();
    link = system->connection();
    holder = rig.holder(1);
    QVERIFY(link && holder);
    QVERIFY(link->isOpen());
    holder->startMonitoring(kMonitorChannelWidgetRequester);
    QTRY_VERIFY_WITH_TIMEOUT(holder->adcReadingCount >= 1, 3000);
    gBusyAddressProvider().set(onA(7));
  }
  // Gone with the session, not at exit: the link (and its reader thread), the holder and the wireless system.
  QVERIFY(link.isNull());
  QVERIFY(holder.isNull());
  QVERIFY(system.isNull());
  QCOMPARE(gBusyAddressProvider().value(), ChannelId());
  QVERIFY(OrvikWirelessSystem::instance().connection() == nullptr);
}

void TstAppShutdown::everyExitReleasesTheReceiversLast_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
  QTest::newRow("SIGINT") << QStringLiteral("SIGINT");
  QTest::newRow("SIGHUP") << QStringLiteral("SIGHUP");
  QTest::newRow("window close") << QStringLiteral("request");
  QTest::newRow("logout / end of the event loop") << QStringLiteral("finishNow");
}

void TstAppShutdown::everyExitReleasesTheReceiversLast() {
  QFETCH(QString, how);
  AppSession session;
  SimRig rig(QStringLiteral("01:synq8,05:synq7"));
  QVERIFY(rig.started());
  QVERIFY(rig.scan({1, 5}));
  QVERIFY(rig.server.channelState(1)->remoteControl);
  QVERIFY(rig.server.channelState(5)->remoteControl);
  // Polling runs while the request comes, so the line is busy.
  QPointer<OrvikChannelNotifier> h1 = rig.holder(1);
  QPointer<OrvikChannelNotifier> h5 = rig.holder(5);
  h1->startMonitoring(kMonitorChannelWidgetRequester);
  h5->startMonitoring(kMonitorChannelWidgetRequester);
  QTRY_VERIFY_WITH_TIMEOUT(h1->adcReadingCount >= 2 && h5->adcReadingCount >= 2, 3000);

  AppShutdown shutdown;
  QVERIFY(shutdown.watchesSignals());
  QSignalSpy finished(&shutdown, &AppShutdown::finished);
  if (how == u"SIGTERM")
    ::kill(::getpid(), SIGTERM);
  else if (how == u"SIGINT")
    ::kill(::getpid(), SIGINT);
  else if (how == u"SIGHUP")
    ::kill(::getpid(), SIGHUP);
  else if (how == u"request")
    shutdown.request();
  else
    shutdown.finishNow();
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 2 * AppShutdown::kDeadlineMs);
  QCOMPARE(finished.first().first().toInt(), 0);

  // Both receivers left remote control, and nothing reached the line after that broadcast: the port is closed.
  QVERIFY(!rig.server.channelState(1)->remoteControl);
  QVERIFY(!rig.server.channelState(5)->remoteControl);
  QVERIFY(OrvikWirelessSystem::instance().connection() == nullptr);
  const int frames = rig.server.stats().frames;
  settle(400);
  QCOMPARE(rig.server.stats().frames, frames);
  QVERIFY(h1.isNull() && h5.isNull());

  // Once finished, a late signal or close changes nothing.
  shutdown.request();
  settle(50);
  QCOMPARE(finished.size(), 1);
}

void TstAppShutdown::windowCloseWaitsForTheRelease() {
  AppSession session;
  SimRig rig(QStringLiteral("01:synq8"));
  QVERIFY(rig.started());
  QVERIFY(rig.scan({1}));
  AppShutdown shutdown;
  QSignalSpy finished(&shutdown, &AppShutdown::finished);
  QWidget window;
  MyApp::routeExitPaths(window, shutdown);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  // The close is held back while the receivers are released; the program quits on finished().
  QVERIFY(!window.close());
  QVERIFY(window.isVisible());
  QVERIFY(shutdown.isRunning() || shutdown.isFinished());
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 2 * AppShutdown::kDeadlineMs);
  QVERIFY(!rig.server.channelState(1)->remoteControl);
  // Afterwards nothing holds it.
  QVERIFY(window.close());
  QVERIFY(!window.isVisible());
}

void TstAppShutdown::programEndsCleanlyOnSigterm() {
  QTemporaryDir appData;
  QVERIFY(appData.isValid());
  QProcess program;
  // The leak check is on: the start-up scan is still running when the signal comes, and its coroutines must have
  // ended before the program does.
  startIsolated(program, QStringLiteral(RFDESK_PATH), {QStringLiteral("--simulate")}, appData);
  QVERIFY(program.waitForStarted(10000));
  // The line comes after the signal handlers are in place.
  QByteArray said;
  QTRY_VERIFY_WITH_TIMEOUT((said += program.readAllStandardError()).contains("simulated rack on"), 60000);
  settle(500);
  ::kill(pid_t(program.processId()), SIGTERM);
  QVERIFY(program.waitForFinished(30000));
  // A normal exit with status 0: not killed by the signal, and no sanitizer report on the way out.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
}

// A port that floods the line (a wrong port, a video stream) neither freezes the start-up scan nor keeps the
// program from ending on a signal; what the broadcast may have switched to remote control there is switched back.
void TstAppShutdown::sigtermDuringAFloodingStartUpScan() {
  FloodPeer peer;
  QVERIFY(peer.listening());
  QTemporaryDir appData;
  QVERIFY(appData.isValid());
  QProcess program;
  startIsolated(program, QStringLiteral(RFDESK_PATH), {QStringLiteral("--port"), peer.url("tcp")}, appData);
  QVERIFY(program.waitForStarted(10000));
  const qint64 took = terminateMidFlood(peer, program);
  QVERIFY(took >= 0);
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
  QVERIFY2(took < 1000, qPrintable(QString::number(took)));
  QVERIFY(peer.received().contains("#00A0\r"));
}

// --sim-lines 2: a rack on each of two lines, and the start-up scan finds the channels of both (the default rack
// has 8), as its entry in the show log says. The exit is not checked here: programEndsCleanlyOnSigterm does that.
void TstAppShutdown::startUpScanFindsEverySimulatedLine() {
  QTemporaryDir appData;
  QVERIFY(appData.isValid());
  QProcess program;
  startIsolated(program, QStringLiteral(RFDESK_PATH),
                {QStringLiteral("--simulate"), QStringLiteral("--sim-lines"), QStringLiteral("2")}, appData);
  QVERIFY(program.waitForStarted(10000));
  QByteArray said;
  QTRY_VERIFY_WITH_TIMEOUT((said += program.readAllStandardError()).contains("(line B)"), 60000);
  QVERIFY2(said.contains("(line A)"), said.constData());

  const QString shows = appData.filePath(QStringLiteral("ORVIK/Rfdesk/Shows"));
  ShowLogFilter scans;
  scans.kinds = {ShowLogKind::scan};
  QString ended;
  const auto scanEnded = [&] {
    for (const ShowLogEntry& e : ShowLogReader::read(shows, scans).entries)
      if (e.text.startsWith(QLatin1String("Scan ended"))) ended = e.text;
    return !ended.isEmpty();
  };
  QTRY_VERIFY_WITH_TIMEOUT(scanEnded(), 120000);
  QCOMPARE(ended, QStringLiteral("Scan ended: 16 channel(s) found"));

  ::kill(pid_t(program.processId()), SIGTERM);
  QVERIFY(program.waitForFinished(30000));
}

QTEST_MAIN(TstAppShutdown)
#include "tst_app_shutdown.moc"
