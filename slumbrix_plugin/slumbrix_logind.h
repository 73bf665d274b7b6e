#pragma once

#include "power_hook.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>

class QDBusError;

namespace slumbrix {

// systemd-logind's manager object, as far as the plug-in needs it.
class Login1Manager : public QDBusAbstractInterface {
  Q_OBJECT
 public:
  Login1Manager(const QDBusConnection& bus, QObject* parent);

  QDBusPendingCall inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

 Q_SIGNALS:
  void PrepareForSleep(bool start);  // named as on the bus: Qt relays the D-Bus signal by this name
};

// The Linux half. logind announces sleep and wake-up with PrepareForSleep; a delay inhibitor lock makes the sleep
// wait until the program has answered "onSleep" (logind waits at most its InhibitDelayMaxSec). The lock is taken
// again after wake-up. Without a system bus or logind nothing is hooked and a later InitWndProcHook tries again.
class LogindPowerHook final : public QObject, public PowerHook {
  Q_OBJECT
 public:
  LogindPowerHook();
  ~LogindPowerHook() override;

  std::string platformVersion() override;
  void initWndProcHook(std::function<void()> done) override;

 private:
  enum class HookState { none, hooking, hooked };

  void _prepareForSleep(bool start);
  // done gets an invalid error on success.
  void _takeLock(std::function<void(const QDBusError&)> done = {});
  void _releaseLock();
  void _unhook();

  const QString _connectionName;
  HookState _state = HookState::none;
  Login1Manager* _manager = nullptr;  // child; exists while hooking or hooked
  QDBusUnixFileDescriptor _lock;      // the delay lock; closing our copy releases it
  bool _taking = false;
  quint64 _sleepSerial = 0;  // tells a late answer to an earlier "onSleep" from the current one
};

}  // namespace slumbrix
