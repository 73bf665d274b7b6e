#pragma once

#include "sim_family.h"
#include "sim_rack_setup.h"
#include "sim_rf_scene.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <cstdint>
#include <map>
#include <optional>

// Settings a receiver keeps (and stores in its EEPROM on request).
struct SimChannelSettings {
  QByteArray name;  // always 6 characters
  bool userDefined = false;
  int steps = 0;  // tuned frequency in 25 kHz steps
  int group = 1;
  int channel = 1;
  bool mute = false;
  bool encryption = false;
  int antenna = 2;     // 0 antenna A, 1 antenna B, 2 diversity
  int squelchRaw = 0;  // as the receiver holds it: sqMax - level on families with the inverted scale
  int eqLevel = 5;
  bool operator==(const SimChannelSettings&) const = default;
};

struct SimChannelState {
  int address = 0;
  SimModel model = SimModel::synq8;
  SimBand band;
  SimCalibration calibration;
  bool panelLocked = false;
  SimChannelSettings settings;
  SimChannelSettings stored;  // what survives a power cycle
  bool remoteControl = false;
  bool silent = false;          // fault: the receiver answers nothing, not even a broadcast
  int64_t pairingUntilMs = -1;  // a Synq pairing runs until then; the receiver is deaf meanwhile
  int pairingKHz = 0;

  const SimFamily& family() const { return SimFamily::of(model); }
  int squelchLevel() const;  // 0..5 as the operator sees it
};

// The receivers of a rack behind one bus: one request frame in, the reply frame out (or none: not addressed, not
// in remote control, refused, or a command that is not answered). Plain and single-threaded; time is passed in.
class SimEngine {
 public:
  struct Options {
    int64_t pairingMs = 4000;
    bool remoteControlAtStart = false;
    uint64_t seed = 1;
    bool evenPresets = false;  // see SimPresetTable
  };
  static constexpr int kSquelchMax = 5;
  static constexpr int kEqMax = 10;

  explicit SimEngine(const QList<SimChannelSetup>& rack);
  SimEngine(const QList<SimChannelSetup>& rack, Options options);

  // `frame` from its "%" or "#" up to (not including) the CR; the reply ends with CR.
  std::optional<QByteArray> handleFrame(QByteArrayView frame, int64_t nowMs);

  const SimChannelState* channel(int address) const;
  QList<int> addresses() const;
  const SimRfScene& scene() const { return _scene; }
  const SimPresetTable& presets(const SimChannelState& ch) const;

  void setSilent(int address, bool silent);
  // A show's troubles on a channel's transmitter: switched off (or on again), its battery's charge now (0..1; it
  // drains from there and stays flat), its audio clipping.
  void setTransmitterOn(int address, bool on, int64_t nowMs);
  void setTransmitterBattery(int address, double charge, int64_t nowMs);
  void setTransmitterClipping(int address, bool clipping);
  // Off and on again: settings back to what was stored, remote control off, a running pairing abandoned.
  void powerCycle(int address);

 private:
  std::optional<QByteArray> _broadcast(char kind, char letter, QByteArrayView data);
  std::optional<QByteArray> _read(SimChannelState& ch, char letter, int64_t nowMs);
  std::optional<QByteArray> _write(SimChannelState& ch, char letter, QByteArrayView data, int64_t nowMs);
  QByteArray _levelReply(const SimChannelState& ch, int64_t nowMs) const;
  QByteArray _firmwareReply(const SimChannelState& ch) const;
  QByteArray _squelchReply(const SimChannelState& ch) const;
  QByteArray _groupChannelReply(const SimChannelState& ch) const;
  QByteArray _maxGroupReply(const SimChannelState& ch) const;
  bool _writeGroupAndChannel(SimChannelState& ch, QByteArrayView data);
  void _finishPairings(int64_t nowMs);

  Options _options;
  SimRfScene _scene;
  std::map<int, SimChannelState> _channels;  // ordered: the lowest address answers a broadcast
  QHash<QString, SimPresetTable> _presets;   // by family and band
};
