#include "providers/app_shutdown.h"

#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_providers.h"
#include "utils/signal_watcher.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroSignal>
#include <QEventLoop>
#include <QTimer>

#include <csignal>

namespace {
constexpr std::chrono::milliseconds kScanEndWait{500};

// Touches nothing of the AppShutdown, which may go while this waits on the line.
QCoro::Task<> releaseReceivers() {
  // Nothing else may write after the broadcast: the port is closed right behind it.
  OrvikProviders& providers = OrvikProviders::instance();
  providers.stopAllWork();
  // A stopped scan returns after its current transaction. Waiting for it here lets its coroutines end before the
  // event loop does; left suspended on the line they would never run again.
  while (providers.isScanRunning()) co_await qCoro(&providers, &OrvikProviders::scanEnded, kScanEndWait);
  co_await OrvikWirelessSystem::instance().setAllRemoteControl(false);
  OrvikWirelessSystem::instance().dispose();
}
}  // namespace

AppShutdown::AppShutdown(QObject* parent) : QObject(parent) {
#ifdef _WIN32
  const QList<int> quitSignals{SIGINT, SIGTERM};
#else
  const QList<int> quitSignals{SIGINT, SIGTERM, SIGHUP};
#endif
  _signals = new SignalWatcher(quitSignals, this);
  connect(_signals, &SignalWatcher::signalled, this, [this](int number) {
    logger().info(QStringLiteral("AppShutdown - signal ") + QString::number(number));
    request(0);
  });
}

AppShutdown::~AppShutdown() = default;

bool AppShutdown::watchesSignals() const { return _signals->isWatching(); }

void AppShutdown::request(int exitCode) {
  if (_finished) return;
  if (_running) {
    // Asked again (a second Ctrl-C): the operator does not want to wait for the line.
    logger().warning(QStringLiteral("AppShutdown - asked again, not waiting for the receivers"));
    _finish();
    return;
  }
  logger().info(QStringLiteral("AppShutdown - releasing the receivers"));
  _running = true;
  _exitCode = exitCode;
  QTimer::singleShot(kDeadlineMs, this, [this] {
    if (_finished) return;
    logger().warning(QStringLiteral("AppShutdown - the receivers did not let go in time"));
    _finish();
  });
  QCoro::connect(releaseReceivers(), this, [this] { _finish(); });
}

void AppShutdown::finishNow() {
  if (_finished) return;
  if (!_running) request(_exitCode);
  if (_finished) return;
  QEventLoop loop;
  connect(this, &AppShutdown::finished, &loop, &QEventLoop::quit);
  loop.exec();
  // The loop does not run when the application is leaving already; the port still closes.
  if (!_finished) _finish();
}

void AppShutdown::_finish() {
  if (_finished) return;
  _finished = true;
  _running = false;
  // Also when the broadcast never ended: the port closes and the reader is joined now, not at exit.
  OrvikWirelessSystem::instance().dispose();
  logger().info(QStringLiteral("AppShutdown - finished"));
  Q_EMIT finished(_exitCode);
}
