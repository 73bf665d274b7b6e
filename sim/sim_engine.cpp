/*
 * Simulates receivers on a shared bus by turning each request frame into at most one reply frame.
 * handleFrame first completes any pairing that is due, then routes address 00 to the broadcast and
 * other addresses to the read or write handler of one channel, whose payload it wraps in "$",
 * address and CR. Channel settings, the preset tables and the radio scene are the shared state:
 * writes change the settings, and level replies measure the scene at the tuned frequency. Time
 * enters only as nowMs, so callers should pass values from one clock that does not run backwards.
 */
#include "sim_engine.h"

#include "sim_log.h"

#include <algorithm>
#include <cmath>

namespace {

// Pads to the given width but does not cut, so a value too large for its field would lengthen the
// reply; callers pass values that fit.
QByteArray hex(int value, int digits) { return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0'); }

QByteArray twoDigits(int address) { return QByteArray::number(address).rightJustified(2, '0'); }

char hexDigit(int value) { return "0123456789ABCDEF"[value & 0xF]; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whole text as an unsigned hexadecimal number (either case); nothing when empty, too long or not hex.
std::optional<int> parseHex(QByteArrayView text, int maxDigits) {
  if (text.isEmpty() || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    int d = 0;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + d;
  }
  return value;
}

// Demands exactly the given number of digits, so with two digits "05" is accepted and "5" is
// refused.
std::optional<int> parseDecimal(QByteArrayView text, int digits) {
  if (text.size() != digits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Six display characters. "$" and control bytes cannot travel inside a reply frame without breaking it, and the
// display has no glyph for bytes above 0x7E, so those become "?".
QByteArray displayName(QByteArrayView text) {
  // The length is capped before first() because asking a view for more characters than it holds is
  // a precondition violation.
  QByteArray name = text.first(std::min<qsizetype>(6, text.size())).toByteArray().leftJustified(6, ' ');
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == '$') c = '?';
  return name;
}

// The reading a receiver with these calibration points gives for a level.
int rawFromDbuv(double dbuv, int low, int high) {
  // Linear between 6 dBuV (low) and 40 dBuV (high): with low 40 and high 200, 23 dBuV gives 40 +
  // 17/34 * 160 = 120. The clamp keeps the result within two hex digits.
  return std::clamp(int(std::lround(low + (dbuv - 6.0) / 34.0 * (high - low))), 0, 255);
}

QString presetKey(SimModel model, const SimBand& band) {
  return QStringLiteral("%1/%2-%3").arg(int(model)).arg(band.startKHz).arg(band.endKHz);
}

constexpr int kPhaseA = 0x12;  // the level reply's antenna field when antenna A is in use
constexpr int kPhaseB = 0x00;

}  // namespace

// Subtracting from the maximum is its own inverse, so the constructor uses the same step to go
// from level to raw: level 2 is raw 3 on an inverted family.
int SimChannelState::squelchLevel() const {
  return family().invertedSquelch ? SimEngine::kSquelchMax - settings.squelchRaw : settings.squelchRaw;
}

SimEngine::SimEngine(const QList<SimChannelSetup>& rack) : SimEngine(rack, Options{}) {}

SimEngine::SimEngine(const QList<SimChannelSetup>& rack, Options options) : _options(options), _scene(options.seed) {
  for (const SimChannelSetup& setup : rack) {
    SimChannelState ch;
    ch.address = setup.address;
    ch.model = setup.model;
    // A band whose end is not above its start, such as an unset one, is replaced by the family's
    // default.
    ch.band = setup.band.endKHz > setup.band.startKHz ? setup.band : SimFamily::of(setup.model).defaultBand;
    // Gives -1, 0 or 1: addresses 1, 2 and 3 get 0, 1 and -1. All four readings move together, so
    // the slope of the scale stays the family's own.
    const int unitOffset = setup.address % 3 - 1;  // no two units are calibrated quite alike
    const SimCalibration& typical = ch.family().calibration;
    ch.calibration = {typical.lowA + unitOffset, typical.lowB + unitOffset, typical.highA + unitOffset,
                      typical.highB + unitOffset};
    ch.panelLocked = setup.panelLocked;
    ch.remoteControl = options.remoteControlAtStart;

    const QString key = presetKey(ch.model, ch.band);
    // Built once per family and band, then shared by the receivers that match. The reference taken
    // below is used only within this pass of the loop, as a later insert may move the tables.
    if (!_presets.contains(key)) _presets.insert(key, SimPresetTable(ch.family(), ch.band, options.evenPresets));
    const SimPresetTable& table = _presets[key];

    SimChannelSettings& s = ch.settings;
    s.name = displayName(setup.name.toLatin1());
    // Steps of 0 mean the preset does not exist. Group and channel are tested as a pair and fall
    // back to 1/1 together, so a valid group is never left with a channel it lacks.
    s.group = table.steps(setup.group, setup.channel) ? setup.group : 1;
    s.channel = table.steps(setup.group, setup.channel) ? setup.channel : 1;
    s.steps = table.steps(s.group, s.channel);
    // Integer division rounds down to the 25 kHz grid: 500010 kHz becomes 20000 steps, which is
    // 500000 kHz. Group and channel keep their preset numbers; only the flag tells that the tuning
    // is no longer theirs.
    if (setup.userFrequencyKHz > 0 && ch.band.contains(setup.userFrequencyKHz / 25)) {
      s.steps = setup.userFrequencyKHz / 25;
      s.userDefined = true;
    }
    s.mute = setup.mute;
    s.encryption = setup.encryption && ch.family().hasEncryption;
    const int squelch = std::clamp(setup.squelchLevel, 0, kSquelchMax);
    s.squelchRaw = ch.family().invertedSquelch ? kSquelchMax - squelch : squelch;
    // Without this copy, a power cycle before the first store command would bring back blank
    // defaults instead of the rack's setup.
    ch.stored = s;

    SimTransmitter tx;
    // Top of the band, which caps the unpaired offset of 37 steps (925 kHz) so the transmitter
    // stays inside the band.
    const int lastSteps = ch.band.startSteps() + ch.band.stepCount();
    // An unpaired transmitter still sits on some old frequency, off every preset.
    tx.frequencyKHz = (setup.transmitterPaired ? s.steps : std::min(s.steps + 37, lastSteps)) * 25;
    tx.levelDbuv = setup.transmitterDbuv;
    tx.batteryStart = setup.batteryStart;
    tx.phase = setup.address * 0.77;
    tx.offAtMs = setup.transmitterOffAtMs;
    tx.batteryLifeMs = setup.batteryDrainMs;
    tx.clipping = setup.clipping;
    _scene.setTransmitter(setup.address, tx);
    _channels[setup.address] = ch;
  }
}

// The pointer stays valid while the engine lives, since map entries do not move and none are
// erased, but what it points to changes as frames arrive.
const SimChannelState* SimEngine::channel(int address) const {
  auto it = _channels.find(address);
  return it == _channels.end() ? nullptr : &it->second;
}

QList<int> SimEngine::addresses() const {
  QList<int> list;
  for (const auto& [address, ch] : _channels) list.append(address);
  return list;
}

// The static empty table gives the returned reference something lasting to refer to when a state
// matches no table; its lookups all yield 0.
const SimPresetTable& SimEngine::presets(const SimChannelState& ch) const {
  static const SimPresetTable none;
  auto it = _presets.find(presetKey(ch.model, ch.band));
  return it == _presets.end() ? none : it.value();
}

void SimEngine::setSilent(int address, bool silent) {
  auto it = _channels.find(address);
  if (it != _channels.end()) it->second.silent = silent;
}

// Works through the switch-off time and leaves the on flag alone, because pairing clears and sets
// that flag itself.
void SimEngine::setTransmitterOn(int address, bool on, int64_t nowMs) {
  if (SimTransmitter* tx = _scene.transmitter(address)) tx->offAtMs = on ? -1 : nowMs;
}

void SimEngine::setTransmitterBattery(int address, double charge, int64_t nowMs) {
  SimTransmitter* tx = _scene.transmitter(address);
  if (!tx) return;
  const double life = double(tx->batteryLifeMs > 0 ? tx->batteryLifeMs : SimRfScene::kBatteryLifeMs);
  // Adds back the share of battery life already elapsed, so a linear drain counted from time zero
  // arrives at the wanted charge now. For charge 0.5, life 100000 ms and now 20000 ms, the start
  // is 0.7; it may exceed 1.
  tx->batteryStart = std::clamp(charge, 0.0, 1.0) + double(nowMs) / life;
  if (tx->batteryLifeMs <= 0) tx->batteryLifeMs = SimRfScene::kBatteryLifeMs;  // drains from here, stays flat
}

void SimEngine::setTransmitterClipping(int address, bool clipping) {
  if (SimTransmitter* tx = _scene.transmitter(address)) tx->clipping = clipping;
}

void SimEngine::powerCycle(int address) {
  auto it = _channels.find(address);
  if (it == _channels.end()) return;
  SimChannelState& ch = it->second;
  ch.settings = ch.stored;
  ch.remoteControl = false;
  // The transmitter comes back on its old frequency, since only a finished pairing moves it to
  // pairingKHz.
  if (ch.pairingUntilMs >= 0) {
    ch.pairingUntilMs = -1;
    if (SimTransmitter* tx = _scene.transmitter(address)) tx->on = true;
  }
}

// There is no timer: a pairing completes at the first frame, to whatever address, that arrives at
// or after its deadline. Started at 1000 ms with the default 4000, it is still running at 4999 and
// done at 5000.
void SimEngine::_finishPairings(int64_t nowMs) {
  for (auto& [address, ch] : _channels) {
    if (ch.pairingUntilMs < 0 || nowMs < ch.pairingUntilMs) continue;
    ch.pairingUntilMs = -1;
    if (SimTransmitter* tx = _scene.transmitter(address)) {
      tx->frequencyKHz = ch.pairingKHz;
      tx->on = true;
    }
    qCInfo(lcSim, "%02d: transmitter paired on %.3f MHz", address, ch.pairingKHz / 1000.0);
  }
}

std::optional<QByteArray> SimEngine::handleFrame(QByteArrayView frame, int64_t nowMs) {
  // Must come before the pairing check below, so a receiver whose time has just run out can answer
  // this very frame.
  _finishPairings(nowMs);
  // The length test comes first because it guards the indexing. The shortest valid frame is kind,
  // two address digits and a letter, such as "%07C", which leaves the data empty.
  if (frame.size() < 4 || (frame[0] != '%' && frame[0] != '#') || !isDigit(frame[1]) || !isDigit(frame[2]))
    return std::nullopt;
  const int address = (frame[1] - '0') * 10 + (frame[2] - '0');
  const char kind = frame[0];
  const char letter = frame[3];
  const QByteArrayView data = frame.sliced(4);
  if (address == 0) return _broadcast(kind, letter, data);

  auto it = _channels.find(address);
  if (it == _channels.end()) return std::nullopt;
  SimChannelState& ch = it->second;
  // Remote control is needed even to read, and no addressed command can grant it: it comes from
  // the broadcast or from the start option.
  if (ch.silent || !ch.remoteControl || ch.pairingUntilMs >= 0) return std::nullopt;

  const std::optional<QByteArray> payload = kind == '%' ? _read(ch, letter, nowMs) : _write(ch, letter, data, nowMs);
  if (!payload) {
    qCDebug(lcSim, "%02d: not answered: %s", address, frame.toByteArray().constData());
    return std::nullopt;
  }
  return '$' + twoDigits(address) + *payload + '\r';
}

std::optional<QByteArray> SimEngine::_broadcast(char kind, char letter, QByteArrayView data) {
  // Only remote control is obeyed by everybody at once; receivers that hear it all talk back, and on the bus the
  // first one's frame is what gets through.
  if (kind != '#' || letter != 'A' || (data != "1" && data != "0")) return std::nullopt;
  const bool on = data == "1";
  int first = 0;
  for (auto& [address, ch] : _channels) {
    // Receivers that are skipped keep their previous remote control state, so one that was pairing
    // needs another broadcast afterwards.
    if (ch.silent || ch.pairingUntilMs >= 0) continue;
    ch.remoteControl = on;
    // The map is walked in ascending order, so this keeps the lowest address that heard the
    // command; 0 means nobody did.
    if (!first) first = address;
  }
  qCInfo(lcSim, "remote control %s", on ? "on" : "off");
  if (!first) return std::nullopt;
  return '$' + twoDigits(first) + "A\r";
}

std::optional<QByteArray> SimEngine::_read(SimChannelState& ch, char letter, int64_t nowMs) {
  const SimFamily& family = ch.family();
  const SimCalibration& cal = ch.calibration;
  switch (letter) {
    // Model code, then low A, low B, high A and high B. A synq8 at address 1 has offset 0 and
    // sends "8D1282CC8CC".
    case 'A': return family.modelCode + hex(cal.lowA, 2) + hex(cal.lowB, 2) + hex(cal.highA, 2) + hex(cal.highB, 2);
    case 'B': return _firmwareReply(ch);
    case 'C': return ch.settings.name;
    case 'D': return _groupChannelReply(ch);
    case 'E': return hex(ch.settings.steps, 4);
    case 'F': return _squelchReply(ch);
    case 'G':
      if (!family.hasEqualiser) return std::nullopt;
      return hex(kEqMax, 2) + hex(ch.settings.eqLevel, 2);
    case 'H': return _maxGroupReply(ch);
    case 'I': return hex(ch.band.startSteps(), 4);
    case 'J': return hex(ch.band.stepCount(), 4);
    case 'N': return _levelReply(ch, nowMs);
    case 'O': {
      // The receiver pairs its transmitter to the frequency it is on and hears nothing else until done.
      ch.pairingUntilMs = nowMs + _options.pairingMs;
      // Fixed at the start and applied at the end; until then the transmitter keeps its old
      // frequency and is merely off.
      ch.pairingKHz = ch.settings.steps * 25;
      if (SimTransmitter* tx = _scene.transmitter(ch.address)) tx->on = false;
      qCInfo(lcSim, "%02d: pairing for %lld ms", ch.address, static_cast<long long>(_options.pairingMs));
      return std::nullopt;  // never answered: the console does not wait for it
    }
    default: return std::nullopt;
  }
}

// Each case checks its data before it assigns, so a refused command leaves the settings as they
// were. Changes last only until a power cycle unless command N copies them to the stored set.
std::optional<QByteArray> SimEngine::_write(SimChannelState& ch, char letter, QByteArrayView data, int64_t nowMs) {
  const SimFamily& family = ch.family();
  SimChannelSettings& s = ch.settings;
  const QByteArray ack(1, letter);
  switch (letter) {
    case 'B':
      if (data != "1" && data != "0") return std::nullopt;
      s.mute = data == "1";
      return ack;
    case 'C':
      if (data.isEmpty()) return std::nullopt;
      s.name = displayName(data);
      return ack;
    case 'D':
      if (!_writeGroupAndChannel(ch, data)) return std::nullopt;
      return hex(s.steps, 4);
    case 'E': {
      const std::optional<int> steps = parseHex(data, 5);
      // The empty result must be ruled out before it is dereferenced. Group and channel are not
      // touched, so they go on naming the last preset chosen.
      if (!steps || !ch.band.contains(*steps)) return std::nullopt;
      s.steps = *steps;
      s.userDefined = true;
      return _levelReply(ch, nowMs);  // tuned, and measured at once
    }
    case 'F': {
      const std::optional<int> raw = parseDecimal(data, 2);
      // The number is on the receiver's raw scale, not the operator's: "01" means level 4 on an
      // inverted family.
      if (!raw || *raw > kSquelchMax) return std::nullopt;
      s.squelchRaw = *raw;
      return ack;
    }
    case 'G': {
      const std::optional<int> level = parseDecimal(data, 2);
      if (!family.hasEqualiser || !level || *level > kEqMax) return std::nullopt;
      s.eqLevel = *level;
      return ack;
    }
    case 'N':
      ch.stored = s;
      qCInfo(lcSim, "%02d: settings stored", ch.address);
      return ack;
    case 'Q':
      if (!family.hasEncryption || (data != "1" && data != "0")) return std::nullopt;
      s.encryption = data == "1";
      return ack;
    case 'R': {
      const std::optional<int> antenna = parseDecimal(data, 1);
      if (!family.hasEncryption || !antenna || *antenna > 2) return std::nullopt;
      s.antenna = *antenna;
      return ack;
    }
    default: return std::nullopt;
  }
}

bool SimEngine::_writeGroupAndChannel(SimChannelState& ch, QByteArrayView data) {
  std::optional<int> group, channel;
  if (ch.family().shortGroupForm) {
    // Group in decimal, then the channel as one hex digit where 0 stands for 16.
    if (data.size() < 2 || data.size() > 3) return false;
    // "103" is group 10, channel 3, and "40" is group 4, channel 16. Comparing an empty optional
    // with 0 is false, so a bad channel digit stays empty and is refused below.
    group = parseDecimal(data.first(data.size() - 1), int(data.size() - 1));
    channel = parseHex(data.last(1), 1);
    if (channel == 0) channel = 16;
  } else {
    if (data.size() != 4) return false;
    group = parseHex(data.first(2), 2);
    channel = parseHex(data.last(2), 2);
  }
  if (!group || !channel) return false;
  // Looked up before anything is assigned, so a preset that does not exist cannot leave group,
  // channel and frequency out of step.
  const int steps = presets(ch).steps(*group, *channel);
  if (!steps) return false;
  ch.settings.group = *group;
  ch.settings.channel = *channel;
  ch.settings.steps = steps;
  ch.settings.userDefined = false;
  return true;
}

QByteArray SimEngine::_firmwareReply(const SimChannelState& ch) const {
  // Bit 6 is always set: it keeps the flag byte printable and never "$" or CR, which would break the frame.
  int flags = 0x40;
  if (ch.settings.userDefined) flags |= 0x01;
  if (ch.settings.mute) flags |= 0x02;
  if (ch.family().hasEncryption) {
    if (ch.panelLocked) flags |= 0x08;
    if (!ch.settings.encryption) flags |= 0x20;  // the encryption bit is set while encryption is off
  } else {
    flags |= 0x20;
  }
  // A synq8 that is muted with encryption on, the panel unlocked and a preset tuned has flags
  // 0x42, so it sends "213B".
  return ch.family().firmware + char(flags);
}

QByteArray SimEngine::_squelchReply(const SimChannelState& ch) const {
  // Levels 0 to 5 spread over 6 to 40 dBuV in steps of 6.8. On a synq8 with low 40 and high 200,
  // level 3 is 26.4 dBuV, raw 136, and the reply is "050388".
  const int thresholdRaw = rawFromDbuv(ch.squelchLevel() * 6.8 + 6.0, ch.calibration.lowA, ch.calibration.highA);
  return hex(kSquelchMax, 2) + hex(ch.settings.squelchRaw, 2) + hex(thresholdRaw, 2);
}

QByteArray SimEngine::_groupChannelReply(const SimChannelState& ch) const {
  const SimChannelSettings& s = ch.settings;
  // The short form is not read back the way it is written: group 10, channel 12 is set with "10C"
  // but reported as "A<".
  if (!ch.family().shortGroupForm) return hex(s.group, 2) + hex(s.channel, 2);
  // Short form: the group as one hex digit, the channel as "0" + channel with "@" for 16.
  return QByteArray(1, hexDigit(s.group)) + char(s.channel == 16 ? '@' : '0' + s.channel);
}

QByteArray SimEngine::_maxGroupReply(const SimChannelState& ch) const {
  const SimPresetTable& table = presets(ch);
  // The long form gives the channel count of the current group only, so another group's count
  // needs that group selected first. The short form lists every group: synq5 sends "A0DA0DA0DA0",
  // for 10 groups of 16, 13, 10 and so on.
  if (!ch.family().shortGroupForm) return hex(table.groupCount(), 2) + hex(table.channelCount(ch.settings.group), 2);
  QByteArray reply(1, hexDigit(table.groupCount()));
  for (int g = 1; g <= table.groupCount(); ++g) reply += hexDigit(table.channelCount(g) % 16);  // 16 is "0"
  return reply;
}

QByteArray SimEngine::_levelReply(const SimChannelState& ch, int64_t nowMs) const {
  const SimFamily& family = ch.family();
  const SimCalibration& cal = ch.calibration;
  const int kHz = ch.settings.steps * 25;
  const double levelA = _scene.levelDbuv(kHz, 0, nowMs);
  const double levelB = _scene.levelDbuv(kHz, 1, nowMs);

  // The antenna the receiver listens on: the chosen one, or in diversity the stronger.
  const int antenna =
      ch.settings.antenna == 2 || !family.hasEncryption ? (levelA >= levelB ? 0 : 1) : ch.settings.antenna;
  // A tie in diversity goes to antenna A. This level also decides the squelch, even for families
  // that report both antennas.
  const double heard = antenna == 0 ? levelA : levelB;
  const SimTransmitter* tx = _scene.transmitterOn(kHz, nowMs);
  // The same threshold as in the squelch reply, but compared in dBuV before rounding. Testing tx
  // here also guards the dereferences below, which happen only with a carrier; mute silences the
  // audio but not the battery reading.
  const bool carrier = tx && heard >= ch.squelchLevel() * 6.8 + 6.0;  // squelch open
  const double audio = carrier && !ch.settings.mute ? _scene.audio(*tx, nowMs) : 0.0;
  const double battery = carrier ? _scene.battery(*tx, nowMs) : 0.0;

  if (family.reportsBothAntennas) {
    // Raw audio below 99 reads as silence; a fuller battery gives a lower reading; no carrier, no battery.
    const int af = audio > 0 ? 99 + int(std::lround(audio * 76)) : 90;
    // A full battery reads 12 and an empty one 40, so 0x40 (64) lies outside the scale and cannot
    // be mistaken for a charge.
    const int bat = carrier ? int(std::lround(40 - battery * 28)) : 0x40;
    return hex(af, 2) + hex(rawFromDbuv(levelA, cal.lowA, cal.highA), 2) +
           hex(rawFromDbuv(levelB, cal.lowB, cal.highB), 2) + hex(bat, 2);
  }
  // At least 1 while there is audio, as a faint 0.05 would otherwise round to 0 and look like
  // silence.
  const int af = audio > 0 ? std::max(1, int(std::lround(audio * 6))) : 0;
  // Runs from 5 when full down to 0, and 0 is also what is sent without a carrier.
  const int bat = carrier ? int(std::lround(battery * 5)) : 0;
  // One RF reading on antenna A's calibration, whichever antenna is in use.
  return hex(af, 2) + hex(rawFromDbuv(heard, cal.lowA, cal.highA), 2) + hex(antenna == 0 ? kPhaseA : kPhaseB, 2) +
         hex(bat, 2);
}
