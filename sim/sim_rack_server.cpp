#include "sim_rack_server.h"

#include "sim_log.h"

#include <algorithm>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace {
constexpr qsizetype kMaxUnreadBytes = 64 * 1024;  // a console that never reads loses replies beyond this
constexpr int64_t kSpinUs = 100;                   // more than a wake-up is late here (about 50 us)
}

SimRackServer::SimRackServer(QObject* parent) : QObject(parent) {}

SimRackServer::~SimRackServer() { stop(); }

int64_t SimRackServer::_nowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - _epoch).count();
}

#ifndef _WIN32

bool SimRackServer::start() {
  stop();
  _error.clear();
  if (!_pty.open(&_error)) return false;
  if (!_config.linkPath.isEmpty() && !_pty.makeLink(_config.linkPath, &_error)) {
    _pty.close();
    return false;
  }
  if (::pipe(_wakePipe) != 0) {
    _error = QStringLiteral("cannot make the wake-up pipe");
    _pty.close();
    return false;
  }
  for (int fd : _wakePipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  {
    std::lock_guard lock(_lineMutex);
    SimEngine engine(_config.rack, {_config.pairingMs, _config.remoteControlAtStart, _config.seed});
    for (int address : _config.silentAddresses) engine.setSilent(address, true);
    _line.emplace(std::move(engine), _config.timing, _config.faults, _config.seed);
    _line->setFrameHook(_frameHook);
  }
  _stopRequested = false;
  _unplugRequested = false;
  _pulledOut = false;
  _epoch = std::chrono::steady_clock::now();
  const int64_t unplugAtUs = _config.unplugAfterMs >= 0 ? _config.unplugAfterMs * 1000 : -1;
  _thread.reset(QThread::create([this, unplugAtUs] { _serve(unplugAtUs); }));
  _thread->setObjectName(QStringLiteral("SimRackServer"));
  _thread->start(QThread::TimeCriticalPriority);
  if (_config.linkPath.isEmpty())
    qCInfo(lcSim, "rack on %s", qPrintable(slavePath()));
  else
    qCInfo(lcSim, "rack on %s -> %s", qPrintable(_config.linkPath), qPrintable(slavePath()));
  return true;
}

void SimRackServer::stop() {
  if (_thread) {
    _stopRequested = true;
    _wake();
    _thread->wait();
    _thread.reset();
  }
  for (int& fd : _wakePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  _pty.close();
}

void SimRackServer::_wake() {
  if (_wakePipe[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(_wakePipe[1], &c, 1);  // a full pipe already means "wake up"
  }
}

void SimRackServer::_serve(int64_t unplugAtUs) {
#ifdef __linux__
  ::prctl(PR_SET_TIMERSLACK, 1UL);  // byte timing wants wake-ups to the microsecond, not the default 50 us
#endif
  const int master = _pty.masterFd();
  QByteArray out;  // due but not yet taken by the pseudo-terminal
  char buffer[4096];

  while (!_stopRequested) {
    int64_t now = _nowUs();
    if (_unplugRequested || (unplugAtUs >= 0 && now >= unplugAtUs)) {
      _pty.close();
      _pulledOut = true;
      qCInfo(lcSim, "adapter pulled out");
      Q_EMIT unplugged();
      return;
    }

    std::optional<int64_t> nextDue;
    {
      std::lock_guard lock(_lineMutex);
      out += _line->takeDue(now);
      nextDue = _line->nextDueUs();
    }
    if (!out.isEmpty()) {
      const ssize_t n = ::write(master, out.constData(), size_t(out.size()));
      if (n > 0) out.remove(0, n);
      if (out.size() > kMaxUnreadBytes) out.remove(0, out.size() - kMaxUnreadBytes);
    }

    int64_t wakeAt = -1;
    if (nextDue) wakeAt = *nextDue;
    if (unplugAtUs >= 0) wakeAt = wakeAt < 0 ? unplugAtUs : std::min(wakeAt, unplugAtUs);
    timespec timeout{};
    timespec* timeoutArg = nullptr;
    if (wakeAt >= 0) {
      // A sleeping thread wakes tens of microseconds late; the last stretch before a byte is due is spun instead,
      // so replies leave on time as they would from a UART.
      const int64_t leftUs = wakeAt - _nowUs();
      if (leftUs > 0 && leftUs <= kSpinUs) {
        while (_nowUs() < wakeAt) {
        }
        continue;
      }
      const int64_t waitUs = std::max<int64_t>(0, leftUs - kSpinUs);
      timeout = {time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
      timeoutArg = &timeout;
    }
    pollfd fds[2] = {{master, short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0}, {_wakePipe[0], POLLIN, 0}};
    if (::ppoll(fds, 2, timeoutArg, nullptr) < 0) continue;  // interrupted: look again

    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(_wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        now = _nowUs();
        std::lock_guard lock(_lineMutex);
        _line->receive(QByteArrayView(buffer, n), now);
      }
    }
  }
}

#else

bool SimRackServer::start() {
  _pty.open(&_error);
  return false;
}
void SimRackServer::stop() {}
void SimRackServer::_wake() {}
void SimRackServer::_serve(int64_t) {}

#endif

void SimRackServer::unplug() {
  _unplugRequested = true;
  _wake();
}

void SimRackServer::setFaults(const SimFaults& faults) {
  std::lock_guard lock(_lineMutex);
  _config.faults = faults;
  if (_line) _line->setFaults(faults);
}

void SimRackServer::setChannelSilent(int address, bool silent) {
  std::lock_guard lock(_lineMutex);
  if (_line) _line->engine().setSilent(address, silent);
}

void SimRackServer::setFrameHook(FrameHook hook) {
  std::lock_guard lock(_lineMutex);
  _frameHook = std::move(hook);
  if (_line) _line->setFrameHook(_frameHook);
}

void SimRackServer::powerCycle(int address) {
  std::lock_guard lock(_lineMutex);
  if (_line) _line->engine().powerCycle(address);
}

std::optional<SimChannelState> SimRackServer::channelState(int address) const {
  std::lock_guard lock(_lineMutex);
  if (!_line) return std::nullopt;
  const SimChannelState* ch = _line->engine().channel(address);
  return ch ? std::optional<SimChannelState>(*ch) : std::nullopt;
}

SimLine::Stats SimRackServer::stats() const {
  std::lock_guard lock(_lineMutex);
  return _line ? _line->stats() : SimLine::Stats{};
}

QList<SimRackServer::Frame> SimRackServer::receivedFrames(QByteArrayView prefix, double fromMs, double toMs) const {
  std::lock_guard lock(_lineMutex);
  QList<Frame> frames;
  if (!_line) return frames;
  for (const SimLine::ReceivedFrame& f : _line->receivedFrames()) {
    const double atMs = double(f.atUs) / 1000;
    if (atMs >= fromMs && (toMs < 0 || atMs < toMs) && f.frame.startsWith(prefix)) frames.push_back({atMs, f.frame});
  }
  return frames;
}
