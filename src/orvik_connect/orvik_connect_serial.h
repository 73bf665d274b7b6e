#pragma once

#include "orvik_connect/orvik_connect.h"
#include "orvik_connect/serial_line.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The device link over a serial port at 115200 8N1 without flow control.
//
//   auto* link = new OrvikConnectSerial(owner);
//   connect(link, &OrvikConnectSerial::receivedError, owner, &Owner::onLinkError);
//   const QStringList ports = co_await OrvikConnectSerial::listConnectableAddress();
//   for (const QString& port : ports) {
//     const bool opened = co_await link->open(port);
//     if (opened) break;
//   }
//
// A reader thread waits for input, keeps only whole reply frames (bounded, see SerialReader) and hands them
// (to onReceivedData) and the port's one read error (to receivedError) to this object's thread, in order. After a
// read error nothing more is written; the owner decides when to close. close() joins the reader; events still
// queued from a closed port are dropped.
class OrvikConnectSerial : public OrvikConnect {
  Q_OBJECT
 public:
  explicit OrvikConnectSerial(QObject* parent = nullptr);
  ~OrvikConnectSerial() override;

  // Every serial port the system reports, in its order, except ports with "Bluetooth" in their name after the
  // first character; then the extra ports.
  static QStringList getAvailableSerialPorts();
  // The ports to try, in order: the list above, last first.
  QStringList getConnectableAddress() const;
  // The same list without making the caller wait: the system's enumeration (slow on some systems, it walks the
  // device tree) runs on a thread of its own.
  static QCoro::Task<QStringList> listConnectableAddress();

  // The system's own ports (the lister's in tests), without the kept and extra ones; enumerated off this thread.
  static QCoro::Task<QStringList> listSystemPorts();

  // Port paths given on the command line (--port PATH). They come last in the reported list, so they are
  // tried first, and they are never dropped by the Bluetooth rule.
  static void setExtraPorts(const QStringList& paths);
  static QStringList extraPorts();
  // Network ports the operator keeps (tcp://…, rfc2217://…), in the settings store under kSavedPortsKey. They are
  // listed after the system's ports and before the extra ports.
  static constexpr const char* kSavedPortsKey = "NetworkPorts";
  static QStringList savedPorts();
  // Replaces the kept list and writes it to the settings store; false when the file could not be written.
  static bool setSavedPorts(const QStringList& ports);
  // Takes the kept list from the settings store (once at start-up, and after the store changed folder).
  static void loadSavedPorts();

  // Replaces the system's port enumeration, for tests; an empty function restores it. Returns the previous one.
  using PortLister = std::function<QStringList()>;
  static PortLister setPortLister(PortLister lister);

  // Opens and configures the port (closing any open one first) and starts reading. Never throws.
  QCoro::Task<bool> open(QString portName);
  // Stops reading and closes the port. Safe when closed.
  void close();
  bool isOpen() const { return _isOpen; }
  // Why the last open() failed, in words for the operator; empty after a success.
  QString lastOpenError() const { return _lastOpenError; }
  bool canSend() const override;
  // The system's name of the open port; none while closed.
  std::optional<QString> getName() const;
  // The open port has brought more bytes that are no reply frame than frames (at least kOtherProtocolBytes of
  // them): something else than receivers talks on it.
  bool sendsOtherProtocol() const;
  static constexpr qint64 kOtherProtocolBytes = 1024;
  // "<port> sends data that is not the receivers' protocol"
  static QString otherProtocolText(const QString& portName);

  static OrvikSerialConfig _getConfig() { return OrvikSerialConfig{}; }

 Q_SIGNALS:
  // A read error of the open port (unplugged adapter, hang-up, driver error); at most once per open.
  void receivedError(const QString& message);

 protected:
  QCoro::Task<bool> innerSend(OrvikCommand& record) override;

 private:
  void _onFramesWaiting(quint64 session);
  void _onReadError(quint64 session, const QString& message);

  std::unique_ptr<SerialLine> _line;
  std::unique_ptr<SerialReader> _reader;  // reads _line; stopped and joined before _line closes
  bool _isOpen = false;
  QString _lastOpenError;
  quint64 _session = 0;  // changes on every open and close, so posts from an earlier port are dropped
};
