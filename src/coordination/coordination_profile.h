#pragma once

// The guard spacings the compatibility check and the planner apply, and which intermodulation orders count.
// Kept in the settings store so the operator's choice outlives the session:
//
//   "CoordGuardCarrierKHz"  int, kHz, default 350: closest two carriers may be
//   "CoordGuard2T3KHz"      int, kHz, default 100: carrier to a 2-transmitter 3rd-order product (2a - b)
//   "CoordGuard3T3KHz"      int, kHz, default 50:  carrier to a 3-transmitter 3rd-order product (a + b - c)
//   "CoordGuard2T5KHz"      int, kHz, default 50:  carrier to a 2-transmitter 5th-order product (3a - 2b)
//   "Coord2T3On", "Coord3T3On", "Coord2T5On"  int 1/0, default 1: the order is checked
//   "CoordFreeChannelImdOn" int 1/0, default 1: the free-channel analysis refuses channels hit by the rack's products
//
//   CoordinationProfile profile = CoordinationProfile::load(VySharedPreferences::shared());
//   profile.threeTone3 = false;
//   profile.save(VySharedPreferences::shared());   // in memory; the caller flushes

#include <QString>

class VySharedPreferences;

enum class ImdKind { carrier, twoTone3, threeTone3, twoTone5 };
// "CC", "2T3", "3T3", "2T5"
QString imdKindName(ImdKind kind);

struct CoordinationProfile {
  static constexpr int kMaxGuardKHz = 10000;  // a stored guard beyond this is taken for damage

  int carrierGuardKHz = 350;
  int twoTone3GuardKHz = 100;
  int threeTone3GuardKHz = 50;
  int twoTone5GuardKHz = 50;
  bool twoTone3 = true;
  bool threeTone3 = true;
  bool twoTone5 = true;
  bool checkFreeChannels = true;

  int guardKHz(ImdKind kind) const;
  // The carrier spacing is always checked; the product orders can be switched off.
  bool isChecked(ImdKind kind) const;

  static CoordinationProfile load(VySharedPreferences& store);
  void save(VySharedPreferences& store) const;

  friend bool operator==(const CoordinationProfile&, const CoordinationProfile&) = default;
};
