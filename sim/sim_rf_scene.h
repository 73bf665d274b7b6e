#pragma once

#include <QList>

#include <cstdint>
#include <map>

// One of our own transmitters (a wireless microphone), owned by the receiver channel it is paired with.
struct SimTransmitter {
  int frequencyKHz = 0;
  bool on = true;             // off while it is being paired
  double levelDbuv = 44.0;    // mean level at the antennas
  double batteryStart = 1.0;  // 1 full .. 0 empty when the scene starts
  double phase = 0.0;         // offsets its fading and speech so transmitters do not move in step
  // A show's troubles, played on request:
  int64_t offAtMs = -1;        // switched off by its wearer from then on; below 0: never
  int64_t batteryLifeMs = 0;   // drains from batteryStart to empty in this time and stays flat; 0: the usual
  bool clipping = false;       // the audio sits at full scale (a shouting singer, feedback)

  // nowMs below 0: whatever the switch-off time.
  bool radiates(int64_t nowMs) const { return on && (offAtMs < 0 || nowMs < 0 || nowMs < offAtMs); }
};

// A broadcast TV transmitter: a flat plateau over its channel with steep edges.
struct SimTvTransmitter {
  int lowKHz = 0;
  int highKHz = 0;
  double levelDbuv = 0;
};

// Somebody else's wireless system: a narrow carrier, some of them keyed on and off.
struct SimForeignCarrier {
  int frequencyKHz = 0;
  double levelDbuv = 0;
  int onMs = 0;  // 0: always on; else on for onMs, off for offMs, repeating
  int offMs = 0;
};

// What the two receiving antennas pick up, as a pure function of frequency, antenna and time: the same question
// always gets the same answer, so replies can be checked exactly and a sweep is repeatable.
class SimRfScene {
 public:
  // The standard room: TV plateaus and foreign carriers spread over 470-870 MHz.
  explicit SimRfScene(uint64_t seed = 1);

  double levelDbuv(int frequencyKHz, int antenna, int64_t nowMs) const;  // antenna 0 = A, 1 = B

  // Our own transmitter radiating on `frequencyKHz` (within half a step), if any.
  const SimTransmitter* transmitterOn(int frequencyKHz, int64_t nowMs = -1) const;
  // Speech-like loudness of a transmitter, 0 (silence) .. 1. Speech peaks stay below full scale; only a clipping
  // transmitter reaches it.
  double audio(const SimTransmitter& tx, int64_t nowMs) const;
  // Battery charge 0..1; a flat battery is swapped for a fresh one, unless the battery was set to drain.
  double battery(const SimTransmitter& tx, int64_t nowMs) const;

  void setTransmitter(int owner, const SimTransmitter& tx) { _transmitters[owner] = tx; }
  SimTransmitter* transmitter(int owner);
  const QList<SimTvTransmitter>& tvTransmitters() const { return _tv; }
  const QList<SimForeignCarrier>& foreignCarriers() const { return _foreign; }

  static constexpr double kNoiseFloorDbuv = 3.0;
  static constexpr int64_t kBatteryLifeMs = 3 * 3600 * 1000;

 private:
  double _noise(int frequencyKHz, int antenna, int64_t nowMs) const;

  uint64_t _seed;
  QList<SimTvTransmitter> _tv;
  QList<SimForeignCarrier> _foreign;
  std::map<int, SimTransmitter> _transmitters;  // by the owning channel's address; ordered, so runs repeat
};
