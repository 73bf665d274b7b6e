#include "providers/app_shutdown.h"

#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_providers.h"
#include "utils/vy_log.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <iterator>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace {
const VyLogger& logger() {
  static const VyLogger instance = VyLog::getLogger();
  return instance;
}

#ifndef _WIN32
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int gPipe[2] = {-1, -1};  // written by the handler, read on the UI thread; one AppShutdown owns it at a time
struct sigaction gPrevious[std::size(kSignals)];

void onSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}
#endif

// Touches nothing of the AppShutdown, which may go while this waits on the line.
QCoro::Task<> releaseReceivers() {
  // Nothing else may write after the broadcast: the port is closed right behind it.
  OrvikProviders::instance().stopAllWork();
  co_await OrvikWirelessSystem::instance().setAllRemoteControl(false);
  OrvikWirelessSystem::instance().dispose();
}
}  // namespace

AppShutdown::AppShutdown(QObject* parent) : QObject(parent) {
#ifndef _WIN32
  if (gPipe[0] >= 0 || ::pipe(gPipe) != 0) return;
  for (int fd : gPipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  _notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, &AppShutdown::_readSignalPipe);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
#endif
}

AppShutdown::~AppShutdown() {
#ifndef _WIN32
  if (!_notifier) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
  delete _notifier;
  _notifier = nullptr;
  for (int& fd : gPipe) {
    ::close(fd);
    fd = -1;
  }
#endif
}

void AppShutdown::_readSignalPipe() {
#ifndef _WIN32
  unsigned char byte = 0;
  bool signalled = false;
  while (::read(gPipe[0], &byte, 1) == 1) signalled = true;
  if (!signalled) return;
  logger().info(QStringLiteral("AppShutdown - signal ") + QString::number(byte));
  request(0);
#endif
}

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
