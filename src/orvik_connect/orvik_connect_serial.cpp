/*
 * Carries the request and reply link over one serial or network line. open() closes whatever was
 * open, gets a new line and starts a reader on it; the reader's callbacks are queued to this
 * object, which passes the frames to onReceivedData(), while innerSend() writes the frames of
 * send(). Opening and closing raise _session, and work still under way for an earlier value is
 * dropped when it arrives. The port lists are merged from the system's ports, the saved network
 * ports and the extra ports, held in one static shared by the whole program.
 */
#include "orvik_connect/orvik_connect_serial.h"

#include "orvik_connect/network_line.h"

#include "utils/vy_log.h"
#include "utils/vy_shared_preferences.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>

#include <libserialport.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace {
// Set once at start-up from the command line, and by tests; read on the UI thread only.
struct PortSources {
  QStringList extra;
  QStringList saved;
  // Empty means the system is asked. When set, it is called on the caller's thread, also by the
  // coroutines.
  OrvikConnectSerial::PortLister lister;
};

PortSources& portSources() {
  static PortSources sources;
  return sources;
}

// Plain libserialport, no Qt objects: runs on any thread.
QStringList systemPorts() {
  QStringList names;
  sp_port** ports = nullptr;
  // A failed enumeration gives an empty list, the same as a system without ports.
  if (sp_list_ports(&ports) != SP_OK) return names;
  for (sp_port** port = ports; *port; ++port) names << QString::fromLocal8Bit(sp_get_port_name(*port));
  // The names were copied into QStrings above, because sp_get_port_name() points into the list
  // that is freed here.
  sp_free_port_list(ports);
  return names;
}

// The future is taken before the promise moves into the thread. The thread is detached and touches
// nothing but its own promise, so it may finish after the caller has gone.
QCoro::Task<QStringList> systemPortsOffThread() {
  QPromise<QStringList> promise;
  QFuture<QStringList> future = promise.future();
  promise.start();
  try {
    std::thread([promise = std::move(promise)]() mutable {
      promise.addResult(systemPorts());
      promise.finish();
    }).detach();
  } catch (const std::system_error&) {
    co_return systemPorts();  // no thread to be had
  }
  const QStringList ports = co_await future;
  co_return ports;
}

// Resolving a host name and connecting take seconds at worst: a thread of their own does both. The result is
// shared so it survives whichever side lets go of it last.
QCoro::Task<std::shared_ptr<SerialLine::OpenResult>> openOffThread(QString name, OrvikSerialConfig config) {
  QPromise<std::shared_ptr<SerialLine::OpenResult>> promise;
  QFuture<std::shared_ptr<SerialLine::OpenResult>> future = promise.future();
  promise.start();
  try {
    // The name and the configuration go in as copies, since the detached thread must not depend on
    // this coroutine's frame.
    std::thread([promise = std::move(promise), name, config]() mutable {
      promise.addResult(std::make_shared<SerialLine::OpenResult>(SerialLine::open(name, config)));
      promise.finish();
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the connect runs here and holds up the caller until it ends.
    co_return std::make_shared<SerialLine::OpenResult>(SerialLine::open(name, config));
  }
  std::shared_ptr<SerialLine::OpenResult> result = co_await future;
  co_return result;
}

// The reported list without Bluetooth ports, then the extra ports; last first.
QStringList connectableFrom(const QStringList& reported) {
  const QStringList& extra = portSources().extra;
  const QStringList& saved = portSources().saved;
  QStringList ports;
  for (const QString& name : reported) {
    if (name.indexOf(QLatin1String("Bluetooth")) > 0) continue;
    if (extra.contains(name) || saved.contains(name)) continue;  // listed once, where the operator put it
    ports << name;
  }
  // With A and B reported, S saved, and B and E extra, B is skipped above, so the result is A, S,
  // B, E; the callers that reverse it try E first.
  for (const QString& name : saved)
    if (!ports.contains(name) && !extra.contains(name)) ports << name;
  for (const QString& name : extra)
    if (!ports.contains(name)) ports << name;
  return ports;
}
}  // namespace

OrvikConnectSerial::OrvikConnectSerial(QObject* parent) : OrvikConnect(parent) {}

// The reader's callbacks hold `this`, so the reader has to be joined here, while the object is
// still whole.
OrvikConnectSerial::~OrvikConnectSerial() { close(); }

QStringList OrvikConnectSerial::getAvailableSerialPorts() {
  const PortSources& sources = portSources();
  return connectableFrom(sources.lister ? sources.lister() : systemPorts());
}

QStringList OrvikConnectSerial::getConnectableAddress() const {
  QStringList ports = getAvailableSerialPorts();
  std::reverse(ports.begin(), ports.end());
  return ports;
}

QCoro::Task<QStringList> OrvikConnectSerial::listConnectableAddress() {
  QStringList reported;
  if (portSources().lister)
    reported = portSources().lister();
  else
    reported = co_await systemPortsOffThread();
  // The saved and extra lists are read after the enumeration, so a change made while it ran is
  // included.
  QStringList ports = connectableFrom(reported);
  std::reverse(ports.begin(), ports.end());
  co_return ports;
}

QCoro::Task<QStringList> OrvikConnectSerial::listSystemPorts() {
  if (portSources().lister) co_return portSources().lister();
  QStringList ports = co_await systemPortsOffThread();
  co_return ports;
}

void OrvikConnectSerial::setExtraPorts(const QStringList& paths) { portSources().extra = paths; }

QStringList OrvikConnectSerial::extraPorts() { return portSources().extra; }

QStringList OrvikConnectSerial::savedPorts() { return portSources().saved; }

// Repeats and names that are not network names are dropped without notice. The list in memory is
// replaced before the flush, so it holds for this run even when false is returned.
bool OrvikConnectSerial::setSavedPorts(const QStringList& ports) {
  QStringList kept;
  for (const QString& port : ports)
    if (NetworkAddress::isNetworkName(port.trimmed()) && !kept.contains(port.trimmed())) kept << port.trimmed();
  portSources().saved = kept;
  VySharedPreferences& prefs = VySharedPreferences::shared();
  prefs.setStringList(QLatin1String(kSavedPortsKey), kept);
  return prefs.flush();
}

// Changes the list in memory only; entries left out here stay in the store until the next
// setSavedPorts().
void OrvikConnectSerial::loadSavedPorts() {
  QStringList kept;
  // Only network ports are kept: a device path saved by hand would hide the same port's system entry.
  for (const QString& port : VySharedPreferences::shared().getStringListNow(QLatin1String(kSavedPortsKey)))
    if (NetworkAddress::isNetworkName(port) && !kept.contains(port)) kept << port;
  portSources().saved = kept;
}

OrvikConnectSerial::PortLister OrvikConnectSerial::setPortLister(PortLister lister) {
  return std::exchange(portSources().lister, std::move(lister));
}

QCoro::Task<bool> OrvikConnectSerial::open(QString portName) {
  // Logged before close(), after which getName() has no name to give.
  if (_isOpen) {
    logger().info(QStringLiteral("[open] ") + portName + QStringLiteral(": closing ") + getName().value_or(QString()) +
                  QStringLiteral(" first"));
  }
  close();
  _lastOpenError.clear();

  SerialLine::OpenResult opened;
  if (NetworkAddress::isNetworkName(portName)) {
    const QPointer<OrvikConnectSerial> alive(this);
    // Read after close() has raised it. If close() leaves 5 here and a second open() makes it 6
    // during the connect, this attempt sees 6 != 5 and gives up.
    const quint64 attempt = _session;
    std::shared_ptr<SerialLine::OpenResult> result = co_await openOffThread(portName, _getConfig());
    if (!alive) co_return false;
    // A close or another open while this one connected: that caller has the say, this line is dropped.
    if (attempt != _session || _isOpen) co_return false;
    opened = std::move(*result);
  } else {
    // Opened without a suspension, so no other call on this thread can close or reopen the link in
    // between.
    opened = SerialLine::open(portName, _getConfig());
  }
  if (!opened.description.isNull())
    logger().info(QStringLiteral("[open] ") + portName + QStringLiteral(", Description = ") + opened.description);
  if (!opened.line) {
    logger().error(QStringLiteral("[open] Serial port error: ") + opened.error);
    _lastOpenError = opened.error;
    close();
    co_return false;
  }

  // Both callbacks below carry this number. It has to be set before the reader starts, since the
  // first post can follow at once.
  const quint64 session = ++_session;
  _line = std::move(opened.line);
  try {
    // The reader thread only posts; `this` is the queued calls' receiver and outlives the reader (close joins).
    _reader = std::make_unique<SerialReader>(
        *_line,
        [this, session] {
          QMetaObject::invokeMethod(this, [this, session] { _onFramesWaiting(session); }, Qt::QueuedConnection);
        },
        [this, session](QString message) {
          QMetaObject::invokeMethod(
              this, [this, session, message = std::move(message)] { _onReadError(session, message); },
              Qt::QueuedConnection);
        });
  } catch (const std::exception& e) {
    logger().error(QStringLiteral("[open] Something really unknown: ") + QString::fromLocal8Bit(e.what()));
    // No reader was made, so the line is dropped here; _isOpen is still false from the close()
    // above.
    _line.reset();
    co_return false;
  }

  // There is no suspension between the reader's start and this line, so the queued calls find the
  // link open; _onReadError() would drop an early error otherwise.
  _isOpen = true;
  logger().info(QStringLiteral("[open] ") + portName + QStringLiteral(" success"));
  co_return true;
}

// Raises _session even when nothing is open, which makes a network open() that is still connecting
// give up.
void OrvikConnectSerial::close() {
  _isOpen = false;
  ++_session;
  if (!_reader && !_line) return;
  logger().debug(QStringLiteral("[close] ") + (_line ? _line->name() : QString()));
  _reader.reset();
  _line.reset();
}

// After a read error this is false, though isOpen() stays true until the owner closes the port.
bool OrvikConnectSerial::canSend() const { return _isOpen && _line && _reader && !_reader->hasFailed(); }

std::optional<QString> OrvikConnectSerial::getName() const {
  if (!_isOpen || !_line) return std::nullopt;
  return _line->name();
}

QCoro::Task<bool> OrvikConnectSerial::innerSend(OrvikCommand& record) {
  const QString tag = u'[' + QString::number(record.sequence) + QStringLiteral(":send] ");
  // Returning false leaves the record's status as it was, and send() then skips both the wait for
  // a reply and the pause.
  if (!_isOpen || !_line || !_reader) {
    logger().warning(tag + QStringLiteral("port not open, frame not sent: ") + record.command.trimmed());
    co_return false;
  }
  if (_reader->hasFailed()) {
    logger().warning(tag + QStringLiteral("port ") + _line->name() + QStringLiteral(" failed, frame not sent: ") +
                     record.command.trimmed());
    co_return false;
  }

  const QByteArray bytes = OrvikCommand::toBytes(record.command);
  logger().info(tag + QStringLiteral("Hex: ") + OrvikCommand::toHexString(bytes) + QStringLiteral(", String: ") +
                record.command);
  const QString error = _line->write(bytes);
  // The frame may be lost; the transaction then ends by time-out.
  if (!error.isNull()) logger().error(tag + QStringLiteral("Serial port error: ") + error);
  co_return true;
}

// Needs the reader's counts, so it has to be asked before close(). With 1500 noise bytes against
// 2000 frame bytes it is false; with 1024 against 0 it is true.
bool OrvikConnectSerial::sendsOtherProtocol() const {
  if (!_reader) return false;
  const qint64 noise = _reader->noiseBytes();
  return noise >= kOtherProtocolBytes && noise > _reader->frameBytes();
}

QString OrvikConnectSerial::otherProtocolText(const QString& portName) {
  return portName + QStringLiteral(" sends data that is not the receivers' protocol");
}

void OrvikConnectSerial::_onFramesWaiting(quint64 session) {
  // A call queued before a close or a new open can arrive after it. Its number no longer matches
  // then, and the new port's reader is left alone.
  if (session != _session || !_reader) return;
  onReceivedData(_reader->takeFrames());
}

void OrvikConnectSerial::_onReadError(quint64 session, const QString& message) {
  if (session != _session || !_isOpen) return;
  // Frames read before the error come first.
  if (_reader) onReceivedData(_reader->takeFrames());
  // Handling those frames may have led to a close or a new open, so both conditions are tested
  // again before the error is reported.
  if (session != _session || !_isOpen) return;
  logger().error(QStringLiteral("[read] Serial port error: ") + message);
  Q_EMIT receivedError(message);
}
