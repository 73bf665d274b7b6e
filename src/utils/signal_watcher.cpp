/*
 * Carries signals from the handler to the event loop through a pipe: the handler writes the signal
 * number as one byte, and the notifier wakes _readPipe() to emit it. The pipe and the saved
 * handlers are shared by the whole process.
 */
#include "utils/signal_watcher.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

int gPipe[2] = {-1, -1};  // written by the handler, read by the watcher; only one watcher exists at a time
struct sigaction gPrevious[NSIG];

void onSignal(int number) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

SignalWatcher::SignalWatcher(const QList<int>& signalNumbers, QObject* parent)
    : QObject(parent), _signals(signalNumbers) {
  // If a pipe is already in use or none can be made, _notifier stays null and the destructor
  // touches nothing.
  if (gPipe[0] >= 0 || ::pipe(gPipe) != 0) return;
  for (int fd : gPipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  _notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, &SignalWatcher::_readPipe);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : _signals)
    if (number > 0 && number < NSIG) ::sigaction(number, &action, &gPrevious[number]);
}

SignalWatcher::~SignalWatcher() {
  if (!_notifier) return;
  // Handlers go back before the pipe closes, so onSignal() is not left writing to a closed
  // descriptor.
  for (int number : _signals)
    if (number > 0 && number < NSIG) ::sigaction(number, &gPrevious[number], nullptr);
  delete _notifier;
  for (int& fd : gPipe) {
    ::close(fd);
    fd = -1;
  }
}

void SignalWatcher::_readPipe() {
  // The read end does not block, so the loop ends once the pipe is empty.
  unsigned char byte;
  while (::read(gPipe[0], &byte, 1) == 1) Q_EMIT signalled(byte);
}

#else

// On Windows nothing is watched and isWatching() stays false.
SignalWatcher::SignalWatcher(const QList<int>& signalNumbers, QObject* parent)
    : QObject(parent), _signals(signalNumbers) {}
SignalWatcher::~SignalWatcher() = default;
void SignalWatcher::_readPipe() {}

#endif
