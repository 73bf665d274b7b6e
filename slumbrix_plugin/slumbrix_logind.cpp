/*
 * Relays logind's sleep signal to the program over a D-Bus connection of its own. initWndProcHook
 * connects, subscribes and asks for the delay lock; the reply to that request decides whether the
 * state goes from hooking to hooked or back to none. From then on _prepareForSleep sends "onSleep"
 * and gives up the lock once the answer arrives, and on wake-up sends "onWokeUp" and asks for a
 * new lock. The lock request is asynchronous, so a sleep signal can come in while it is pending.
 */
#include "slumbrix_logind.h"

#include "slumbrix_plugin.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QSysInfo>

namespace slumbrix {
namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");

void print(const QString& line) { printLine(line.toStdString()); }

// The errors that mean nobody serves logind's interface on this bus.
bool meansNoLogind(QDBusError::ErrorType type) {
  switch (type) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::Disconnected: return true;
    // Other errors, such as a denied request, leave the signal usable, so the hook is kept without
    // a lock.
    default: return false;
  }
}

}  // namespace

Login1Manager::Login1Manager(const QDBusConnection& bus, QObject* parent)
    : QDBusAbstractInterface(login1Service, login1Path, "org.freedesktop.login1.Manager", bus, parent) {}

QDBusPendingCall Login1Manager::inhibit(const QString& what, const QString& who, const QString& why,
                                        const QString& mode) {
  return asyncCall(QStringLiteral("Inhibit"), what, who, why, mode);
}

// The object's own address keeps the name unique among living hooks, so disconnecting by name
// closes no other connection.
LogindPowerHook::LogindPowerHook()
    : _connectionName(QStringLiteral("slumbrix-logind-%1").arg(reinterpret_cast<quintptr>(this))) {}

LogindPowerHook::~LogindPowerHook() { _unhook(); }

std::string LogindPowerHook::platformVersion() { return "Linux " + QSysInfo::kernelVersion().toStdString(); }

void LogindPowerHook::initWndProcHook(std::function<void()> done) {
  // This covers hooking too: a second call during a pending attempt is answered at once and opens
  // nothing.
  if (_state != HookState::none) {
    print(QStringLiteral("SKIP InitWndProcHook, because the logind hook is set"));
    done();
    return;
  }
  // Read on every attempt (libdbus would keep the first value it saw), so a bus that appears later is found.
  const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
  const QDBusConnection bus = address.isEmpty()
                                  ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, _connectionName)
                                  : QDBusConnection::connectToBus(address, _connectionName);
  if (!bus.isConnected()) {
    print(QStringLiteral("No system D-Bus, power events are off: ") + bus.lastError().message());
    // Qt keeps even a failed connection under its name and would hand it out again, so the name is
    // dropped to let a later attempt connect afresh.
    QDBusConnection::disconnectFromBus(_connectionName);
    done();
    return;
  }
  _manager = new Login1Manager(bus, this);
  // Subscribed before the lock is requested, so a sleep announced in between is still noticed.
  connect(_manager, &Login1Manager::PrepareForSleep, this, &LogindPowerHook::_prepareForSleep);
  _state = HookState::hooking;
  _takeLock([this, done = std::move(done)](const QDBusError& error) {
    if (!error.isValid()) {
      _state = HookState::hooked;
    } else if (meansNoLogind(error.type())) {
      print(QStringLiteral("systemd-logind is not available, power events are off: ") + error.message());
      _unhook();
    } else {
      // logind is there and still announces sleep, only without waiting for us.
      print(QStringLiteral("No sleep delay lock from logind, sleep will not wait for the receivers: ") +
            error.message());
      _state = HookState::hooked;
    }
    done();
  });
}

void LogindPowerHook::_prepareForSleep(bool start) {
  if (start) {
    print(QStringLiteral("PrepareForSleep - going to sleep"));
    const quint64 serial = ++_sleepSerial;
    // The answer may come after the hook is gone, hence the QPointer, or after a later sleep
    // began: an answer carrying serial 1 is ignored once the serial is 3.
    sendOnSleep([self = QPointer<LogindPowerHook>(this), serial] {
      if (self && self->_sleepSerial == serial) self->_releaseLock();
    });
    return;
  }
  // Makes an outstanding answer stale; otherwise it could release the lock requested below for the
  // next sleep.
  ++_sleepSerial;
  _releaseLock();  // still held when the program never answered "onSleep"
  print(QStringLiteral("PrepareForSleep - woken up"));
  sendOnWokeUp();
  _takeLock();
}

void LogindPowerHook::_takeLock(std::function<void(const QDBusError&)> done) {
  // One request at a time. On this early return done is not called.
  if (_taking || !_manager) return;
  _taking = true;
  // As a child of the hook the watcher dies with it, so the callback cannot run on a destroyed
  // hook.
  auto* watcher = new QDBusPendingCallWatcher(
      _manager->inhibit(QStringLiteral("sleep"), QStringLiteral("Rfdesk"),
                        QStringLiteral("Switching the receivers out of remote control"), QStringLiteral("delay")),
      this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, done = std::move(done)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            _taking = false;
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
            if (reply.isError()) {
              if (done)
                done(reply.error());
              else
                print(QStringLiteral("No sleep delay lock from logind: ") + reply.error().message());
              return;
            }
            if (!_lock.isValid()) _lock = reply.value();
            if (done) done(QDBusError());
          });
}

void LogindPowerHook::_releaseLock() { _lock = QDBusUnixFileDescriptor(); }

// Works in every state, also when nothing is hooked. The manager goes before the name is dropped,
// because it holds a reference that would keep the connection open.
void LogindPowerHook::_unhook() {
  _releaseLock();
  delete _manager;
  _manager = nullptr;
  QDBusConnection::disconnectFromBus(_connectionName);
  _state = HookState::none;
}

std::unique_ptr<PowerHook> createPowerHook() { return std::make_unique<LogindPowerHook>(); }

}  // namespace slumbrix
