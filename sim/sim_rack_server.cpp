/*
 * Serves a simulated rack from a thread of its own, moving bytes between one console and a SimLine
 * that decides what is answered and when. start() opens a pseudo-terminal or a listening socket,
 * builds the line and runs _serve(), a poll loop that sends due bytes, sleeps until the next are
 * due and feeds what the console wrote into the line. Other threads reach the line under
 * _lineMutex, or set an atomic flag and wake the loop through a pipe. stop() joins the thread
 * before it closes the descriptors the loop uses.
 */
#include "sim_rack_server.h"

#include "sim_log.h"

#include <algorithm>

#ifndef _WIN32
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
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

namespace {

// A listening socket on host:port (port 0: any); -1 with `error` set when it cannot be had.
int listenOn(const QString& host, int port, int* boundPort, QString* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const QByteArray node = host.toUtf8();
  const QByteArray service = QByteArray::number(port);
  if (const int why = ::getaddrinfo(host.isEmpty() ? nullptr : node.constData(), service.constData(), &hints, &found);
      why != 0) {
    *error = QStringLiteral("cannot listen on %1: %2").arg(host, QString::fromLocal8Bit(::gai_strerror(why)));
    return -1;
  }
  int fd = -1;
  int lastErrno = 0;
  // A host can resolve to several addresses, say one IPv6 and one IPv4. The first that can be
  // bound and listened on wins; if none can, the error reported is that of the last failure.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      lastErrno = errno;
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
      // Saved before close(), which may overwrite errno.
      lastErrno = errno;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    *error = QStringLiteral("cannot listen on %1:%2: %3").arg(host).arg(port).arg(QString::fromLocal8Bit(
                                                                                     ::strerror(lastErrno)));
    return -1;
  }
  // Port 0 lets the system choose, so the real port has to be read back from the socket.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  *boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                           : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

}  // namespace

QString SimRackServer::portPath() const {
  if (_config.listens()) {
    const QString host = _config.listenHost.contains(u':') ? u'[' + _config.listenHost + u']' : _config.listenHost;
    return QStringLiteral("tcp://%1:%2").arg(host).arg(_listenPort);
  }
  return _config.linkPath.isEmpty() ? slavePath() : _config.linkPath;
}

bool SimRackServer::start() {
  // A second start() is a restart: the old thread must be gone before its descriptors, line and
  // flags are replaced.
  stop();
  _error.clear();
  if (_config.listens()) {
    _listenFd = listenOn(_config.listenHost, _config.listenPort, &_listenPort, &_error);
    if (_listenFd < 0) return false;
  } else {
    if (!_pty.open(&_error)) return false;
    if (!_config.linkPath.isEmpty() && !_pty.makeLink(_config.linkPath, &_error)) {
      _pty.close();
      return false;
    }
  }
  if (::pipe(_wakePipe) != 0) {
    _error = QStringLiteral("cannot make the wake-up pipe");
    _pty.close();
    _closeListener();
    return false;
  }
  // Non-blocking at both ends: the loop drains the pipe until a read fails, and _wake() must not
  // stall its caller when the pipe is full.
  for (int fd : _wakePipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  {
    std::lock_guard lock(_lineMutex);
    SimEngine engine(_config.rack, {_config.pairingMs, _config.remoteControlAtStart, _config.seed, _config.evenPresets});
    for (int address : _config.silentAddresses) engine.setSilent(address, true);
    // The new line replaces that of the previous run, whose statistics and recorded frames stay
    // readable after stop() until this point. A hook set before start() is carried over.
    _line.emplace(std::move(engine), _config.timing, _config.faults, _config.seed);
    _line->setFrameHook(_frameHook);
  }
  // Cleared before the thread exists, otherwise a request left from the last run would end the new
  // one at once.
  _stopRequested = false;
  _unplugRequested = false;
  _pulledOut = false;
  _epoch = std::chrono::steady_clock::now();
  const int64_t unplugAtUs = _config.unplugAfterMs >= 0 ? _config.unplugAfterMs * 1000 : -1;
  _thread.reset(QThread::create([this, unplugAtUs] { _serve(unplugAtUs); }));
  _thread->setObjectName(QStringLiteral("SimRackServer"));
  _thread->start(QThread::TimeCriticalPriority);
  _accepted = 0;
  if (_config.listens())
    qCInfo(lcSim, "rack on %s", qPrintable(portPath()));
  else if (_config.linkPath.isEmpty())
    qCInfo(lcSim, "rack on %s", qPrintable(slavePath()));
  else
    qCInfo(lcSim, "rack on %s -> %s", qPrintable(_config.linkPath), qPrintable(slavePath()));
  return true;
}

void SimRackServer::stop() {
  if (_thread) {
    _stopRequested = true;
    _wake();
    // Joined before anything is closed, or the thread could go on using a descriptor number the
    // system has since given to something else.
    _thread->wait();
    _thread.reset();
  }
  for (int& fd : _wakePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  _pty.close();
  _closeListener();
}

void SimRackServer::_closeListener() {
  if (_listenFd >= 0) ::close(_listenFd);
  _listenFd = -1;
}

// With no reply pending and no unplug time the loop sleeps without a timeout, so a flag alone
// would go unnoticed. Callers set their flag first and then write here.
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
  const bool listening = _listenFd >= 0;
  int io = listening ? -1 : _pty.masterFd();  // where the console's bytes come and go; -1: no console connected
  QByteArray out;  // due but not yet taken by the pseudo-terminal or the socket
  char buffer[4096];
  // Only an accepted socket is closed here; the master descriptor belongs to _pty. Unsent bytes go
  // too, so the next console does not start with the tail of a reply meant for the last one.
  auto dropClient = [&] {
    if (listening && io >= 0) ::close(io);
    io = -1;
    out.clear();
  };

  while (!_stopRequested) {
    int64_t now = _nowUs();
    if (_unplugRequested || (unplugAtUs >= 0 && now >= unplugAtUs)) {
      dropClient();
      _pty.close();
      _closeListener();
      _pulledOut = true;
      qCInfo(lcSim, "adapter pulled out");
      Q_EMIT unplugged();
      return;
    }

    std::optional<int64_t> nextDue;
    {
      // Held only while the line is touched, not while sending or sleeping, so callers of the
      // setters wait briefly at most.
      std::lock_guard lock(_lineMutex);
      out += _line->takeDue(now);
      nextDue = _line->nextDueUs();
    }
    if (io < 0) out.clear();  // nobody listening: the replies go nowhere, as on an unplugged line
    if (!out.isEmpty()) {
      const ssize_t n = listening ? ::send(io, out.constData(), size_t(out.size()), MSG_NOSIGNAL)
                                  : ::write(io, out.constData(), size_t(out.size()));
      // A short write leaves the rest in `out`, and POLLOUT below wakes the loop when there is
      // room. Past the limit the oldest bytes go first: 65636 waiting bytes lose their first 100.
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
      // With a byte due in 3000 us, poll sleeps 2900; if it wakes 50 us late, the next pass spins
      // the last 50. A time already past gives a wait of 0, so poll only looks at the descriptors.
      const int64_t waitUs = std::max<int64_t>(0, leftUs - kSpinUs);
      timeout = {time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
      timeoutArg = &timeout;
    }
    // A negative descriptor is skipped by poll.
    pollfd fds[3] = {{io, short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0},
                     {_wakePipe[0], POLLIN, 0},
                     {_listenFd, POLLIN, 0}};
    if (::ppoll(fds, 3, timeoutArg, nullptr) < 0) continue;  // interrupted: look again

    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(_wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    // A socket's hang-up ends that console; the pseudo-terminal never hangs up (we hold its slave side).
    if (fds[0].revents & (listening ? (POLLIN | POLLHUP | POLLERR) : POLLIN)) {
      const ssize_t n = ::read(io, buffer, sizeof buffer);
      if (n > 0) {
        now = _nowUs();
        std::lock_guard lock(_lineMutex);
        _line->receive(QByteArrayView(buffer, n), now);
      } else if (listening && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
        qCInfo(lcSim, "console disconnected");
        dropClient();
      }
    }
    if (listening && (fds[2].revents & POLLIN)) {
      const int client = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client >= 0) {
        if (io >= 0) qCInfo(lcSim, "a new console takes the line over");
        // The old console was read just above, so what it had already sent still counts before the
        // new one takes its place.
        dropClient();
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        io = client;
        ++_accepted;
      }
    }
  }
}

#else

// Opening fails here with a message for errorString(), so no thread is ever started and the
// methods below have nothing to do.
bool SimRackServer::start() {
  _pty.open(&_error);
  return false;
}
void SimRackServer::stop() {}
void SimRackServer::_closeListener() {}
QString SimRackServer::portPath() const { return _config.linkPath.isEmpty() ? slavePath() : _config.linkPath; }
void SimRackServer::_wake() {}
void SimRackServer::_serve(int64_t) {}

#endif

// Only asks: the serving thread closes the port itself and then emits unplugged(), so the port may
// still be open when this returns.
void SimRackServer::unplug() {
  _unplugRequested = true;
  _wake();
}

void SimRackServer::setFaults(const SimFaults& faults) {
  std::lock_guard lock(_lineMutex);
  // Kept in the configuration as well, so the faults outlast a restart. The channel and
  // transmitter setters below change only the current line and do nothing before the first
  // start().
  _config.faults = faults;
  if (_line) _line->setFaults(faults);
}

void SimRackServer::setChannelSilent(int address, bool silent) {
  std::lock_guard lock(_lineMutex);
  if (_line) _line->engine().setSilent(address, silent);
}

void SimRackServer::setTransmitterOn(int address, bool on) {
  std::lock_guard lock(_lineMutex);
  // The engine gets milliseconds on the clock that also stamps received frames, so both agree on
  // the time.
  if (_line) _line->engine().setTransmitterOn(address, on, _nowUs() / 1000);
}

void SimRackServer::setTransmitterBattery(int address, double charge) {
  std::lock_guard lock(_lineMutex);
  if (_line) _line->engine().setTransmitterBattery(address, charge, _nowUs() / 1000);
}

void SimRackServer::setTransmitterClipping(int address, bool clipping) {
  std::lock_guard lock(_lineMutex);
  if (_line) _line->engine().setTransmitterClipping(address, clipping);
}

// The hook runs inside receive() with _lineMutex held, and the mutex is not recursive. It must
// work through the engine it is given; calling a method here that locks would deadlock.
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
  // The pointer leads into the engine, which the serving thread changes, so the state is copied
  // before the lock is released.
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
    // The start is included and the end is not: from 100 to 200, a frame at 200.0 ms is left out,
    // so adjoining ranges count no frame twice. An empty prefix matches every frame.
    if (atMs >= fromMs && (toMs < 0 || atMs < toMs) && f.frame.startsWith(prefix)) frames.push_back({atMs, f.frame});
  }
  return frames;
}
