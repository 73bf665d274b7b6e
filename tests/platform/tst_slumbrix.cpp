// The real plug-in, loaded through the host, against a stand-in logind on a private bus. The slots run in order and
// share one plug-in, as a program run does: no logind first, then logind appears and the machine sleeps and wakes.

#include "platform/platform_host.h"
#include "platform/slumbrix.h"
#include "tst_slumbrix_paths.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {
// Collects what the process writes to stderr (where the plug-in prints) while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    std::cerr.flush();
    _saved = ::dup(2);
    if (_file.open()) ::dup2(_file.handle(), 2);
  }
  ~StderrCapture() { restore(); }

  QString text() {
    restore();
    _file.seek(0);
    return QString::fromUtf8(_file.readAll());
  }

 private:
  void restore() {
    if (_saved < 0) return;
    std::fflush(stderr);
    std::cerr.flush();
    ::dup2(_saved, 2);
    ::close(_saved);
    _saved = -1;
  }

  QTemporaryFile _file;
  int _saved = -1;
};

const QString controlInterface = QStringLiteral("org.rfdesk.test.LogindControl");
}  // namespace

// Holds the answer to "onSleep" back until opened.
class Gate : public QObject {
  Q_OBJECT
 public:
  bool closed = false;
 Q_SIGNALS:
  void opened();
};

class TstSlumbrix : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void withoutLogindNothingIsHooked_data();
  void withoutLogindNothingIsHooked();
  void sleepWaitsForTheAnswer();
  void secondHookRequestIsSkipped();
  void lateSleepAnswerKeepsTheNewLock();
  void hostGoingAwayReleasesTheLock();

 private:
  QCoro::Task<> onState(int state);
  void setListener();
  QVariant control(const QString& method, const QVariantList& args = {});
  uint held() { return control(QStringLiteral("HeldInhibitors")).toUInt(); }
  uint inhibitCalls() { return control(QStringLiteral("InhibitCalls")).toUInt(); }
  void emitPrepareForSleep(bool start) { control(QStringLiteral("EmitPrepareForSleep"), {start}); }

  QTemporaryDir _dir;
  QProcess _daemon;
  QProcess _logind;
  QString _address;
  std::unique_ptr<PlatformHost> _host;
  QList<int> _states;
  int _heldWhileSleeping = -1;
  int _sleepAnswersLeft = 0;  // listener(1) calls that have not finished yet
  Gate _gate;
};

QCoro::Task<> TstSlumbrix::onState(int state) {
  _states << state;
  if (state != SlumbrixPlatform::sleepState) co_return;
  ++_sleepAnswersLeft;
  _heldWhileSleeping = int(held());
  if (_gate.closed) co_await qCoro(&_gate, &Gate::opened);
  --_sleepAnswersLeft;
}

void TstSlumbrix::setListener() {
  QCoro::waitFor(Slumbrix::setStateListener([this](int state) { return onState(state); }));
}

QVariant TstSlumbrix::control(const QString& method, const QVariantList& args) {
  QDBusConnection bus = QDBusConnection::connectToBus(_address, QStringLiteral("tst-control"));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), controlInterface, method);
  call.setArguments(args);
  const QDBusMessage reply = bus.call(call);
  if (reply.type() != QDBusMessage::ReplyMessage) qWarning() << "control call failed:" << reply.errorMessage();
  return reply.arguments().value(0);
}

void TstSlumbrix::initTestCase() {
  if (!QFileInfo::exists(QStringLiteral(DBUS_DAEMON_PATH))) QSKIP("dbus-daemon is not installed");
  QVERIFY(_dir.isValid());
  QFile config(_dir.filePath(QStringLiteral("bus.conf")));
  QVERIFY(config.open(QIODevice::WriteOnly));
  config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=%1/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(_dir.path())
                   .toUtf8());
  config.close();
  _daemon.start(QStringLiteral(DBUS_DAEMON_PATH), {QStringLiteral("--config-file=") + config.fileName(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  QVERIFY2(_daemon.waitForStarted(), qPrintable(_daemon.errorString()));
  QTRY_VERIFY_WITH_TIMEOUT(_daemon.canReadLine(), 20000);
  _address = QString::fromUtf8(_daemon.readLine()).trimmed();
  QVERIFY(!_address.isEmpty());

  _host = SlumbrixPlatform::loadPlugin({QStringLiteral(SLUMBRIX_PLUGIN_DIR)});
  QCOMPARE(_host->pluginCount(), std::size_t(1));
}

void TstSlumbrix::cleanupTestCase() {
  _host.reset();
  QDBusConnection::disconnectFromBus(QStringLiteral("tst-control"));
  for (QProcess* p : {&_logind, &_daemon}) {
    if (p->state() == QProcess::NotRunning) continue;
    p->terminate();
    p->waitForFinished(10000);
  }
}

void TstSlumbrix::withoutLogindNothingIsHooked_data() {
  QTest::addColumn<bool>("busRuns");
  QTest::addColumn<QString>("printed");
  QTest::newRow("no system bus") << false << "No system D-Bus, power events are off";
  QTest::newRow("bus without logind") << true << "systemd-logind is not available, power events are off";
}

void TstSlumbrix::withoutLogindNothingIsHooked() {
  QFETCH(bool, busRuns);
  QFETCH(QString, printed);
  const QString address = busRuns ? _address : QStringLiteral("unix:path=") + _dir.filePath(QStringLiteral("none"));
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
  StderrCapture capture;
  setListener();  // finishes: the plug-in answers even when it hooked nothing
  const QString text = capture.text();
  QVERIFY2(text.contains(printed), qPrintable(text));
  QVERIFY(_states.isEmpty());
}

void TstSlumbrix::sleepWaitsForTheAnswer() {
  _logind.start(QStringLiteral(FAKE_LOGIND_PATH), {_address});
  QVERIFY(_logind.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(_logind.canReadLine(), 20000);
  QCOMPARE(_logind.readLine().trimmed(), QByteArray("ready"));

  // The earlier attempts left nothing hooked, so this one takes the lock.
  setListener();
  QTRY_COMPARE(held(), 1u);
  QCOMPARE(inhibitCalls(), 1u);
  QCOMPARE(control(QStringLiteral("LastInhibit")).toString(), QStringLiteral("sleep/delay"));

  _gate.closed = true;
  emitPrepareForSleep(true);
  QTRY_COMPARE(_states, QList<int>{1});
  QCOMPARE(_heldWhileSleeping, 1);
  QCOMPARE(held(), 1u);  // the listener has not finished, so the machine must not sleep yet
  _gate.closed = false;
  Q_EMIT _gate.opened();
  QTRY_COMPARE(_sleepAnswersLeft, 0);
  QTRY_COMPARE(held(), 0u);

  emitPrepareForSleep(false);
  QTRY_COMPARE(_states, (QList<int>{1, 2}));
  QTRY_COMPARE(held(), 1u);
  QCOMPARE(inhibitCalls(), 2u);
}

void TstSlumbrix::secondHookRequestIsSkipped() {
  StderrCapture capture;
  setListener();
  const QString text = capture.text();
  QVERIFY2(text.contains(QStringLiteral("SKIP InitWndProcHook")), qPrintable(text));
  QCOMPARE(inhibitCalls(), 2u);
  QCOMPARE(held(), 1u);
}

void TstSlumbrix::lateSleepAnswerKeepsTheNewLock() {
  // The program does not answer "onSleep" before the machine is back: the old lock goes at wake-up, one new lock
  // is taken, and the late answer must not release that one.
  _states.clear();
  _gate.closed = true;
  emitPrepareForSleep(true);
  QTRY_COMPARE(_states, QList<int>{1});  // once only, though the listener was set twice
  QCOMPARE(held(), 1u);

  emitPrepareForSleep(false);
  QTRY_COMPARE(_states, (QList<int>{1, 2}));
  QTRY_COMPARE(inhibitCalls(), 3u);
  QTRY_COMPARE(held(), 1u);
  // Give the new lock time to reach the plug-in; were it still on its way, even a wrong release would go unseen.
  QTest::qWait(300);

  _gate.closed = false;
  Q_EMIT _gate.opened();
  QTRY_COMPARE(_sleepAnswersLeft, 0);
  // A round trip through the plug-in: its answer comes after the late "onSleep" answer reached the plug-in.
  const auto channel = std::make_shared<host::MethodChannel>(_host->messenger(), "slumbrix");
  const host::MethodReply version = QCoro::waitFor(PlatformHost::invokeMethod(channel, "getPlatformVersion"));
  QVERIFY(version.isSuccess());
  QVERIFY(version.value.get<std::string>()->starts_with("Linux "));
  QCOMPARE(held(), 1u);
}

void TstSlumbrix::hostGoingAwayReleasesTheLock() {
  _host.reset();
  QTRY_COMPARE(held(), 0u);
}

QTEST_GUILESS_MAIN(TstSlumbrix)
#include "tst_slumbrix.moc"
