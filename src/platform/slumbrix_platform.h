#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

class PlatformHost;

// Told of the computer's power state: 1 = going to sleep, 2 = woken up. The host waits for the returned task
// before it answers the plug-in, so on Linux the machine does not sleep before the listener is done (within
// logind's delay limit).
using SlumbrixStateListener = std::function<QCoro::Task<>(int state)>;

// Power-state notifications as this platform delivers them.
class SlumbrixPlatform {
 public:
  static constexpr int sleepState = 1;
  static constexpr int wokeUpState = 2;

  virtual ~SlumbrixPlatform() = default;

  // The implementation in use; a MethodChannelSlumbrix unless replaced.
  static SlumbrixPlatform& instance();
  // Puts another implementation in place (another platform, a test double) and returns the previous one.
  static std::unique_ptr<SlumbrixPlatform> setInstance(std::unique_ptr<SlumbrixPlatform> platform);

  virtual QCoro::Task<> setStateListener(SlumbrixStateListener listener) = 0;

  // Starts the plug-in host and registers slumbrix_plugin with it, from the first of the folders that holds the
  // library; logs what happened. Without the plug-in the host still runs and there are simply no power events.
  // The caller keeps the host for as long as the main window lives.
  static std::unique_ptr<PlatformHost> loadPlugin(const QStringList& searchDirs = pluginSearchDirs());
  // Beside the executable, the usual lib folder of an installation, then the build tree.
  static QStringList pluginSearchDirs();
  static QString pluginFileName();
};
