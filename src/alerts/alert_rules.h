#pragma once

// The alert rules of the console: level readings in, raised / cleared / acknowledged events out. Plain and
// single-threaded; time is passed in (ms since the epoch), so a table of readings gives the same events every run.
//
//   AlertRules rules(AlertSettings{});
//   const ChannelId b5(1, 5);
//   for (const AlertEvent& e : rules.feedReading(b5, "VOX 1", reading, nowMs)) ...  // a successful level reading
//   rules.feedFailure(b5, "VOX 1", nowMs);                                           // a level reading that failed
//   rules.tick(nowMs);   // at nextDeadlineMs(): "Receiver not answering" needs no further reading to be raised
//   rules.lineLost(nowMs, 1, "/dev/ttyUSB1");  rules.lineBack(nowMs, 1);            // line B only
//   rules.acknowledgeAll(nowMs);
//
// Hysteresis keeps one noisy reading from raising or clearing anything: battery and audio need several readings in
// a row, RF a time below (or back above) the squelch threshold, a silent receiver a time of failed readings.

#include "utils/channel_id.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

enum class AlertKind { lowBattery, rfLost, audioClipping, receiverNotAnswering, lineLost };
enum class AlertEventType { raised, cleared, acknowledged };

inline constexpr AlertKind kAllAlertKinds[] = {AlertKind::lowBattery, AlertKind::rfLost, AlertKind::audioClipping,
                                               AlertKind::receiverNotAnswering, AlertKind::lineLost};

// "Low battery", "RF lost", ...
QString alertKindTitle(AlertKind kind);
// Stable key for files and JSON: "lowBattery", "rfLost", ...
QString alertKindKey(AlertKind kind);
std::optional<AlertKind> alertKindFromKey(const QString& key);
// "raised", "cleared", "acknowledged"
QString alertEventTypeKey(AlertEventType type);
// The more urgent kind wins where one mark shows several alerts: a lost line over a silent receiver over lost RF
// over a low battery over clipping.
int alertKindRank(AlertKind kind);

struct AlertSettings {
  int batteryThreshold = 1;     // "Low battery" at or below this many of 5 blocks
  int readingsInRow = 3;        // battery and clipping: readings in a row that raise (and clear)
  int rfLostMs = 300;           // below the squelch threshold this long raises "RF lost"
  int rfBackMs = 1000;          // back above it this long clears it
  int clippingStep = 6;         // the audio meter's top step
  int notAnsweringMs = 2000;    // failed readings this long raise "Receiver not answering"
  int answeringReadings = 2;    // successful readings in a row that clear it
  QList<AlertKind> disabledKinds;
  QList<ChannelId> silencedChannels;  // channels set to "no alerts" (spares)

  bool isOn(AlertKind kind) const { return !disabledKinds.contains(kind); }
  bool isSilenced(ChannelId channel) const { return silencedChannels.contains(channel); }
  bool operator==(const AlertSettings&) const = default;

  // The silenced channels as the settings store keeps them: "05" on line A, "B05" elsewhere.
  QStringList silencedKeys() const;
  // From the settings store's values; a value of the wrong kind or out of range keeps the default. Silenced
  // channels are keys as silencedKeys() writes them (a bare "05", as builds before lines wrote it, is line A).
  static AlertSettings fromStore(const std::map<QString, qint64>& ints, const QStringList& disabledKinds,
                                 const QStringList& silencedKeys);
};

// One successful level reading as the channel's state holder has it.
struct AlertReading {
  int batteryLevel = 0;  // 1..5 blocks; 0: the receiver has no battery reading
  int afLevel = 0;       // 0..6 steps
  double dBuV = 0;       // the stronger antenna
  double squelchDbuv = 6.0;  // the channel's squelch threshold
};

struct AlertEvent {
  qint64 timeMs = 0;  // ms since the epoch
  ChannelId channel;  // address 0: the line itself
  QString channelName;
  AlertKind kind = AlertKind::lowBattery;
  AlertEventType type = AlertEventType::raised;
  QString text;        // "Low battery 1/5"
  qint64 sinceMs = 0;  // when the alert was raised (the same as timeMs for a raise)
  bool operator==(const AlertEvent&) const = default;
};

struct ActiveAlert {
  ChannelId channel;  // address 0: the line itself
  QString channelName;
  AlertKind kind = AlertKind::lowBattery;
  QString text;
  qint64 sinceMs = 0;
  bool acknowledged = false;
};

// What a channel's mark shows: the most urgent active alert's kind, flashing while any of its alerts is new.
struct AlertMark {
  AlertKind kind = AlertKind::lowBattery;
  bool flashing = false;
  bool operator==(const AlertMark&) const = default;
};

// In words, for the alert bar and the command line: "05 VOX 1 — Low battery 1/5 since 21:14:03" (local time).
// `withLine` names the line as well ("B:05 VOX 1 — …", "Line B lost (/dev/ttyUSB1) since …"): wanted while more
// than one line is open.
QString alertSummary(const ActiveAlert& alert, bool withLine = false);

class AlertRules {
 public:
  explicit AlertRules(AlertSettings settings = {});

  std::vector<AlertEvent> feedReading(ChannelId channel, const QString& name, const AlertReading& reading,
                                      qint64 nowMs);
  std::vector<AlertEvent> feedFailure(ChannelId channel, const QString& name, qint64 nowMs);
  // Raises what is due by time alone (a receiver that stays silent between its sparse offline readings).
  std::vector<AlertEvent> tick(qint64 nowMs);
  // The earliest time tick() could raise something; none while nothing waits.
  std::optional<qint64> nextDeadlineMs() const;
  // Whether the channel's readings are failing (a deadline may wait on it).
  bool isFailing(ChannelId channel) const;

  // A line's port failed (`line`: its index, 0 is "A"): one alert for the line; the other lines are not concerned.
  std::vector<AlertEvent> lineLost(qint64 nowMs, int line, const QString& portName);
  std::vector<AlertEvent> lineBack(qint64 nowMs, int line);
  // The channel's readings stop for a reason of the console's own (its holder went, polling stopped): what was
  // pending for it is forgotten, raised alerts stay until readings clear them.
  void forgetPending(ChannelId channel);

  std::vector<AlertEvent> acknowledgeAll(qint64 nowMs);
  // Turning a kind off or silencing a channel clears its active alerts.
  std::vector<AlertEvent> setSettings(const AlertSettings& settings, qint64 nowMs);
  const AlertSettings& settings() const { return _settings; }

  // Oldest first.
  const QList<ActiveAlert>& active() const { return _active; }
  const ActiveAlert* find(ChannelId channel, AlertKind kind) const;
  // The channel's own alerts and a lost line it is on; none when nothing concerns it.
  std::optional<AlertMark> markFor(ChannelId channel) const;

 private:
  struct Channel {
    QString name;
    int lowBatteryRun = 0;     // readings in a row at or below the threshold (with a carrier)
    int goodBatteryRun = 0;    // ... above it
    int lastBattery = 0;
    int clipRun = 0;
    int cleanRun = 0;
    bool receiving = false;    // RF was at or above the squelch threshold since the last "RF lost"
    std::optional<qint64> belowSinceMs;
    std::optional<qint64> aboveSinceMs;
    std::optional<qint64> failingSinceMs;  // first failed reading of the current run
    int failedRun = 0;
    int answeredRun = 0;
  };

  void _raise(std::vector<AlertEvent>& out, ChannelId channel, const QString& name, AlertKind kind, const QString& text,
              qint64 nowMs);
  void _clear(std::vector<AlertEvent>& out, ChannelId channel, AlertKind kind, qint64 nowMs);
  bool _isActive(ChannelId channel, AlertKind kind) const { return find(channel, kind) != nullptr; }
  bool _wants(ChannelId channel, AlertKind kind) const;
  void _checkNotAnswering(std::vector<AlertEvent>& out, ChannelId channel, Channel& ch, qint64 nowMs);

  AlertSettings _settings;
  std::map<ChannelId, Channel> _channels;
  QList<ActiveAlert> _active;
};
