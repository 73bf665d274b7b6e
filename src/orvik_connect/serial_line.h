#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The fixed line settings of the receiver link.
struct OrvikSerialConfig {
  int baudRate = 115200;
  int dataBits = 8;
  bool parity = false;
  int stopBits = 1;
  bool flowControl = false;
};

// One open serial port (or a network connection to one): written from the UI thread, read by a SerialReader on its own thread.
// Ports libserialport refuses (pseudo-terminals, symlinks to them) are opened as plain POSIX terminals
// with the same settings.
class SerialLine {
 public:
  struct OpenResult {
    std::unique_ptr<SerialLine> line;  // null when the port could not be opened
    QString description;               // as the system describes the port; null when it was not found
    QString error;                     // why it could not be opened, in words the user can act on
  };
  // Network ports (tcp://HOST:PORT, rfc2217://HOST:PORT) are lines too; opening one blocks up to the connection
  // time limit, so callers on the UI thread run it on a thread of their own.
  static OpenResult open(const QString& name, const OrvikSerialConfig& config);

  virtual ~SerialLine() = default;

  // The system's name of the port.
  virtual QString name() const = 0;

  // Hands the bytes to the system without waiting for them to leave. Returns an error text, or a null string.
  virtual QString write(const QByteArray& bytes) = 0;

  enum class ReadResult { data, idle, interrupted, failed };
  // Reader thread: waits up to waitMs for input, then reads what is there. `failed` means the port is gone
  // (unplugged, hung up) or broken; `error` then says why.
  virtual ReadResult read(QByteArray* chunk, QString* error, int waitMs) = 0;
  // Any thread: ends the reader's current wait within a few milliseconds.
  virtual void interrupt() = 0;
};

// Reads a line on its own thread until stopped or the line fails. Only whole reply frames are kept (ReplyFramer),
// at most kMaxWaitingBytes of them until the owner takes them; the owner is told once that frames wait, and not
// again until it has taken them, so a peer that floods the line can neither fill the owner's event queue nor the
// memory. The one final error goes to its sink after every notice of frames. Sinks run on the reader thread and
// must only post (queued calls), never touch UI objects.
class SerialReader {
 public:
  using ReadySink = std::function<void()>;
  using ErrorSink = std::function<void(QString)>;
  static constexpr int kWaitSliceMs = 500;
  // Far more than a rack answers between two turns of the owner's event loop.
  static constexpr qsizetype kMaxWaitingBytes = 16 * 1024;
  // A read this large is more than a rack ever sends at once: the reader then yields before it reads again.
  static constexpr qsizetype kBusyReadBytes = 1024;

  // Starts the thread at once; throws std::system_error when no thread can be made.
  SerialReader(SerialLine& line, ReadySink onReady, ErrorSink onError);
  SerialReader(const SerialReader&) = delete;
  SerialReader& operator=(const SerialReader&) = delete;
  // Stops and joins the thread; the line's interrupt bounds the join to a few milliseconds.
  ~SerialReader();

  // Any thread: the frames read since the last call, in order, each with its CR. Re-arms the ready notice.
  QByteArray takeFrames();

  // Set on the reader thread before the error is handed on, so the writer stops at once.
  bool hasFailed() const { return _failed.load(std::memory_order_acquire); }
  // Bytes that were no frame (dropped as they came), bytes of frames, and frame bytes dropped because the owner
  // had not taken the earlier ones yet.
  qint64 noiseBytes() const { return _noiseBytes.load(std::memory_order_relaxed); }
  qint64 frameBytes() const { return _frameBytes.load(std::memory_order_relaxed); }
  qint64 overflowBytes() const { return _overflowBytes.load(std::memory_order_relaxed); }

 private:
  void _run();
  void _hand(const QByteArray& frames);

  SerialLine& _line;  // outlives the reader
  ReadySink _onReady;
  ErrorSink _onError;
  std::mutex _waitingMutex;  // guards _waiting and _notified
  QByteArray _waiting;
  bool _notified = false;  // a ready notice is out and the frames have not been taken since
  std::atomic<qint64> _noiseBytes{0};
  std::atomic<qint64> _frameBytes{0};
  std::atomic<qint64> _overflowBytes{0};
  std::atomic<bool> _stopRequested{false};
  std::atomic<bool> _failed{false};
  std::thread _thread;  // last: starts once everything above is set
};

// "... is busy ...", "... does not exist ...", "permission denied ... <group> group ..." with the group that owns
// the device node (dialout when it cannot be read).
QString describeSerialOpenError(const QString& name, int errorNumber);
// The name of the group owning the device node at `path`; empty when it cannot be read.
QString serialPortGroup(const QString& path);
