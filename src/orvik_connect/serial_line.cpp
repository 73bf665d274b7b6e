/*
 * Opens a port by name and carries its bytes between the owner, which writes, and a reader thread.
 * SerialLine::open passes network names on, tries libserialport first and, in the POSIX build,
 * falls back to opening the path as a plain terminal; the line it returns owns its handles.
 * SerialReader loops on the line's read, cuts each chunk into reply frames and gathers them under
 * a mutex until takeFrames collects them. Stopping needs a fixed order: set the flag, interrupt
 * the line, join the thread.
 */
#include "orvik_connect/serial_line.h"

#include "orvik_connect/network_line.h"
#include "orvik_connect/reply_framer.h"

#include <QFile>
#include <QtGlobal>

#include <libserialport.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifndef Q_OS_WIN
#include <grp.h>
#include <sys/stat.h>
#endif

#if defined(Q_OS_UNIX) && !defined(RFDESK_SERIAL_SP_WAIT)
// Defining RFDESK_SERIAL_SP_WAIT on a Unix build selects SpSerialLine instead, and leaves out both
// the flock and the fallback to a directly opened terminal.
#define RFDESK_SERIAL_POSIX 1
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

QString osErrorText(int errorNumber) { return QString::fromStdString(std::system_category().message(errorNumber)); }

// Describes the latest system error, so call it before any clean-up that could replace that error.
// The message is allocated by libserialport and has to go back through its own free function.
QString spErrorText() {
  char* message = sp_last_error_message();
  QString text = QString::fromLocal8Bit(message).trimmed();
  sp_free_error_message(message);
  return text;
}

// The setters fill spConfig only; the port itself changes at the final sp_set_config. A failure
// earlier in the chain therefore leaves the port as it was, and spConfig is freed either way.
bool applySpConfig(sp_port* port, const OrvikSerialConfig& config) {
  sp_port_config* spConfig = nullptr;
  if (sp_new_config(&spConfig) != SP_OK) return false;
  const bool ok =
      sp_get_config(port, spConfig) == SP_OK && sp_set_config_baudrate(spConfig, config.baudRate) == SP_OK &&
      sp_set_config_bits(spConfig, config.dataBits) == SP_OK &&
      sp_set_config_parity(spConfig, config.parity ? SP_PARITY_EVEN : SP_PARITY_NONE) == SP_OK &&
      sp_set_config_stopbits(spConfig, config.stopBits) == SP_OK &&
      sp_set_config_flowcontrol(spConfig, config.flowControl ? SP_FLOWCONTROL_RTSCTS : SP_FLOWCONTROL_NONE) == SP_OK &&
      sp_set_config(port, spConfig) == SP_OK;
  sp_free_config(spConfig);
  return ok;
}

// The result is non-null even when libserialport has no description, because a null description in
// OpenResult means the port was not found.
QString spDescription(sp_port* port) {
  const char* description = sp_get_port_description(port);
  return description ? QString::fromLocal8Bit(description) : QStringLiteral("");
}

QString disconnectedText(const QString& name) {
  return name + QStringLiteral(" was disconnected (adapter unplugged or the other end closed)");
}

#ifdef RFDESK_SERIAL_POSIX

// A port as a file descriptor: opened by libserialport (sp set) or directly as a terminal (sp null).
// The reader waits with poll() so a hang-up is seen at once, and close wakes it through a pipe.
class PosixSerialLine final : public SerialLine {
 public:
  // Takes ownership of the port and of both pipe ends. With sp set, fd is the descriptor inside sp
  // and not a second one.
  PosixSerialLine(QString name, int fd, sp_port* sp, int wakeRead, int wakeWrite)
      : _name(std::move(name)), _fd(fd), _sp(sp), _wakeRead(wakeRead), _wakeWrite(wakeWrite) {}

  ~PosixSerialLine() override {
    ::close(_wakeRead);
    ::close(_wakeWrite);
    // sp_close closes the descriptor as well. Closing _fd too could hit an unrelated file that has
    // been given the same number meanwhile.
    if (_sp) {
      sp_close(_sp);
      sp_free_port(_sp);
    } else {
      ::close(_fd);
    }
  }

  QString name() const override { return _name; }

  QString write(const QByteArray& bytes) override {
    qsizetype written = 0;
    if (_sp) {
      const sp_return result = sp_nonblocking_write(_sp, bytes.constData(), static_cast<size_t>(bytes.size()));
      if (result < 0) return spErrorText();
      written = result;
    } else {
      ssize_t result;
      // EINTR means that nothing was written, so trying again cannot send bytes twice.
      do {
        result = ::write(_fd, bytes.constData(), static_cast<size_t>(bytes.size()));
      } while (result < 0 && errno == EINTR);
      if (result < 0) return osErrorText(errno);
      written = result;
    }
    // A torn frame is as good as none: say so, the transaction then ends by time-out.
    if (written < bytes.size())
      return QStringLiteral("only %1 of %2 bytes were taken (output buffer full)").arg(written).arg(bytes.size());
    return {};
  }

  ReadResult read(QByteArray* chunk, QString* error, int waitMs) override {
    pollfd fds[2] = {{_fd, POLLIN, 0}, {_wakeRead, POLLIN, 0}};
    const int ready = ::poll(fds, 2, waitMs);
    if (ready < 0) {
      // A signal is no fault of the line: the reader checks its stop flag and waits again.
      if (errno == EINTR) return ReadResult::idle;
      *error = osErrorText(errno);
      return ReadResult::failed;
    }
    // Tested before the port, so a stop wins even while input keeps arriving.
    if (fds[1].revents != 0) return ReadResult::interrupted;  // the pipe stays readable: later waits end too
    if (ready == 0) return ReadResult::idle;

    char buffer[4096];
    // poll also reports hang-ups and errors without being asked to, so this read either fetches
    // data or finds out what happened to the line.
    const ssize_t count = ::read(_fd, buffer, sizeof buffer);
    if (count > 0) {
      *chunk = QByteArray(buffer, count);
      return ReadResult::data;
    }
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return ReadResult::idle;
    // Nothing to read although poll said ready: end of file, the line was hung up.
    const int why = count < 0 ? errno : 0;
    *error = (why == 0 || why == EIO || why == ENODEV || why == ENXIO)
                 ? disconnectedText(_name)
                 : _name + QStringLiteral(": ") + osErrorText(why);
    return ReadResult::failed;
  }

  // The pipe does not block: should it be full, the write fails, but the pipe is readable by then
  // and the wait ends all the same.
  void interrupt() override {
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(_wakeWrite, &wake, 1);
  }

 private:
  QString _name;
  int _fd;
  sp_port* _sp;
  int _wakeRead;
  int _wakeWrite;
};

// B0 marks a rate that is not in the table: 115200 gives B115200, 250000 gives B0. As a real
// setting B0 would hang up the line, so applyTermios rejects it.
speed_t toSpeed(int baudRate) {
  switch (baudRate) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

// Raw bytes both ways: no echo, no CR/NL translation, no software or hardware flow control.
bool applyTermios(int fd, const OrvikSerialConfig& config) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  const speed_t speed = toSpeed(config.baudRate);
  if (speed == B0) {
    // The caller builds its message from errno, which no system call has set on this path.
    errno = EINVAL;
    return false;
  }
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  // CSIZE is a field of several bits, so it is cleared first: CS7 merged into a leftover CS8 would
  // still read as CS8.
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem control lines, so a missing carrier does not matter; CREAD turns the
  // receiver on.
  settings.c_cflag |= CLOCAL | CREAD;
  switch (config.dataBits) {
    case 5: settings.c_cflag |= CS5; break;
    case 6: settings.c_cflag |= CS6; break;
    case 7: settings.c_cflag |= CS7; break;
    default: settings.c_cflag |= CS8; break;
  }
  if (config.parity) settings.c_cflag |= PARENB;
  if (config.stopBits == 2) settings.c_cflag |= CSTOPB;
  if (config.flowControl) settings.c_cflag |= CRTSCTS;
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With both at 0 a read returns at once with what has arrived. Waiting is left to poll, which is
  // why a count of 0 after poll reported the port ready is taken as a hang-up.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Another holder of the lock (a second Rfdesk, a terminal program) makes the port busy.
bool lockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// fds[0] is the end to read, fds[1] the end to write. Non-blocking keeps interrupt from stalling
// its caller, and close-on-exec keeps the pipe out of child processes.
bool makeWakePipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

#else  // libserialport's own event wait (Windows)

// Owns the port and its event set. Interrupting sets a flag that read looks at between short
// waits.
class SpSerialLine final : public SerialLine {
 public:
  SpSerialLine(QString name, sp_port* port, sp_event_set* events)
      : _name(std::move(name)), _port(port), _events(events) {}

  ~SpSerialLine() override {
    // The event set refers to the port's handles, so it is freed before the port is closed.
    sp_free_event_set(_events);
    sp_close(_port);
    sp_free_port(_port);
  }

  QString name() const override { return _name; }

  QString write(const QByteArray& bytes) override {
    const sp_return result = sp_nonblocking_write(_port, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (result < 0) return spErrorText();
    if (result < bytes.size())
      return QStringLiteral("only %1 of %2 bytes were taken (output buffer full)").arg(int(result)).arg(bytes.size());
    return {};
  }

  ReadResult read(QByteArray* chunk, QString* error, int waitMs) override {
    // sp_wait cannot be woken from another thread: the wait goes in short pieces, so a close (which joins this
    // thread on the UI thread) waits a few milliseconds, not a whole slice.
    sp_return waiting = SP_OK;
    // With waitMs 12 the pieces are 5, 5 and 2 ms, then the result is idle. A piece that ends
    // early without input still counts in full, so the whole wait can be shorter than waitMs.
    for (int waited = 0;; waited += kInterruptCheckMs) {
      if (_interrupted.load()) return ReadResult::interrupted;
      const int piece = std::max(1, std::min(kInterruptCheckMs, waitMs - waited));  // 0 would wait for ever
      if (sp_wait(_events, static_cast<unsigned>(piece)) != SP_OK) {
        *error = disconnectedText(_name) + QStringLiteral(": ") + spErrorText();
        return ReadResult::failed;
      }
      if (_interrupted.load()) return ReadResult::interrupted;
      // sp_wait returns SP_OK on a time-out too, so the byte count decides whether there is input.
      waiting = sp_input_waiting(_port);
      if (waiting < 0) {
        *error = disconnectedText(_name) + QStringLiteral(": ") + spErrorText();
        return ReadResult::failed;
      }
      if (waiting > 0) break;
      if (waited + piece >= waitMs) return ReadResult::idle;
    }
    // Takes at most 4096 bytes per call; the rest stays with the system for the next read.
    QByteArray buffer(qMin<qsizetype>(waiting, 4096), Qt::Uninitialized);
    const sp_return count = sp_nonblocking_read(_port, buffer.data(), static_cast<size_t>(buffer.size()));
    if (count < 0) {
      *error = disconnectedText(_name) + QStringLiteral(": ") + spErrorText();
      return ReadResult::failed;
    }
    // The read may deliver fewer bytes than announced; the uninitialized tail must not be passed
    // on.
    buffer.truncate(count);
    *chunk = std::move(buffer);
    return count > 0 ? ReadResult::data : ReadResult::idle;
  }

  // Seen when the current piece of the wait ends.
  void interrupt() override { _interrupted.store(true); }

 private:
  static constexpr int kInterruptCheckMs = 5;
  QString _name;
  sp_port* _port;
  sp_event_set* _events;
  // Stays set once raised, so every later read ends at once as well.
  std::atomic<bool> _interrupted{false};
};

#endif

}  // namespace

QString serialPortGroup(const QString& path) {
#ifdef Q_OS_WIN
  Q_UNUSED(path);
  return {};
#else
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  // Holds the strings that entry points to, so the name is copied out before it goes. A group
  // record too large for it counts as unreadable and gives an empty result.
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return QString::fromLocal8Bit(found->gr_name);
#endif
}

QString describeSerialOpenError(const QString& name, int errorNumber) {
#ifdef Q_OS_WIN
  constexpr int kNotFound = 2, kAccessDenied = 5;  // ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED (port in use)
  if (errorNumber == kNotFound) return name + QStringLiteral(" does not exist: is the receiver rack connected?");
  if (errorNumber == kAccessDenied)
    return name + QStringLiteral(" is busy: another program is using it. Close that program and scan again.");
#else
  switch (errorNumber) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return name + QStringLiteral(" does not exist: is the receiver rack connected?");
    // flock reports a lock held elsewhere as EWOULDBLOCK, while opening a port can fail with
    // EBUSY; both mean the same to the user.
    case EBUSY:
    case EWOULDBLOCK:
      return name + QStringLiteral(" is busy: another program is using it. Close that program and scan again.");
    case EACCES:
    case EPERM: {
      // Name the group the device node really belongs to (dialout on Debian, uucp or others elsewhere).
      QString group = serialPortGroup(name);
      if (group.isEmpty()) group = QStringLiteral("dialout");
      return QStringLiteral("permission denied for ") + name + QStringLiteral(": the user needs to be in the ") +
             group + QStringLiteral(" group (sudo usermod -aG ") + group +
             QStringLiteral(" $USER, then log out and back in)");
    }
    default: break;
  }
#endif
  return name + QStringLiteral(": ") + osErrorText(errorNumber);
}

SerialLine::OpenResult SerialLine::open(const QString& name, const OrvikSerialConfig& config) {
  if (NetworkAddress::isNetworkName(name)) return openNetworkLine(name, config);
  OpenResult result;
  const QByteArray path = name.toLocal8Bit();

  sp_port* sp = nullptr;
  if (sp_get_port_by_name(path.constData(), &sp) == SP_OK) {
    result.description = spDescription(sp);
    if (sp_open(sp, SP_MODE_READ_WRITE) != SP_OK) {
      // Saved first, since freeing the port may change the last error.
      const int why = sp_last_error_code();
      sp_free_port(sp);
      result.error = describeSerialOpenError(name, why);
      return result;
    }
#ifdef RFDESK_SERIAL_POSIX
    // Borrowed from sp, which goes on owning it.
    int fd = -1;
    sp_get_port_handle(sp, &fd);
    if (!lockExclusive(fd)) {
      const int why = errno;
      sp_close(sp);
      sp_free_port(sp);
      result.error = describeSerialOpenError(name, why);
      return result;
    }
    int wake[2];
    // The pipe is made last, so a failure here leaves no pipe ends to close.
    if (applySpConfig(sp, config) && makeWakePipe(wake)) {
      result.line =
          std::make_unique<PosixSerialLine>(QString::fromLocal8Bit(sp_get_port_name(sp)), fd, sp, wake[0], wake[1]);
      return result;
    }
    // Refused the settings: a terminal without the ioctls libserialport expects; try it plainly below.
    sp_close(sp);
    // Closing the port has also released the lock. flock belongs to the open file, so the second
    // open below would otherwise be refused as busy by our own lock.
    sp_free_port(sp);
#else
    // Stays null if the settings are refused before a set is made; the clean-up below tests for
    // that.
    sp_event_set* events = nullptr;
    if (applySpConfig(sp, config) && sp_new_event_set(&events) == SP_OK &&
        sp_add_port_events(events, sp, static_cast<sp_event>(SP_EVENT_RX_READY | SP_EVENT_ERROR)) == SP_OK) {
      result.line = std::make_unique<SpSerialLine>(QString::fromLocal8Bit(sp_get_port_name(sp)), sp, events);
      return result;
    }
    result.error = name + QStringLiteral(" refused the line settings: ") + spErrorText();
    if (events) sp_free_event_set(events);
    sp_close(sp);
    sp_free_port(sp);
    return result;
#endif
  }

#ifdef RFDESK_SERIAL_POSIX
  // O_NONBLOCK keeps open from waiting for a carrier and later writes from blocking. O_NOCTTY
  // keeps the port from becoming the program's controlling terminal.
  const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = describeSerialOpenError(name, errno);
    return result;
  }
  // A description from libserialport is kept when it knew the port but could not configure it.
  if (result.description.isNull()) result.description = QStringLiteral("terminal opened directly");
  // The error text is an argument, so it is built before close can change errno.
  auto fail = [&](QString error) {
    ::close(fd);
    result.error = std::move(error);
    return std::move(result);
  };
  // Tested before the lock and the settings, so an ordinary file named by mistake is left alone.
  if (!::isatty(fd)) return fail(name + QStringLiteral(" is not a serial port"));
  if (!lockExclusive(fd)) return fail(describeSerialOpenError(name, errno));
  if (!applyTermios(fd, config))
    return fail(name + QStringLiteral(" refused the line settings: ") + osErrorText(errno));
  int wake[2];
  if (!makeWakePipe(wake)) return fail(osErrorText(errno));
  result.line = std::make_unique<PosixSerialLine>(name, fd, nullptr, wake[0], wake[1]);
  return result;
#else
  result.error = describeSerialOpenError(name, sp_last_error_code());
  return result;
#endif
}

// The thread may call a sink before this constructor returns, so a sink must not rely on the
// caller having stored the reader yet.
SerialReader::SerialReader(SerialLine& line, ReadySink onReady, ErrorSink onError)
    : _line(line), _onReady(std::move(onReady)), _onError(std::move(onError)), _thread([this] { _run(); }) {}

// Must not run inside a sink, because a thread cannot join itself. The flag is set before the
// interrupt so that the woken loop finds it. Both line classes above stay interrupted, so they
// cannot serve another reader afterwards.
SerialReader::~SerialReader() {
  _stopRequested.store(true, std::memory_order_release);
  _line.interrupt();
  if (_thread.joinable()) _thread.join();
}

// Clearing the flag and emptying the buffer under one lock means that frames arriving later raise
// a new notice. The result can be empty, since the owner may take the frames before their notice
// reaches it.
QByteArray SerialReader::takeFrames() {
  std::lock_guard lock(_waitingMutex);
  _notified = false;
  return std::exchange(_waiting, {});
}

// A batch is kept or dropped whole, so no frame is cut. With 16000 bytes waiting, a batch of 400
// would pass 16384 and is counted as overflow, while a later one of 300 still fits.
void SerialReader::_hand(const QByteArray& frames) {
  bool notify = false;
  {
    std::lock_guard lock(_waitingMutex);
    if (_waiting.size() + frames.size() <= kMaxWaitingBytes)
      _waiting += frames;
    else
      _overflowBytes.fetch_add(frames.size(), std::memory_order_relaxed);
    notify = !_notified && !_waiting.isEmpty();
    if (notify) _notified = true;
  }
  // Called after the lock is released, so a sink that calls takeFrames does not deadlock.
  if (notify) _onReady();
}

void SerialReader::_run() {
  ReplyFramer framer;
  QByteArray chunk;
  QByteArray frames;
  QString error;
  while (!_stopRequested.load(std::memory_order_acquire)) {
    switch (_line.read(&chunk, &error, kWaitSliceMs)) {
      case SerialLine::ReadResult::data: {
        frames.clear();
        framer.push(chunk, &frames);
        // The framer keeps running totals and belongs to this thread; storing them in atomics lets
        // other threads read them.
        _noiseBytes.store(framer.noiseBytes(), std::memory_order_relaxed);
        _frameBytes.store(framer.frameBytes(), std::memory_order_relaxed);
        if (!frames.isEmpty()) _hand(frames);
        // A peer that floods the line is read no faster than this; the rest waits in its buffers, not in ours.
        if (chunk.size() >= kBusyReadBytes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        chunk.clear();
        break;
      }
      case SerialLine::ReadResult::idle:
      case SerialLine::ReadResult::interrupted: break;
      case SerialLine::ReadResult::failed:
        _failed.store(true, std::memory_order_release);
        _onError(error);
        return;  // one error, then silence
    }
  }
}
