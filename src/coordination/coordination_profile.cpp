/*
 * Moves the coordination profile to and from the settings store and maps each ImdKind to its name,
 * guard and switch. load begins with the defaults and lets a stored value replace one only when it
 * passes its check, so a missing or damaged entry affects just its own field. save writes the same
 * keys in the form load accepts.
 */
#include "coordination/coordination_profile.h"

#include "utils/vy_shared_preferences.h"

namespace {
// load and save share these keys; changing one makes values already stored under it read as
// missing, which brings back the default.
const QString kCarrierKey = QStringLiteral("CoordGuardCarrierKHz");
const QString k2T3Key = QStringLiteral("CoordGuard2T3KHz");
const QString k3T3Key = QStringLiteral("CoordGuard3T3KHz");
const QString k2T5Key = QStringLiteral("CoordGuard2T5KHz");
const QString k2T3OnKey = QStringLiteral("Coord2T3On");
const QString k3T3OnKey = QStringLiteral("Coord3T3On");
const QString k2T5OnKey = QStringLiteral("Coord2T5On");
const QString kFreeChannelKey = QStringLiteral("CoordFreeChannelImdOn");

// The file is untrusted: a value out of range keeps the default.
int guardFrom(VySharedPreferences& store, const QString& key, int fallback) {
  const std::optional<qint64> v = store.findIntNow(key);
  // The range is tested on the 64-bit value, before narrowing. 0 and 10000 are accepted, while -1
  // and 10001 give the fallback.
  if (!v || *v < 0 || *v > CoordinationProfile::kMaxGuardKHz) return fallback;
  return int(*v);
}

bool switchFrom(VySharedPreferences& store, const QString& key, bool fallback) {
  const std::optional<qint64> v = store.findIntNow(key);
  // A stored 2 is not read as "on"; it gives the fallback, as a missing value does.
  if (!v || (*v != 0 && *v != 1)) return fallback;
  return *v == 1;
}
}  // namespace

QString imdKindName(ImdKind kind) {
  switch (kind) {
    case ImdKind::carrier: return QStringLiteral("CC");
    case ImdKind::twoTone3: return QStringLiteral("2T3");
    case ImdKind::threeTone3: return QStringLiteral("3T3");
    case ImdKind::twoTone5: break;
  }
  // 2T5 leaves the switch and is answered here, as in guardKHz and isChecked below. A kind added
  // to the enum without its own case would therefore be treated as 2T5 in all three.
  return QStringLiteral("2T5");
}

int CoordinationProfile::guardKHz(ImdKind kind) const {
  switch (kind) {
    case ImdKind::carrier: return carrierGuardKHz;
    case ImdKind::twoTone3: return twoTone3GuardKHz;
    case ImdKind::threeTone3: return threeTone3GuardKHz;
    case ImdKind::twoTone5: break;
  }
  return twoTone5GuardKHz;
}

bool CoordinationProfile::isChecked(ImdKind kind) const {
  switch (kind) {
    case ImdKind::carrier: return true;
    case ImdKind::twoTone3: return twoTone3;
    case ImdKind::threeTone3: return threeTone3;
    case ImdKind::twoTone5: break;
  }
  return twoTone5;
}

CoordinationProfile CoordinationProfile::load(VySharedPreferences& store) {
  // Stays untouched, so each fallback is the default declared in the struct.
  const CoordinationProfile d;
  CoordinationProfile p;
  p.carrierGuardKHz = guardFrom(store, kCarrierKey, d.carrierGuardKHz);
  p.twoTone3GuardKHz = guardFrom(store, k2T3Key, d.twoTone3GuardKHz);
  p.threeTone3GuardKHz = guardFrom(store, k3T3Key, d.threeTone3GuardKHz);
  p.twoTone5GuardKHz = guardFrom(store, k2T5Key, d.twoTone5GuardKHz);
  p.twoTone3 = switchFrom(store, k2T3OnKey, d.twoTone3);
  p.threeTone3 = switchFrom(store, k3T3OnKey, d.threeTone3);
  p.twoTone5 = switchFrom(store, k2T5OnKey, d.twoTone5);
  p.checkFreeChannels = switchFrom(store, kFreeChannelKey, d.checkFreeChannels);
  return p;
}

void CoordinationProfile::save(VySharedPreferences& store) const {
  store.setInt(kCarrierKey, carrierGuardKHz);
  store.setInt(k2T3Key, twoTone3GuardKHz);
  store.setInt(k3T3Key, threeTone3GuardKHz);
  store.setInt(k2T5Key, twoTone5GuardKHz);
  // Switches are stored as 1 or 0, the only two values switchFrom takes.
  store.setInt(k2T3OnKey, twoTone3 ? 1 : 0);
  store.setInt(k3T3OnKey, threeTone3 ? 1 : 0);
  store.setInt(k2T5OnKey, twoTone5 ? 1 : 0);
  store.setInt(kFreeChannelKey, checkFreeChannels ? 1 : 0);
}
