/*
 * Opens a serial line that sits behind a TCP server and gives it the interface of a SerialLine.
 * openNetworkLine parses the name, connects, tunes the socket and, for RFC 2217, runs the Telnet
 * set-up; one deadline spans the connecting and the set-up. Only then does a NetworkLine take over
 * the socket, the codec and a wake pipe. From there read waits on the socket and the pipe
 * together, while write may run on another thread, with a mutex keeping each send whole. Error
 * numbers from the system calls become texts that name the line.
 */
#include "orvik_connect/network_line.h"

#include "orvik_connect/telnet_codec.h"

#include <QtGlobal>

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {
const QLatin1String kTcpScheme("tcp://");
const QLatin1String kRfc2217Scheme("rfc2217://");
}  // namespace

bool NetworkAddress::isNetworkName(const QString& name) {
  return name.startsWith(kTcpScheme, Qt::CaseInsensitive) || name.startsWith(kRfc2217Scheme, Qt::CaseInsensitive);
}

// Strips the scheme and one trailing slash, then splits host from port at the closing bracket or
// at the last colon. `error` must point to a string; it is written only on failure.
std::optional<NetworkAddress> NetworkAddress::parse(const QString& name, QString* error) {
  NetworkAddress address;
  QString rest;
  if (name.startsWith(kTcpScheme, Qt::CaseInsensitive)) {
    rest = name.mid(kTcpScheme.size());
  } else if (name.startsWith(kRfc2217Scheme, Qt::CaseInsensitive)) {
    address.kind = Kind::rfc2217;
    rest = name.mid(kRfc2217Scheme.size());
  } else {
    *error = name + QStringLiteral(" is not a network port (tcp://HOST:PORT or rfc2217://HOST:PORT)");
    return std::nullopt;
  }
  if (rest.endsWith(u'/')) rest.chop(1);
  QString portText;
  if (rest.startsWith(u'[')) {
    const qsizetype close = rest.indexOf(u']');
    // mid() past the end gives an empty string, so "[::1]" without a port fails here too.
    if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":")) {
      *error = name + QStringLiteral(": write an IPv6 address as [ADDRESS]:PORT");
      return std::nullopt;
    }
    // For "[::1]:2000" the bracket closes at index 4: the host is the 3 characters from index 1,
    // the port starts at index 6.
    address.host = rest.mid(1, close - 1);
    portText = rest.mid(close + 2);
  } else {
    const qsizetype colon = rest.lastIndexOf(u':');
    if (colon < 0) {
      *error = name + QStringLiteral(": the address needs a port, e.g. ") + name + QStringLiteral(":2000");
      return std::nullopt;
    }
    address.host = rest.left(colon);
    portText = rest.mid(colon + 1);
    // A bare IPv6 address is ambiguous: "fe80::1:2000" would split into "fe80::1" and 2000, though
    // the last group may belong to the address.
    if (address.host.contains(u':')) {
      *error = name + QStringLiteral(": write an IPv6 address as [ADDRESS]:PORT");
      return std::nullopt;
    }
  }
  bool ok = false;
  const uint port = portText.toUInt(&ok);
  // toUInt clears `ok` for empty text, letters and a minus sign, so those get the same message as
  // 0 or 65536.
  if (!ok || port < 1 || port > 65535) {
    *error = name + QStringLiteral(": the port must be a number from 1 to 65535");
    return std::nullopt;
  }
  if (address.host.isEmpty() || address.host.contains(u'/') || address.host.contains(u' ')) {
    *error = name + QStringLiteral(": the host name is missing or malformed");
    return std::nullopt;
  }
  address.port = quint16(port);
  return address;
}

#ifdef Q_OS_UNIX

namespace {

using Clock = std::chrono::steady_clock;

// Line data kept from the set-up for the first read.
constexpr qsizetype kMaxEarlyBytes = 4096;

QString osErrorText(int errorNumber) { return QString::fromStdString(std::system_category().message(errorNumber)); }

// Never negative, because poll() takes a negative time-out as "wait for ever". Less than a whole
// millisecond counts as nothing left.
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

QString connectErrorText(const QString& name, const NetworkAddress& address, int errorNumber, int timeoutMs) {
  switch (errorNumber) {
    case ECONNREFUSED:
      return name + QStringLiteral(": connection refused. Check that the serial server is running and serves port ") +
             QString::number(address.port) + QStringLiteral(", then scan again.");
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
      return name + QStringLiteral(": no route to ") + address.host +
             QStringLiteral(". Check the network cable and the address, then scan again.");
    case ETIMEDOUT:
      // The figure is the whole limit given by the caller, not the time spent on this address:
      // 3000 ms reads as 3 s.
      return name + QStringLiteral(": connecting timed out after %1 s. Check that the serial server is switched on "
                                   "and reachable, then scan again.")
                        .arg(timeoutMs / 1000.0);
    default:
      return name + QStringLiteral(": cannot connect (") + osErrorText(errorNumber) +
             QStringLiteral("). Check the address, then scan again.");
  }
}

// The connection drops: what the reader reports, naming the line like a pulled adapter.
QString droppedText(const QString& name, int errorNumber) {
  switch (errorNumber) {
    // 0 is not an errno: it stands for recv() returning no bytes, the orderly close by the peer.
    case 0:
      return name + QStringLiteral(" was disconnected (the network server closed the connection)");
    case ECONNRESET:
    case EPIPE:
      return name + QStringLiteral(" was disconnected (the network server reset the connection)");
    case ETIMEDOUT:
      return name + QStringLiteral(" was disconnected (the network stopped answering: timed out)");
    case ENETUNREACH:
    case EHOSTUNREACH:
      return name + QStringLiteral(" was disconnected (no route to the server any more)");
    default: return name + QStringLiteral(" was disconnected (") + osErrorText(errorNumber) + u')';
  }
}

// A peer that vanishes without closing (cable pulled, server powered off) is noticed within about 4 s: by the
// unacknowledged-data limit while we poll, by keep-alive probes while the line is quiet.
void tuneSocket(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // frames are tiny and latency is everything
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef Q_OS_LINUX
  // On a quiet line the first probe goes out after 2 s, the second at 3 s, and the connection is
  // given up at about 4 s.
  const int idleS = 2, intervalS = 1, probes = 2;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  // In milliseconds, unlike the keep-alive values, and chosen to match their total of 4 s.
  const unsigned int userTimeoutMs = 4000;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
#endif
}

// Sends every byte, waiting briefly when the socket buffer is full. Returns 0 or the error number.
int sendAll(int fd, QByteArrayView bytes, qsizetype* sent) {
  *sent = 0;
  // send() may take only part of the bytes, so the loop goes on from `*sent`. On failure `*sent`
  // still tells how many were taken.
  while (*sent < bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default.
    const ssize_t n = ::send(fd, bytes.data() + *sent, size_t(bytes.size() - *sent), MSG_NOSIGNAL);
    if (n > 0) {
      *sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fds{fd, POLLOUT, 0};
      // The 500 ms apply to each wait, not to the whole call: every bit of progress earns a new
      // wait. A broken socket also ends the poll, and the next send() then gives the real error.
      if (::poll(&fds, 1, 500) > 0) continue;
      return EAGAIN;
    }
    // A result of 0 is turned into an error, so the loop cannot spin without progress.
    return n < 0 ? errno : EPIPE;
  }
  return 0;
}

// Owns the connected socket and both ends of the wake pipe. One reader thread calls read(), while
// write() and interrupt() may come from other threads; only sending is shared between them, so
// only sending is locked.
class NetworkLine final : public SerialLine {
 public:
  NetworkLine(QString name, int fd, int wakeRead, int wakeWrite, std::unique_ptr<TelnetCodec> telnet,
              QByteArray early)
      : _name(std::move(name)),
        _fd(fd),
        _wakeRead(wakeRead),
        _wakeWrite(wakeWrite),
        _telnet(std::move(telnet)),
        _early(std::move(early)) {}

  // Closes the descriptors without waiting for anyone, so no read() or write() may still be
  // running on this line.
  ~NetworkLine() override {
    ::close(_wakeRead);
    ::close(_wakeWrite);
    ::close(_fd);
  }

  QString name() const override { return _name; }

  QString write(const QByteArray& bytes) override {
    // Escaping may lengthen the data, so the counts in the message below are bytes on the wire,
    // not bytes of the caller's frame. It is done before the lock is taken to keep the locked part
    // short.
    const QByteArray wire = _telnet ? TelnetCodec::escape(bytes) : bytes;
    std::lock_guard lock(_sendMutex);
    qsizetype sent = 0;
    const int why = sendAll(_fd, wire, &sent);
    if (why == 0) return {};
    if (why == EAGAIN)
      return QStringLiteral("only %1 of %2 bytes were taken (network send buffer full)").arg(sent).arg(wire.size());
    return droppedText(_name, why);
  }

  ReadResult read(QByteArray* chunk, QString* error, int waitMs) override {
    // Set-up data goes out first, before the socket is even looked at, so the bytes keep their
    // order of arrival.
    if (!_early.isEmpty()) {
      *chunk = std::exchange(_early, {});
      return ReadResult::data;
    }
    pollfd fds[2] = {{_fd, POLLIN, 0}, {_wakeRead, POLLIN, 0}};
    const int ready = ::poll(fds, 2, waitMs);
    if (ready < 0) {
      if (errno == EINTR) return ReadResult::idle;
      *error = _name + QStringLiteral(": ") + osErrorText(errno);
      return ReadResult::failed;
    }
    // Tested before the socket's data, so a server that never stops sending cannot hold off an
    // interrupt.
    if (fds[1].revents != 0) return ReadResult::interrupted;  // the pipe stays readable: later waits end too
    if (ready == 0) return ReadResult::idle;

    char buffer[4096];
    const ssize_t count = ::recv(_fd, buffer, sizeof buffer, 0);
#ifdef Q_OS_LINUX
    // A server that sends a reply in pieces as they come off the line (ser2net) holds each later piece until the
    // earlier one is acknowledged (Nagle); a delayed acknowledgement would then cost up to 40 ms a reply.
    // Quick acknowledgement does not stick, so it is asked for after every read.
    const int quick = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
#endif
    // poll() may report a socket that then has nothing to read; that is no failure, just a turn
    // without data.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return ReadResult::idle;
    if (count <= 0) {
      int why = count < 0 ? errno : 0;
      // A close without an errno may still have an error pending on the socket; fetching it gives
      // a more exact text than "closed the connection".
      if (why == 0 && (fds[0].revents & POLLERR)) {
        socklen_t length = sizeof why;
        ::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &why, &length);
      }
      *error = droppedText(_name, why);
      return ReadResult::failed;
    }
    if (!_telnet) {
      *chunk = QByteArray(buffer, count);
      return ReadResult::data;
    }
    // The decoder separates line data from Telnet commands and fills `answer` with what the server
    // is owed in return. Either of them may be empty.
    QByteArray answer;
    *chunk = _telnet->decode(QByteArrayView(buffer, count), &answer);
    if (!answer.isEmpty()) {
      std::lock_guard lock(_sendMutex);
      qsizetype sent = 0;
      sendAll(_fd, answer, &sent);  // a failed answer shows up as a failed read soon after
    }
    if (!chunk->isEmpty()) return ReadResult::data;
    // A full read that was all Telnet (a server flooding a subnegotiation): yield like for a flood of data.
    if (count >= SerialReader::kBusyReadBytes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Bytes did arrive, but all were Telnet, so for the caller this counts as a turn without data.
    return ReadResult::idle;
  }

  void interrupt() override {
    const char wake = 1;
    // The pipe does not block. If it is full the write fails, but then it is readable already and
    // the reader wakes all the same.
    [[maybe_unused]] const ssize_t ignored = ::write(_wakeWrite, &wake, 1);
  }

 private:
  QString _name;
  int _fd;
  int _wakeRead;
  int _wakeWrite;
  std::mutex _sendMutex;  // the UI thread's frames and the reader's Telnet answers go out whole, one at a time
  std::unique_ptr<TelnetCodec> _telnet;  // reader thread only (and the opener before the reader starts)
  QByteArray _early;                      // line data that came with the set-up, handed out by the first read
};

// Connects to one of the host's addresses before `deadline`. Returns the socket, or -1 with `error` set.
int connectTo(const QString& name, const NetworkAddress& address, Clock::time_point deadline, int timeoutMs,
              QString* error) {
  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are wanted; they are tried below in the order the resolver
  // returns them.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const QByteArray host = address.host.toUtf8();
  const QByteArray service = QByteArray::number(address.port);
  const int resolved = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
  if (resolved != 0) {
    // Only EAI_SYSTEM leaves the reason in errno; for other codes errno says nothing about the
    // lookup, so the host name is shown instead.
    if (resolved == EAI_SYSTEM) {
      *error = name + QStringLiteral(": name not found (") + osErrorText(errno) +
               QStringLiteral("). Check the host name or use its IP address.");
    } else {
      *error = name + QStringLiteral(": name not found (") + address.host +
               QStringLiteral("). Check the host name or use its IP address.");
    }
    return -1;
  }

  // A time-out is the weakest finding, so starting with it lets a more telling error take its
  // place.
  int lastError = ETIMEDOUT;
  int fd = -1;
  for (addrinfo* candidate = found; candidate && fd < 0; candidate = candidate->ai_next) {
    if (msLeft(deadline) == 0) {
      lastError = ETIMEDOUT;
      break;
    }
    // Non-blocking lets connect() return at once, so the wait can be bounded by the deadline. The
    // socket stays that way, which sendAll relies on to notice a full buffer.
    const int s = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           candidate->ai_protocol);
    if (s < 0) {
      lastError = errno;
      continue;
    }
    int why = 0;
    if (::connect(s, candidate->ai_addr, candidate->ai_addrlen) != 0) {
      why = errno;
      if (why == EINPROGRESS) {
        pollfd fds{s, POLLOUT, 0};
        int ready;
        do {
          // The time left is worked out anew after each signal, so interruptions cannot stretch
          // the limit.
          ready = ::poll(&fds, 1, msLeft(deadline));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
          why = ETIMEDOUT;
        } else {
          socklen_t length = sizeof why;
          // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
          // otherwise the reason it failed.
          if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &why, &length) != 0) why = errno;
        }
      }
    }
    if (why == 0) {
      fd = s;
    } else {
      ::close(s);
      // A refusal from one address says more than a time-out from another.
      if (lastError == ETIMEDOUT || why != ETIMEDOUT) lastError = why;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) *error = connectErrorText(name, address, lastError, timeoutMs);
  return fd;
}

// Negotiates the COM-PORT option and the line settings. Line data that arrives meanwhile goes to `early`.
bool setUpComPort(const QString& name, int fd, TelnetCodec& codec, Clock::time_point deadline, QByteArray* early,
                  QString* error) {
  // The socket stays the caller's: each failure below returns without closing it.
  qsizetype sent = 0;
  if (const int why = sendAll(fd, codec.start(), &sent); why != 0) {
    *error = droppedText(name, why);
    return false;
  }
  // Goes on until the server refuses the option, confirms the line settings, or reports settings
  // that differ. Accepting the option alone is not enough, because the settings may still be
  // unanswered.
  while (codec.comPort() == TelnetCodec::ComPort::pending ||
         (codec.comPort() == TelnetCodec::ComPort::accepted && !codec.lineSettingsConfirmed() &&
          !codec.settingsDiffer())) {
    // Checked before every wait: a server that keeps sending must not keep the set-up going.
    const int left = msLeft(deadline);
    int ready = 0;
    if (left > 0) {
      pollfd fds{fd, POLLIN, 0};
      ready = ::poll(&fds, 1, left);
      if (ready < 0 && errno == EINTR) continue;
    }
    // Reached when the deadline has passed, when the wait ran out, or when poll() itself failed.
    // The codec's state picks the more helpful text.
    if (ready <= 0) {
      if (codec.inSubnegotiation()) {
        *error = name + QStringLiteral(": the server sent a Telnet subnegotiation that never ends (a fault of the "
                                       "server). Check its RFC 2217 support, or use tcp:// for a raw port.");
      } else {
        *error = name + QStringLiteral(": the server did not set up the serial line (timed out). Check that it "
                                       "speaks RFC 2217 on this port, or use tcp:// for a raw port.");
      }
      return false;
    }
    char buffer[1024];
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (count <= 0) {
      *error = droppedText(name, count < 0 ? errno : 0);
      return false;
    }
    QByteArray answer;
    const QByteArray data = codec.decode(QByteArrayView(buffer, count), &answer);
    // No command has gone out yet, so no reply can be in there: beyond a little, it is dropped.
    if (early->size() + data.size() <= kMaxEarlyBytes) early->append(data);
    // The result is not checked here: if the connection is gone, a later recv() in this loop
    // reports it, and otherwise the deadline ends the wait.
    if (!answer.isEmpty()) sendAll(fd, answer, &sent);
  }
  if (codec.comPort() == TelnetCodec::ComPort::refused) {
    *error = name + QStringLiteral(": the server refused the serial-port settings (RFC 2217 COM-PORT option). "
                                   "Enable RFC 2217 on the server, or set its line to 115200 8N1 and use tcp://.");
    return false;
  }
  if (codec.settingsDiffer()) {
    *error = name + QStringLiteral(": the server cannot set its serial line to 115200 8N1. Check its port settings.");
    return false;
  }
  return true;
}

}  // namespace

SerialLine::OpenResult openNetworkLine(const QString& name, const OrvikSerialConfig& config, int connectTimeoutMs) {
  SerialLine::OpenResult result;
  QString parseError;
  const std::optional<NetworkAddress> address = NetworkAddress::parse(name, &parseError);
  if (!address) {
    result.error = parseError;
    return result;
  }
  // Taken once before connecting, so time spent on the name lookup and on dead addresses leaves
  // less for the RFC 2217 set-up.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs);
  const int fd = connectTo(name, *address, deadline, connectTimeoutMs, &result.error);
  if (fd < 0) return result;
  tuneSocket(fd);

  std::unique_ptr<TelnetCodec> codec;
  QByteArray early;
  if (address->kind == NetworkAddress::Kind::rfc2217) {
    codec = std::make_unique<TelnetCodec>(uint32_t(config.baudRate));
    if (!setUpComPort(name, fd, *codec, deadline, &early, &result.error)) {
      ::close(fd);
      return result;
    }
    result.description = QStringLiteral("network serial server (RFC 2217)");
  } else {
    result.description = QStringLiteral("network serial server (raw TCP)");
  }
  int wake[2];
  // Non-blocking for the sake of interrupt(), and close-on-exec so that child processes do not
  // inherit the ends.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    result.error = name + QStringLiteral(": ") + osErrorText(errno);
    ::close(fd);
    return result;
  }
  // From here the line owns the socket and the pipe; up to this point each failure after
  // connecting has to close the socket itself.
  result.line = std::make_unique<NetworkLine>(name, fd, wake[0], wake[1], std::move(codec), std::move(early));
  return result;
}

#else

SerialLine::OpenResult openNetworkLine(const QString& name, const OrvikSerialConfig&, int) {
  SerialLine::OpenResult result;
  result.error = name + QStringLiteral(": network ports are not supported on this system yet");
  return result;
}

#endif
