#pragma once

// A simulated receiver rack on a pseudo-terminal (or a TCP port), served from a thread of its own so a busy caller does not
// distort the byte timing.
//
//   SimRackServer rack(owner);                      // stops and removes its port when `owner` goes
//   SimRackConfig config;                           // default rack, 3 ms latency, 115200-baud byte timing
//   config.rack = *parseSimRack("01:synq8,05:synq7");
//   config.faults.dropShare = 0.05;
//   rack.setConfig(config);
//   if (!rack.start()) qWarning() << rack.errorString();
//   openPort(rack.portPath());                      // the /dev/pts path, or config.linkPath when given
//   rack.setChannelSilent(5, true);                 // any time, from any thread
//   connect(&rack, &SimRackServer::unplugged, owner, ...);  // sent from the rack's thread: give a context
//   rack.unplug();                                  // the port's reader sees a hang-up; unplugged() follows
//   rack.stop();                                    // also done by the destructor
//
// Remote control is off when the rack starts, as on real receivers: the console switches it on by broadcast
// ("#00A1") before addressed commands are answered.

#include "sim_engine.h"
#include "sim_line.h"
#include "sim_pty.h"
#include "sim_rack_setup.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct SimRackConfig {
  QList<SimChannelSetup> rack = defaultSimRack();
  SimTiming timing;
  SimFaults faults;
  QList<int> silentAddresses;  // channels that answer nothing from the start
  int64_t unplugAfterMs = -1;  // pull the adapter out this long after start; below 0: never
  int64_t pairingMs = 4000;
  bool remoteControlAtStart = false;
  uint64_t seed = 1;
  bool evenPresets = false;  // every group's channels evenly spaced (see SimPresetTable)
  QString linkPath;  // also make a symbolic link here to the pseudo-terminal
  // Serve raw TCP on this address instead of a pseudo-terminal (port 0: any free one). One console at a time: a
  // new connection replaces the old one, as when a serial server hands the line to the newest client.
  QString listenHost;
  int listenPort = -1;  // below 0: a pseudo-terminal
  bool listens() const { return listenPort >= 0; }
};

class SimRackServer : public QObject {
  Q_OBJECT
 public:
  explicit SimRackServer(QObject* parent = nullptr);
  ~SimRackServer() override;

  // Before start(); takes effect at the next start().
  void setConfig(const SimRackConfig& config) { _config = config; }
  const SimRackConfig& config() const { return _config; }

  bool start();
  void stop();
  bool isRunning() const { return _thread && !_thread->isFinished() && !_pulledOut; }
  QString errorString() const { return _error; }
  QString slavePath() const { return _pty.slavePath(); }
  // The pseudo-terminal's path (or the link to it), or tcp://HOST:PORT when listening.
  QString portPath() const;
  // The listening port once started; 0 on a pseudo-terminal.
  int listenPort() const { return _listenPort; }
  // Connections accepted since start (listening only).
  int connectionsAccepted() const { return _accepted.load(); }

  // While running, from any thread.
  void unplug();
  void setFaults(const SimFaults& faults);
  void setChannelSilent(int address, bool silent);
  // A show's troubles on a channel's transmitter, from now on (see SimEngine).
  void setTransmitterOn(int address, bool on);
  void setTransmitterBattery(int address, double charge);
  void setTransmitterClipping(int address, bool clipping);
  // Called on the rack's thread for every frame the console sends, before the rack handles it, with the engine
  // to change (a test that makes a receiver answer from its n-th write). Empty: none.
  using FrameHook = std::function<void(QByteArrayView frame, SimEngine& engine)>;
  void setFrameHook(FrameHook hook);
  void powerCycle(int address);
  std::optional<SimChannelState> channelState(int address) const;
  SimLine::Stats stats() const;
  // The rack's record of what the console sent: frames without their CR, with the time each arrived in ms since
  // start() (the clock of nowMs()). Only frames that arrived in [fromMs, toMs) and begin with `prefix`; toMs < 0: no end.
  struct Frame {
    double atMs;
    QByteArray frame;
  };
  QList<Frame> receivedFrames(QByteArrayView prefix = {}, double fromMs = 0, double toMs = -1) const;
  int countFrames(QByteArrayView prefix, double fromMs = 0, double toMs = -1) const {
    return int(receivedFrames(prefix, fromMs, toMs).size());
  }
  double nowMs() const { return double(_nowUs()) / 1000; }

 Q_SIGNALS:
  // The adapter was pulled out (by unplug(), or by the unplug time); the port is gone.
  void unplugged();

 private:
  void _serve(int64_t unplugAtUs);
  int64_t _nowUs() const;
  void _wake();
  void _closeListener();

  SimRackConfig _config;
  QString _error;
  SimPty _pty;  // its descriptors belong to the serving thread while it runs
  int _listenFd = -1;  // also the serving thread's while it runs
  int _listenPort = 0;
  std::atomic<int> _accepted{0};
  std::unique_ptr<QThread> _thread;
  int _wakePipe[2] = {-1, -1};
  std::atomic<bool> _stopRequested{false};
  std::atomic<bool> _unplugRequested{false};
  std::atomic<bool> _pulledOut{false};  // set before unplugged() goes out, so its receivers see a stopped rack
  std::chrono::steady_clock::time_point _epoch;

  mutable std::mutex _lineMutex;  // guards _line and _config.faults: the serving thread and the API reach them
  std::optional<SimLine> _line;
  FrameHook _frameHook;
};
