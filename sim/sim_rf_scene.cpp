#include "sim_rf_scene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Loud speech stays a step below the meters' top, which is left to clipping.
constexpr double kSpeechPeak = 0.72;

uint64_t mix(uint64_t x) {
  // splitmix64 finaliser: cheap, well spread, stateless.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

double unit(uint64_t h) { return double(h >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)

// Power sum of levels in dBuV.
double addLevels(double a, double b) { return 10.0 * std::log10(std::pow(10.0, a / 10.0) + std::pow(10.0, b / 10.0)); }

// An FM carrier seen `offsetKHz` away from its centre through the receiver's filter: flat while the deviation
// stays inside it, then falling off: about 250 kHz wide 15 dB down.
constexpr int kCarrierReachKHz = 400;
double carrierShape(double levelDbuv, int offsetKHz) {
  const int off = std::abs(offsetKHz);
  if (off <= 25) return levelDbuv;
  return levelDbuv - 0.15 * (off - 25);
}

}  // namespace

SimRfScene::SimRfScene(uint64_t seed) : _seed(seed) {
  _tv = {
      {482000, 490000, 30.0}, {506000, 514000, 23.0}, {562000, 570000, 33.0}, {610000, 618000, 27.0},
      {650000, 658000, 21.0}, {690000, 698000, 31.0}, {746000, 754000, 25.0}, {826000, 828000, 17.0},
  };
  _foreign = {
      {475525, 26.0, 0, 0},         {521875, 19.0, 20000, 10000}, {538200, 23.0, 0, 0}, {584300, 28.0, 0, 0},
      {631450, 22.0, 45000, 15000}, {663100, 18.0, 0, 0},         {829900, 24.0, 0, 0}, {824150, 16.0, 8000, 12000},
  };
}

SimTransmitter* SimRfScene::transmitter(int owner) {
  auto it = _transmitters.find(owner);
  return it == _transmitters.end() ? nullptr : &it->second;
}

double SimRfScene::_noise(int frequencyKHz, int antenna, int64_t nowMs) const {
  // Independent per antenna, 25 kHz bin and 50 ms slice; the sum of two uniforms gives a softer spread than one.
  const uint64_t h = mix(_seed ^ mix(uint64_t(frequencyKHz / 25) * 2 + uint64_t(antenna)) ^ mix(uint64_t(nowMs / 50)));
  return (unit(h) + unit(mix(h))) * 2.0 - 2.0;  // -2 .. +2 dB
}

double SimRfScene::levelDbuv(int frequencyKHz, int antenna, int64_t nowMs) const {
  double level = kNoiseFloorDbuv + _noise(frequencyKHz, antenna, nowMs);
  const double t = double(nowMs) / 1000.0;

  for (const SimTvTransmitter& tv : _tv) {
    double l = -100;
    if (frequencyKHz >= tv.lowKHz && frequencyKHz <= tv.highKHz) {
      // Ripple over the channel, fixed in frequency, so the plateau is not a ruler line.
      l = tv.levelDbuv + 1.5 * std::sin(frequencyKHz / 310.0) + (antenna ? -2.0 : 0.0);
    } else {
      const int outside = frequencyKHz < tv.lowKHz ? tv.lowKHz - frequencyKHz : frequencyKHz - tv.highKHz;
      if (outside < 400) l = tv.levelDbuv - 0.15 * outside;
    }
    if (l > -100) level = addLevels(level, l);
  }

  for (const SimForeignCarrier& fc : _foreign) {
    if (std::abs(frequencyKHz - fc.frequencyKHz) > kCarrierReachKHz) continue;
    if (fc.onMs > 0 && nowMs % (fc.onMs + fc.offMs) >= fc.onMs) continue;
    level = addLevels(level, carrierShape(fc.levelDbuv + (antenna ? 1.0 : -1.0), frequencyKHz - fc.frequencyKHz));
  }

  for (const auto& [owner, tx] : _transmitters) {
    if (!tx.radiates(nowMs) || std::abs(frequencyKHz - tx.frequencyKHz) > kCarrierReachKHz) continue;
    // Diversity: the two antennas fade at different rates, so either may be the stronger one.
    const double fading = antenna == 0 ? 4.0 * std::sin(kTwoPi * t / 7.0 + tx.phase)
                                       : 4.0 * std::sin(kTwoPi * t / 9.5 + tx.phase * 1.7 + 1.0);
    level = addLevels(level, carrierShape(tx.levelDbuv + fading, frequencyKHz - tx.frequencyKHz));
  }
  return level;
}

const SimTransmitter* SimRfScene::transmitterOn(int frequencyKHz, int64_t nowMs) const {
  for (const auto& [owner, tx] : _transmitters)
    if (tx.radiates(nowMs) && std::abs(frequencyKHz - tx.frequencyKHz) <= 12) return &tx;
  return nullptr;
}

double SimRfScene::audio(const SimTransmitter& tx, int64_t nowMs) const {
  if (tx.clipping) return 1.0;
  // Phrases of about a second with short pauses, plus syllable-rate flutter.
  const double t = double(nowMs) / 1000.0;
  const double phrase = std::sin(kTwoPi * t / 2.6 + tx.phase);
  if (phrase < -0.6) return 0.0;
  const double flutter = unit(mix(_seed ^ mix(uint64_t(nowMs / 120) + uint64_t(tx.phase * 1000))));
  return std::clamp(0.45 + 0.3 * phrase + 0.35 * (flutter - 0.5), 0.05, kSpeechPeak);
}

double SimRfScene::battery(const SimTransmitter& tx, int64_t nowMs) const {
  if (tx.batteryLifeMs > 0) return std::clamp(tx.batteryStart - double(nowMs) / double(tx.batteryLifeMs), 0.0, 1.0);
  double charge = tx.batteryStart - double(nowMs) / double(kBatteryLifeMs);
  if (charge < 0) charge = 1.0 + std::fmod(charge, 1.0);  // flat: somebody put in a fresh battery
  return std::clamp(charge, 0.0, 1.0);
}
