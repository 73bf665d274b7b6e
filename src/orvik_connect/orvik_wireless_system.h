#pragma once

// The program's registry of receiver lines: finds the racks' ports, switches remote control on, polls the addresses
// 1 to 64, and keeps the lines (each its link and every channel found on it). With one line allowed (the default),
// the ports are tried in turn and the first where a receiver answers is kept. With more, every port is tried at the
// same time and each that answers becomes a line, labelled in the order of the port list.
//
//   OrvikWirelessSystem& ws = OrvikWirelessSystem::instance();
//   connect(&ws, &OrvikWirelessSystem::channelFound, this, [](OrvikChannel* ch) { ... });   // or the callbacks
//   co_await ws.startScanChannel(this, onChannel, onProgress);
//   QPointer<OrvikChannel> ch = ws.getChannel(3);     // null once the result is cleared
//   co_await ws.setAllRemoteControl(false);
//   ws.dispose();                                      // when the program closes
//
// Channels and the link are owned here; hold them only through QPointer. Found channels, progress and link errors
// are signals; everything runs on the UI thread.

#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_line.h"
#include "utils/channel_id.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>
#include <memory>

// A link error. Code 1: the serial port failed; the message is its name ("USB <--> Serial" when it has none).
struct OrvikError {
  int code = 0;
  QString message;
  int line = -1;  // the index of the line whose port failed; -1 for a port a scan was still trying
};

class OrvikWirelessSystem : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFirstAddress = ChannelId::kFirstAddress;
  static constexpr int kLastAddress = ChannelId::kLastAddress;

  using ChannelCallback = std::function<void(OrvikChannel*)>;
  using ProgressCallback = std::function<void(const OrvikScanStatus&)>;
  using ErrorCallback = std::function<void(const OrvikError&)>;

  static OrvikWirelessSystem& instance();
  ~OrvikWirelessSystem() override;

  bool isScanning() const { return _isScanning; }
  // How many lines a scan keeps (at least 1; 1 by default).
  int maxLines() const { return _maxLines; }
  void setMaxLines(int count) { _maxLines = qMax(1, count); }
  bool stopRequested() const { return _stopRequested; }
  // The open link the channels were found on; null when there is none.
  OrvikConnectSerial* connection() const;
  // The kept lines, in the order of their labels.
  QList<OrvikLine*> lines() const;
  // The kept line of that index; null when there is none.
  OrvikLine* line(int index) const;
  // The lines that hold channels, by index: the kept ones and, while a scan reads them, the labelled lines it
  // found. Screens show line labels only when there is more than one.
  const QList<int>& lineIndices() const { return _lineIndices; }
  int lineCount() const { return int(_lineIndices.size()); }
  // How many ports took a label in the last scan: those whose receivers answered the remote-control broadcast,
  // kept or not. A scan of a few addresses closes a line where none of them answered, so this, not lines(),
  // tells whether several racks are on the wire.
  int labelledLineCount() const { return _labelledLines; }

  // Runs a whole scan. The callbacks are attached at the first call and stay while `context` lives: later scans
  // report to them too. A call while a scan runs only logs. A call right after a stop waits for the stopped scan
  // to wind down before it begins.
  QCoro::Task<> startScanChannel(const QObject* context = nullptr, ChannelCallback onChannel = {},
                                 ProgressCallback onProgress = {});
  // The same scan over chosen addresses only (command-line tools that need one receiver).
  QCoro::Task<> startScanAddresses(QList<int> addresses);
  // Asks the running scan to stop at its next check; the transaction in flight finishes first.
  void stopScanChannel();
  // Closes the kept links and forgets every channel. Yields whether a link was kept.
  bool clearScanResult();
  // Closes one line and forgets its channels; the others go on. Yields whether that line was kept.
  bool clearLine(int index);
  // Why ports of the last scan could not be opened ("permission denied for ...", "... is busy ...") or held no
  // receivers though something talked on them ("... sends data that is not the receivers' protocol"), one line a
  // port, in the order tried. The operator needs them when nothing was found.
  QStringList scanOpenErrors() const { return _scanOpenErrors; }

  // "#00A1" / "#00A0" on every kept line, all lines at once.
  QCoro::Task<> setAllRemoteControl(bool on);

  // The found channel of that address while its link exists; null otherwise.
  QPointer<OrvikChannel> getChannel(int address) const { return getChannel(ChannelId::onFirstLine(address)); }
  QPointer<OrvikChannel> getChannel(ChannelId id) const;
  // The found channels of every line, line by line in label order.
  QList<ChannelId> getFoundChannelIds() const;
  QList<QPointer<OrvikChannel>> getFoundChannelList() const;
  int getFoundChannelCount() const;

  // One listener at a time; it goes with `context`.
  void setErrorListener(const QObject* context, ErrorCallback listener);
  void cancelErrorListener();

  // clearScanResult and cancelErrorListener; the program calls it when it closes.
  void dispose();

  // A read error of a port (connected to every link this object opens); portName: the port that failed, line: the
  // index of its line (-1 while a scan tries it).
  void _onReceivedError(const QString& message, const QString& portName = QString(), int line = -1);

  // Makes the link each scan uses; tests put a transport of their own here. An empty factory restores the
  // serial one. Returns the previous factory.
  using LinkFactory = std::function<OrvikConnectSerial*(QObject* parent)>;
  static LinkFactory setLinkFactory(LinkFactory factory);

 Q_SIGNALS:
  void channelFound(OrvikChannel* channel);
  void scanProgress(const OrvikScanStatus& status);
  void errorReceived(const OrvikError& error);
  // A scan task has returned (also a stopped one).
  void scanTaskEnded();
  // lineIndices() changed.
  void linesChanged();

 private:
  OrvikWirelessSystem();

  QCoro::Task<> _runScan(QList<int> addresses);
  QCoro::Task<> _scanInTurn(QStringList ports, QList<int> addresses);
  QCoro::Task<> _scanAtOnce(QStringList ports, QList<int> addresses);
  void _finishScanChannel(bool notify);
  OrvikLine* _makeLine(int index);
  // The kept lines and, while a scan runs, the lines it probes: their channels count as found from the moment they
  // answer, before the port is kept.
  QList<OrvikLine*> _linesWithChannels() const;
  void _countLines();

  std::vector<QPointer<OrvikLine>> _lines;    // kept lines (children of this object), by index
  std::vector<QPointer<OrvikLine>> _probing;  // the lines a running scan tries ports with
  int _maxLines = 1;
  QList<int> _lineIndices;
  int _labelledLines = 0;
  QStringList _scanOpenErrors;
  bool _isScanning = false;
  bool _stopRequested = false;
  bool _scanTaskRunning = false;  // a scan task has not returned yet (stays set for a while after a stop)
  quint64 _scanGeneration = 0;    // the latest start; an older start that waited gives way to it

  QMetaObject::Connection _scanChannelSubscription;
  QMetaObject::Connection _scanProgressSubscription;
  QMetaObject::Connection _errorSubscription;
};
