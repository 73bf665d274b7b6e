#pragma once

#include "coordination/coordination_profile.h"
#include "orvik_connect/orvik_connect.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "sim_rack_server.h"
#include "utils/vy_log.h"
#include "utils/vy_shared_preferences.h"
#include "../log_tap.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The frames the simulated rack received since the tap was made, timed in ms since then.
class FrameTap {
 public:
  struct Line {
    double ms;
    QString text;
  };

  explicit FrameTap(const SimRackServer& rack) : _rack(rack), _startMs(rack.nowMs()) {}

  double now() const { return _rack.nowMs() - _startMs; }
  // Frames (without CR) that begin with `prefix`, received at or after `fromMs` (and before `toMs` when given).
  QList<Line> find(const QString& prefix, double fromMs = 0, double toMs = -1) const {
    QList<Line> found;
    const QByteArray bytes = prefix.toLatin1();
    for (const SimRackServer::Frame& f : _rack.receivedFrames(bytes, _startMs + fromMs, toMs < 0 ? -1 : _startMs + toMs))
      found << Line{f.atMs - _startMs, QString::fromLatin1(f.frame)};
    return found;
  }
  int count(const QString& prefix, double fromMs = 0, double toMs = -1) const {
    return int(find(prefix, fromMs, toMs).size());
  }

 private:
  const SimRackServer& _rack;
  double _startMs;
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
  explicit SimRig(const QString& rack, qint64 pairingMs = 4000) : SimRig(configFor(rack, pairingMs)) {}
  explicit SimRig(const SimRackConfig& config) {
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
  // Scans only these addresses (a whole scan waits out 64 addresses). Finding the channels is the fixture, not
  // the test: on a loaded machine a reply can miss its 80 ms, so the scan is tried up to three times.
  bool scan(QList<int> addresses) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      QCoro::waitFor(OrvikWirelessSystem::instance().startScanAddresses(addresses));
      bool all = true;
      for (int a : addresses) all = all && OrvikWirelessSystem::instance().getChannel(a);
      if (all) return true;
    }
    return false;
  }
  OrvikChannelNotifier* holder(int address) {
    ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
    return entry ? &entry->read() : nullptr;
  }

  SimRackServer server;

 private:
  static SimRackConfig configFor(const QString& rack, qint64 pairingMs) {
    SimRackConfig config;
    config.rack = *parseSimRack(rack);
    config.pairingMs = pairingMs;
    return config;
  }

  bool _started = false;
  OrvikConnectSerial::PortLister _previousLister;
};

// Simulated racks, each on its own pseudo-terminal, that the wireless system scans as its lines: the k-th rack is
// line k ("A", "B", …).
class MultiSimRig {
 public:
  explicit MultiSimRig(const QStringList& racks) {
    QStringList ports;
    for (const QString& rack : racks) {
      auto server = std::make_unique<SimRackServer>();
      SimRackConfig config;
      config.rack = *parseSimRack(rack);
      server->setConfig(config);
      _started = server->start() && _started;
      ports.prepend(server->portPath());  // the scan tries the reported ports last first
      servers.push_back(std::move(server));
    }
    _previousLister = OrvikConnectSerial::setPortLister([ports] { return ports; });
    OrvikWirelessSystem::instance().setMaxLines(int(racks.size()));
  }
  ~MultiSimRig() {
    OrvikProviders::instance().clearAllChannels();
    OrvikWirelessSystem::instance().clearScanResult();
    OrvikWirelessSystem::instance().setMaxLines(1);
    OrvikConnectSerial::setPortLister(std::move(_previousLister));
    for (const auto& server : servers) server->stop();
    QTest::qWait(200);
  }
  MultiSimRig(const MultiSimRig&) = delete;
  MultiSimRig& operator=(const MultiSimRig&) = delete;

  bool started() const { return _started; }
  // Scans the addresses of these channels on every line (tried up to three times, as SimRig::scan) and lists the
  // channels found, as a whole scan would.
  bool scan(const QList<ChannelId>& ids) {
    QList<int> addresses;
    for (const ChannelId& id : ids)
      if (!addresses.contains(id.address)) addresses << id.address;
    std::sort(addresses.begin(), addresses.end());
    OrvikWirelessSystem& ws = OrvikWirelessSystem::instance();
    for (int attempt = 0; attempt < 3; ++attempt) {
      OrvikProviders::instance().clearAllChannels();
      QCoro::waitFor(ws.startScanAddresses(addresses));
      const bool all = std::all_of(ids.begin(), ids.end(), [&ws](const ChannelId& id) { return ws.getChannel(id); });
      if (!all) continue;
      // Once the registry has run a scan of its own, it hears of found channels by itself.
      OrvikProviders& providers = OrvikProviders::instance();
      for (const QPointer<OrvikChannel>& ch : ws.getFoundChannelList()) {
        const RxChannelInfoList& rows = providers.chInfoListProvider().value();
        const bool listed = std::any_of(rows.begin(), rows.end(), [&ch](const auto& row) { return row->id() == ch->id(); });
        if (ch && !listed) providers._didFoundChannel(ch.data());
      }
      return true;
    }
    return false;
  }
  OrvikChannelNotifier* holder(ChannelId id) {
    ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(id);
    return entry ? &entry->read() : nullptr;
  }

  std::vector<std::unique_ptr<SimRackServer>> servers;

 private:
  bool _started = true;
  OrvikConnectSerial::PortLister _previousLister;
};

// Tasks a test starts and awaits later. Should a check fail first, the guard awaits them as it goes, so none runs on
// into a fixture that is gone and a failure stays a failure. Declare it after everything the tasks use.
class StartedTasks {
 public:
  StartedTasks() = default;
  StartedTasks(const StartedTasks&) = delete;
  StartedTasks& operator=(const StartedTasks&) = delete;
  ~StartedTasks() {
    for (QCoro::Task<>& task : _tasks)
      if (!task.isReady()) QCoro::waitFor(std::move(task));
  }
  QCoro::Task<>& add(QCoro::Task<> task) { return _tasks.emplace_back(std::move(task)); }

 private:
  std::deque<QCoro::Task<>> _tasks;  // a deque keeps the references add() hands out valid
};

// The free-channel upload's intermodulation check on or off while the guard lives (in memory; nothing is written).
class FreeChannelImdCheck {
 public:
  explicit FreeChannelImdCheck(bool on) : _before(CoordinationProfile::load(VySharedPreferences::shared())) {
    CoordinationProfile p = _before;
    p.checkFreeChannels = on;
    p.save(VySharedPreferences::shared());
  }
  ~FreeChannelImdCheck() { _before.save(VySharedPreferences::shared()); }
  FreeChannelImdCheck(const FreeChannelImdCheck&) = delete;
  FreeChannelImdCheck& operator=(const FreeChannelImdCheck&) = delete;

 private:
  CoordinationProfile _before;
};

// Runs the event loop for `ms`.
inline void settle(int ms) { QTest::qWait(ms); }
