#pragma once

#include "orvik_connect/orvik_connect.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

// Every log line with the time it came, in ms since the tap was made. A hook sees each line as it is logged.
class LogTap {
 public:
  struct Line {
    qint64 ms;
    QString text;
  };

  LogTap() {
    _clock.start();
    _previous = VyLog::setLineSink([this](VyLogLevel, const QString& line) {
      _lines.push_back({_clock.elapsed(), line});
      if (hook) hook(line);
    });
  }
  ~LogTap() { VyLog::setLineSink(std::move(_previous)); }
  LogTap(const LogTap&) = delete;
  LogTap& operator=(const LogTap&) = delete;

  qint64 now() const { return _clock.elapsed(); }
  // Lines containing `part`, logged at or after `fromMs` (and before `toMs` when given).
  QList<Line> find(const QString& part, qint64 fromMs = 0, qint64 toMs = -1) const {
    QList<Line> found;
    for (const Line& line : _lines)
      if (line.ms >= fromMs && (toMs < 0 || line.ms < toMs) && line.text.contains(part)) found << line;
    return found;
  }
  int count(const QString& part, qint64 fromMs = 0, qint64 toMs = -1) const {
    return int(find(part, fromMs, toMs).size());
  }
  // Frames as the serial link logs them when it writes them: "%01N", "#05F03".
  static QString frame(const QString& text) { return QStringLiteral("String: ") + text + u'\r'; }

  std::function<void(const QString&)> hook;

 private:
  QElapsedTimer _clock;
  QList<Line> _lines;
  VyLog::LineSink _previous;
};

// A link that answers from a function: the request frame without its CR in, the reply without CR out (none: no
// answer, so the transaction times out).
class FakeLink : public OrvikConnect {
 public:
  using Responder = std::function<std::optional<QString>(const QString& frame)>;
  QStringList written;
  Responder respond;

  int count(const QString& prefix) const {
    int n = 0;
    for (const QString& f : written) n += f.startsWith(prefix) ? 1 : 0;
    return n;
  }

 protected:
  QCoro::Task<bool> innerSend(OrvikCommand& record) override {
    const QString frame = record.command.chopped(1);
    written << frame;
    const std::optional<QString> reply = respond ? respond(frame) : std::nullopt;
    if (reply) {
      const QByteArray bytes = OrvikCommand::toBytes(*reply + QChar(kEnding));
      QTimer::singleShot(0, this, [this, bytes] { onReceivedData(bytes); });
    }
    co_return true;
  }
};

// A simulated rack on a pseudo-terminal that the wireless system scans as its only port.
class SimRig {
 public:
  explicit SimRig(const QString& rack, qint64 pairingMs = 4000) {
    SimRackConfig config;
    config.rack = *parseSimRack(rack);
    config.pairingMs = pairingMs;
    server.setConfig(config);
    _started = server.start();
    const QString port = server.portPath();
    _previousLister = OrvikConnectSerial::setPortLister([port] { return QStringList{port}; });
  }
  ~SimRig() {
    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().clearScanResult();
    OrvikConnectSerial::setPortLister(std::move(_previousLister));
    server.stop();
    // Holders and the link go from the event loop; transactions that waited on the link then return.
    QTest::qWait(200);
  }
  SimRig(const SimRig&) = delete;
  SimRig& operator=(const SimRig&) = delete;

  bool started() const { return _started; }
  // Scans only these addresses (a whole scan waits out 64 addresses).
  bool scan(QList<int> addresses) {
    QCoro::waitFor(OrvikWirelessSystem::instance().startScanAddresses(addresses));
    for (int a : addresses)
      if (!OrvikWirelessSystem::instance().getChannel(a)) return false;
    return true;
  }
  OrvikChannelNotifier* holder(int address) {
    ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
    return entry ? &entry->read() : nullptr;
  }

  SimRackServer server;

 private:
  bool _started = false;
  OrvikConnectSerial::PortLister _previousLister;
};

// Runs the event loop for `ms`.
inline void settle(int ms) { QTest::qWait(ms); }
