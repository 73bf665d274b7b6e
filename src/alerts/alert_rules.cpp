/*
 * Keeps a small set of counters and start times per channel and compares them with the settings to
 * decide when an alert starts or ends. The feed methods, tick and the line methods update that
 * state and collect events in a local list, which they return to the caller. _raise and _clear are
 * the places where alerts enter and leave the active list, and they keep it to one alert per
 * channel and kind. A lost line is stored under address 0 of its line, so it shares the list with
 * channel alerts. Times passed in must come from one clock, since durations are plain differences.
 */
#include "alerts/alert_rules.h"

#include <QDateTime>

#include <algorithm>

QString alertKindTitle(AlertKind kind) {
  switch (kind) {
    case AlertKind::lowBattery: return QStringLiteral("Low battery");
    case AlertKind::rfLost: return QStringLiteral("RF lost");
    case AlertKind::audioClipping: return QStringLiteral("Audio clipping");
    case AlertKind::receiverNotAnswering: return QStringLiteral("Receiver not answering");
    case AlertKind::lineLost: return QStringLiteral("Line lost");
  }
  return {};
}

// These strings are what the settings store holds for switched-off kinds. If one is changed, a
// stored old key is no longer recognised and that kind comes back on.
QString alertKindKey(AlertKind kind) {
  switch (kind) {
    case AlertKind::lowBattery: return QStringLiteral("lowBattery");
    case AlertKind::rfLost: return QStringLiteral("rfLost");
    case AlertKind::audioClipping: return QStringLiteral("audioClipping");
    case AlertKind::receiverNotAnswering: return QStringLiteral("receiverNotAnswering");
    case AlertKind::lineLost: return QStringLiteral("lineLost");
  }
  return {};
}

// Searches through alertKindKey, so both directions share one table. A new kind must also be in
// kAllAlertKinds or its key will not be found here.
std::optional<AlertKind> alertKindFromKey(const QString& key) {
  for (AlertKind kind : kAllAlertKinds)
    if (alertKindKey(kind) == key) return kind;
  return std::nullopt;
}

QString alertEventTypeKey(AlertEventType type) {
  switch (type) {
    case AlertEventType::raised: return QStringLiteral("raised");
    case AlertEventType::cleared: return QStringLiteral("cleared");
    case AlertEventType::acknowledged: return QStringLiteral("acknowledged");
  }
  return {};
}

// Only the order of the numbers matters; markFor compares them and nothing stores them.
int alertKindRank(AlertKind kind) {
  switch (kind) {
    case AlertKind::lineLost: return 5;
    case AlertKind::receiverNotAnswering: return 4;
    case AlertKind::rfLost: return 3;
    case AlertKind::lowBattery: return 2;
    case AlertKind::audioClipping: return 1;
  }
  return 0;
}

// For a lost line the name field holds the port, shown in brackets; without withLine the alert's
// own text stands in for the named line.
QString alertSummary(const ActiveAlert& a, bool withLine) {
  const QString since = QDateTime::fromMSecsSinceEpoch(a.sinceMs).toString(QStringLiteral("HH:mm:ss"));
  if (a.channel.isNone()) {
    const QString port = a.channelName.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(a.channelName);
    const QString what = withLine && a.kind == AlertKind::lineLost
                             ? QStringLiteral("Line %1 lost").arg(ChannelId::lineLabel(a.channel.line))
                             : a.text;
    return QStringLiteral("%1%2 since %3").arg(what, port, since);
  }
  QString who = a.channel.text(withLine);
  if (!a.channelName.trimmed().isEmpty()) who += u' ' + a.channelName.trimmed();
  // The three texts are filled in by one arg call, so a channel name that itself contains
  // something like %2 is not taken for a placeholder.
  return QStringLiteral("%1 \u2014 %2 since %3").arg(who, a.text, since);
}

QStringList AlertSettings::silencedKeys() const {
  QStringList keys;
  for (const ChannelId& channel : silencedChannels) keys << channel.key();
  return keys;
}

AlertSettings AlertSettings::fromStore(const std::map<QString, qint64>& ints, const QStringList& disabledKinds,
                                       const QStringList& silencedKeys) {
  AlertSettings s;
  // A missing or out-of-range value leaves the default: a stored battery level of 7 is outside 1
  // to 4, so the threshold stays 1. The range is checked on 64 bits before narrowing to int, so a
  // huge value cannot wrap into range.
  auto take = [&ints](const char* key, int* field, qint64 low, qint64 high) {
    const auto it = ints.find(QString::fromLatin1(key));
    if (it != ints.end() && it->second >= low && it->second <= high) *field = int(it->second);
  };
  take("AlertBatteryLevel", &s.batteryThreshold, 1, 4);
  take("AlertReadingsInRow", &s.readingsInRow, 1, 50);
  take("AlertRfLostMs", &s.rfLostMs, 0, 60000);
  take("AlertRfBackMs", &s.rfBackMs, 0, 60000);
  take("AlertClippingStep", &s.clippingStep, 1, 6);
  take("AlertNotAnsweringMs", &s.notAnsweringMs, 0, 600000);
  // Unknown keys are skipped and repeated ones entered once.
  for (const QString& key : disabledKinds)
    if (const auto kind = alertKindFromKey(key); kind && !s.disabledKinds.contains(*kind)) s.disabledKinds << *kind;
  for (const QString& key : silencedKeys)
    if (const auto channel = ChannelId::fromKey(key); channel && !s.silencedChannels.contains(*channel))
      s.silencedChannels << *channel;
  return s;
}

AlertRules::AlertRules(AlertSettings settings) : _settings(std::move(settings)) {}

// The pointer leads into _active and is good only until an alert is added or removed.
const ActiveAlert* AlertRules::find(ChannelId channel, AlertKind kind) const {
  for (const ActiveAlert& a : _active)
    if (a.channel == channel && a.kind == kind) return &a;
  return nullptr;
}

// Kind and flashing are worked out separately. With an acknowledged lost line and a new low
// battery on one of its channels, the mark shows the lost line, which ranks higher, and still
// flashes because of the battery.
std::optional<AlertMark> AlertRules::markFor(ChannelId channel) const {
  std::optional<AlertMark> mark;
  for (const ActiveAlert& a : _active) {
    // A lost line marks every channel behind it, and only those.
    const bool concerns = a.channel == channel || (a.channel.isNone() && a.channel.line == channel.line);
    if (!concerns) continue;
    if (!mark) {
      mark = AlertMark{a.kind, !a.acknowledged};
      continue;
    }
    if (alertKindRank(a.kind) > alertKindRank(mark->kind)) mark->kind = a.kind;
    mark->flashing = mark->flashing || !a.acknowledged;
  }
  return mark;
}

// Silencing applies to channels only; an alert for a whole line can be turned off by its kind
// alone.
bool AlertRules::_wants(ChannelId channel, AlertKind kind) const {
  return _settings.isOn(kind) && !(!channel.isNone() && _settings.isSilenced(channel));
}

// Does nothing when the alert is already active or not wanted, so callers may call it again on
// each reading past a threshold. The first text and start time therefore stay: a battery alert
// raised at 2/5 keeps saying so when the level falls to 1.
void AlertRules::_raise(std::vector<AlertEvent>& out, ChannelId channel, const QString& name, AlertKind kind,
                        const QString& text, qint64 nowMs) {
  if (_isActive(channel, kind) || !_wants(channel, kind)) return;
  _active.append(ActiveAlert{channel, name, kind, text, nowMs, false});
  out.push_back(AlertEvent{nowMs, channel, name, kind, AlertEventType::raised, text, nowMs});
}

void AlertRules::_clear(std::vector<AlertEvent>& out, ChannelId channel, AlertKind kind, qint64 nowMs) {
  for (qsizetype i = 0; i < _active.size(); ++i) {
    const ActiveAlert& a = _active.at(i);
    if (a.channel != channel || a.kind != kind) continue;
    // The event is built before removeAt, because a refers to the entry being removed. Stopping
    // after one match is enough, as _raise admits no second.
    out.push_back(AlertEvent{nowMs, channel, a.channelName, kind, AlertEventType::cleared, a.text, a.sinceMs});
    _active.removeAt(i);
    return;
  }
}

// Judges answering, RF, battery and audio in turn, each with its own counters, so one reading can
// yield several events.
std::vector<AlertEvent> AlertRules::feedReading(ChannelId channel, const QString& name, const AlertReading& r,
                                                qint64 nowMs) {
  std::vector<AlertEvent> out;
  Channel& ch = _channels[channel];
  ch.name = name;

  // The receiver answers again.
  ch.failingSinceMs.reset();
  ch.failedRun = 0;
  if (_isActive(channel, AlertKind::receiverNotAnswering)) {
    // With answeringReadings at 2, the first good reading leaves the alert standing and the second
    // clears it; a failure in between starts the count again in feedFailure.
    if (++ch.answeredRun >= _settings.answeringReadings) {
      _clear(out, channel, AlertKind::receiverNotAnswering, nowMs);
      ch.answeredRun = 0;
    }
  } else {
    ch.answeredRun = 0;
  }

  // RF against the squelch threshold: only a channel that was receiving can lose it.
  const bool carrier = r.dBuV >= r.squelchDbuv;
  if (carrier) {
    ch.belowSinceMs.reset();
    if (_isActive(channel, AlertKind::rfLost)) {
      if (!ch.aboveSinceMs) ch.aboveSinceMs = nowMs;
      // With rfBackMs at 1000 and the carrier back at 5000, the first reading at 6000 or later
      // clears the alert. One reading below the threshold in between restarts the wait.
      if (nowMs - *ch.aboveSinceMs >= _settings.rfBackMs) {
        _clear(out, channel, AlertKind::rfLost, nowMs);
        ch.aboveSinceMs.reset();
        ch.receiving = true;
      }
    } else {
      ch.receiving = true;
    }
  } else {
    ch.aboveSinceMs.reset();
    // A channel whose transmitter has not been heard yet is not receiving, so an unused channel
    // raises nothing. With rfLostMs at 300 and the first low reading at 1000, one at 1200 still
    // waits and one at 1300 raises.
    if (ch.receiving && !_isActive(channel, AlertKind::rfLost)) {
      if (!ch.belowSinceMs) ch.belowSinceMs = nowMs;
      if (nowMs - *ch.belowSinceMs >= _settings.rfLostMs) {
        _raise(out, channel, name, AlertKind::rfLost, alertKindTitle(AlertKind::rfLost), nowMs);
        ch.belowSinceMs.reset();
        // Disarms the RF check until a carrier is seen again; otherwise a channel left without one
        // would keep starting new waits.
        ch.receiving = false;
      }
    }
  }

  // Without its transmitter's carrier the receiver reports no battery (0): such readings neither count nor break
  // a run. A carrier above the squelch that is not our transmitter's (a neighbour's) reads 0 as well, so 0 is no
  // reading at all; a dying battery is caught on its way down, at 1.
  if (carrier && r.batteryLevel > 0) {
    // Each side resets the other's run. With a threshold of 1 and three readings in a row, levels
    // 1, 1, 2, 1 give low runs of 1, 2, 0, 1 and raise nothing.
    if (r.batteryLevel <= _settings.batteryThreshold) {
      ch.goodBatteryRun = 0;
      ++ch.lowBatteryRun;
      ch.lastBattery = r.batteryLevel;
      if (ch.lowBatteryRun >= _settings.readingsInRow)
        _raise(out, channel, name, AlertKind::lowBattery,
               QStringLiteral("%1 %2/5").arg(alertKindTitle(AlertKind::lowBattery)).arg(r.batteryLevel), nowMs);
    } else {
      ch.lowBatteryRun = 0;
      ++ch.goodBatteryRun;
      if (ch.goodBatteryRun >= _settings.readingsInRow) _clear(out, channel, AlertKind::lowBattery, nowMs);
    }
  }

  // Does not depend on the carrier. A level at the step counts as clipping, and as many clean
  // readings are needed to clear the alert as clipping ones to raise it.
  if (r.afLevel >= _settings.clippingStep) {
    ch.cleanRun = 0;
    if (++ch.clipRun >= _settings.readingsInRow)
      _raise(out, channel, name, AlertKind::audioClipping, alertKindTitle(AlertKind::audioClipping), nowMs);
  } else {
    ch.clipRun = 0;
    if (++ch.cleanRun >= _settings.readingsInRow) _clear(out, channel, AlertKind::audioClipping, nowMs);
  }
  return out;
}

void AlertRules::_checkNotAnswering(std::vector<AlertEvent>& out, ChannelId channel, Channel& ch, qint64 nowMs) {
  // Two failed readings at least: one lost reply is noise, whatever the time between readings.
  if (!ch.failingSinceMs || ch.failedRun < 2) return;
  // Measured from the first failure of the run. With failures at 1000 and 1500 and notAnsweringMs
  // at 2000, the alert is due at 3000, and a check at exactly that time raises it.
  if (nowMs - *ch.failingSinceMs < _settings.notAnsweringMs) return;
  _raise(out, channel, ch.name, AlertKind::receiverNotAnswering, alertKindTitle(AlertKind::receiverNotAnswering),
         nowMs);
}

// Extends the failing run and may raise at once if enough time has passed. The RF start times are
// dropped so that silence does not count as time below or above the threshold, while the battery
// and audio counts are kept and go on with the next good reading.
std::vector<AlertEvent> AlertRules::feedFailure(ChannelId channel, const QString& name, qint64 nowMs) {
  std::vector<AlertEvent> out;
  Channel& ch = _channels[channel];
  // An empty name keeps the last known one, so an alert raised later still names the channel.
  if (!name.isEmpty()) ch.name = name;
  ch.answeredRun = 0;
  if (!ch.failingSinceMs) ch.failingSinceMs = nowMs;
  ++ch.failedRun;
  // A silent receiver tells nothing of its RF, battery or audio: their runs wait.
  ch.belowSinceMs.reset();
  ch.aboveSinceMs.reset();
  _checkNotAnswering(out, channel, ch, nowMs);
  return out;
}

// Only silence can come due here. RF, battery and audio alerts need a reading to change, however
// late the tick comes.
std::vector<AlertEvent> AlertRules::tick(qint64 nowMs) {
  std::vector<AlertEvent> out;
  for (auto& [channel, ch] : _channels) _checkNotAnswering(out, channel, ch, nowMs);
  return out;
}

// Must leave out what _checkNotAnswering would not raise. If a channel already alerted or silenced
// were included, its past due time would be returned again and again, and a caller that arms a
// timer from it would fire without pause.
std::optional<qint64> AlertRules::nextDeadlineMs() const {
  std::optional<qint64> next;
  for (const auto& [channel, ch] : _channels) {
    if (!ch.failingSinceMs || ch.failedRun < 2 || _isActive(channel, AlertKind::receiverNotAnswering)) continue;
    if (!_wants(channel, AlertKind::receiverNotAnswering)) continue;
    const qint64 due = *ch.failingSinceMs + _settings.notAnsweringMs;
    if (!next || due < *next) next = due;
  }
  return next;
}

// Looks up with find, since indexing the map would create an entry for a channel that was only
// asked about.
bool AlertRules::isFailing(ChannelId channel) const {
  const auto found = _channels.find(channel);
  return found != _channels.end() && found->second.failingSinceMs.has_value();
}

// After this the channels start their failing runs afresh, so a later silence is timed from its
// own first failure. Repeated errors on one line give one alert, as _raise ignores an active one.
std::vector<AlertEvent> AlertRules::lineLost(qint64 nowMs, int line, const QString& portName) {
  std::vector<AlertEvent> out;
  // The line covers every channel behind it: none of them is said to be silent on its own account. Channels of
  // the other lines go on as they were.
  for (auto& [channel, ch] : _channels) {
    if (channel.line != line) continue;
    ch.failingSinceMs.reset();
    ch.failedRun = 0;
  }
  const QString title = alertKindTitle(AlertKind::lineLost);
  _raise(out, ChannelId(line, 0), portName, AlertKind::lineLost, title, nowMs);
  return out;
}

// Returns an empty list when the line was not lost, so it can be called after every good reading.
std::vector<AlertEvent> AlertRules::lineBack(qint64 nowMs, int line) {
  std::vector<AlertEvent> out;
  _clear(out, ChannelId(line, 0), AlertKind::lineLost, nowMs);
  return out;
}

// Drops only what is measured in time or as a failing run; the battery and audio counts and the
// receiving state stay. An unknown channel is not created.
void AlertRules::forgetPending(ChannelId channel) {
  const auto it = _channels.find(channel);
  if (it == _channels.end()) return;
  Channel& ch = it->second;
  ch.failingSinceMs.reset();
  ch.failedRun = 0;
  ch.belowSinceMs.reset();
  ch.aboveSinceMs.reset();
}

// Acknowledged alerts stay active and keep their start time; they only stop making marks flash. A
// second call returns nothing unless something new was raised, and an alert that clears and comes
// back is new again.
std::vector<AlertEvent> AlertRules::acknowledgeAll(qint64 nowMs) {
  std::vector<AlertEvent> out;
  for (ActiveAlert& a : _active) {
    if (a.acknowledged) continue;
    a.acknowledged = true;
    out.push_back(AlertEvent{nowMs, a.channel, a.channelName, a.kind, AlertEventType::acknowledged, a.text, a.sinceMs});
  }
  return out;
}

// The new settings must be in place before _wants is asked, and the loop walks a copy because
// _clear removes from _active. Changed thresholds are not applied to active alerts here: after the
// battery threshold goes from 2 to 1, an alert at level 2 stays until enough readings above 1
// clear it.
std::vector<AlertEvent> AlertRules::setSettings(const AlertSettings& settings, qint64 nowMs) {
  std::vector<AlertEvent> out;
  _settings = settings;
  const QList<ActiveAlert> before = _active;
  for (const ActiveAlert& a : before)
    if (!_wants(a.channel, a.kind)) _clear(out, a.channel, a.kind, nowMs);
  return out;
}
