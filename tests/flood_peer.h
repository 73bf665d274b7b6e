#pragma once

// A network peer that floods whoever connects with bytes that are not the receivers' protocol, as fast as loopback
// takes them (a wrong port, a video stream), and records what the client sends. Serves on a thread of its own,
// one connection at a time, until it goes.
//
//   FloodPeer peer;                                    // raw data without "$" or CR
//   run(QStringLiteral("--port"), peer.url("tcp"));
//   QTRY_VERIFY(peer.received().contains("#00A1\r"));

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

class FloodPeer {
 public:
  enum class Kind {
    noise,            // bytes without "$" or CR
    answersThenNoise,  // answers the remote-control broadcast like a receiver, then floods
    telnetSubnegotiation,  // opens a Telnet subnegotiation and never ends it
  };

  explicit FloodPeer(Kind kind = Kind::noise) : _kind(kind) {
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_listenFd < 0 || ::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(_listenFd, 4) != 0 || ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { _serve(); });
  }
  ~FloodPeer() {
    _stop.store(true);
    if (_thread.joinable()) _thread.join();
    if (_listenFd >= 0) ::close(_listenFd);
  }
  FloodPeer(const FloodPeer&) = delete;
  FloodPeer& operator=(const FloodPeer&) = delete;

  bool listening() const { return _port > 0; }
  QString url(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(_port); }
  // Everything the clients sent so far.
  QByteArray received() const {
    std::lock_guard lock(_mutex);
    return _received;
  }
  qint64 bytesSent() const { return _sent.load(); }

 private:
  void _serve() {
    QByteArray flood(64 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < flood.size(); ++i) {
      char c = char(i * 7 + 1);
      if (c == '$' || c == '\r') c = 'x';
      flood[i] = c;
    }
    if (_kind == Kind::telnetSubnegotiation) {
      // IAC SB COM-PORT, then option bytes without IAC SE, for ever.
      for (qsizetype i = 0; i < flood.size(); ++i)
        if (uchar(flood[i]) == 0xFF) flood[i] = 'x';
    }
    while (!_stop.load()) {
      pollfd accepting{_listenFd, POLLIN, 0};
      if (::poll(&accepting, 1, 50) <= 0) continue;
      const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      if (_kind == Kind::telnetSubnegotiation) _sendAll(fd, QByteArray("\xff\xfa\x2c", 3));
      bool answered = _kind != Kind::answersThenNoise;
      bool open = true;
      while (open && !_stop.load()) {
        pollfd fds{fd, short(POLLIN | (answered ? POLLOUT : 0)), 0};
        if (::poll(&fds, 1, 50) <= 0) continue;
        if (fds.revents & (POLLIN | POLLHUP | POLLERR)) {
          char buffer[4096];
          const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0 && (fds.revents & POLLIN)) {
            open = false;
            break;
          }
          if (n > 0) {
            std::lock_guard lock(_mutex);
            _received.append(buffer, n);
            if (!answered && _received.contains("#00A1\r")) answered = _sendAll(fd, "$01A\r");
          }
        }
        if (answered && (fds.revents & POLLOUT)) {
          const ssize_t n = ::send(fd, flood.constData(), size_t(flood.size()), MSG_NOSIGNAL);
          if (n > 0) _sent.fetch_add(n);
          if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) open = false;
        }
      }
      ::close(fd);
    }
  }
  static bool _sendAll(int fd, const QByteArray& bytes) {
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
  }

  Kind _kind;
  int _listenFd = -1;
  int _port = 0;
  std::atomic<bool> _stop{false};
  std::atomic<qint64> _sent{0};
  mutable std::mutex _mutex;  // guards _received
  QByteArray _received;
  std::thread _thread;  // last: starts once everything above is set
};

// A program under test as a process of its own: its settings in a folder of their own, the offscreen platform, the
// leak check on, and the sanitizer's quarantine of freed memory small, so that what is measured is what it holds.
inline void startIsolated(QProcess& process, const QString& program, const QStringList& args,
                          const QTemporaryDir& appData) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("LOCALAPPDATA"), appData.path());
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             QStringLiteral("detect_leaks=1:detect_stack_use_after_return=0:quarantine_size_mb=4"));
  process.setProcessEnvironment(env);
  process.start(program, args);
}

// SIGTERM to a program in the middle of its scan of the flood (it has sent the broadcast and is being flooded);
// how long it then took to end, or -1 when it never got that far or did not end.
inline qint64 terminateMidFlood(const FloodPeer& peer, QProcess& program) {
  if (!QTest::qWaitFor([&peer] { return peer.received().contains("#00A1\r") && peer.bytesSent() > 0; }, 60000))
    return -1;
  QElapsedTimer clock;
  clock.start();
  ::kill(pid_t(program.processId()), SIGTERM);
  if (!program.waitForFinished(30000)) return -1;
  return clock.elapsed();
}
