#pragma once

// The alert rules of the console: level readings in, raised / cleared / acknowledged events out. Plain and
// single-threaded; time is passed in (ms since the epoch), so a table of readings gives the same events every run.
//
//   AlertRules rules(AlertSettings{});
//   for (const AlertEvent& e : rules.feedReading(5, "VOX 1", reading, nowMs)) ...   // a successful level reading
//   rules.feedFailure(5, "VOX 1", nowMs);                                            // a level reading that failed
//   rules.tick(nowMs);   // at nextDeadlineMs(): "Receiver not answering" needs no further reading to be raised
//   rules.lineLost(nowMs, "/dev/ttyUSB0");  rules.lineBack(nowMs);
//   rules.acknowledgeAll(nowMs);
//
// Hysteresis keeps one noisy reading from raising or clearing anything: battery and audio need several readings in
// a row, RF a time below (or back above) the squelch threshold, a silent receiver a time of failed readings.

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
  QList<int> silencedAddresses;  // channels set to "no alerts" (spares)

  bool isOn(AlertKind kind) const { return !disabledKinds.contains(kind); }
  bool isSilenced(int address) const { return silencedAddresses.contains(address); }
  bool operator==(const AlertSettings&) const = default;

  // From the settings store's values; a value of the wrong kind or out of range keeps the default.
  static AlertSettings fromStore(const std::map<QString, qint64>& ints, const QStringList& disabledKinds,
                                 const QStringList& silencedAddresses);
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
  int address = 0;    // 0: the line itself
  QString channelName;
  AlertKind kind = AlertKind::lowBattery;
  AlertEventType type = AlertEventType::raised;
  QString text;        // "Low battery 1/5"
  qint64 sinceMs = 0;  // when the alert was raised (the same as timeMs for a raise)
  bool operator==(const AlertEvent&) const = default;
};

struct ActiveAlert {
  int address = 0;
  QString channelName;
  AlertKind kind = AlertKind::lowBattery;
  QString text;
  qint64 sinceMs = 0;
  bool acknowledged = false;
};

// In words, for the alert bar and the command line: "05 VOX 1 — Low battery 1/5 since 21:14:03" (local time).
QString alertSummary(const ActiveAlert& alert);

class AlertRules {
 public:
  explicit AlertRules(AlertSettings settings = {});

  std::vector<AlertEvent> feedReading(int address, const QString& name, const AlertReading& reading, qint64 nowMs);
  std::vector<AlertEvent> feedFailure(int address, const QString& name, qint64 nowMs);
  // Raises what is due by time alone (a receiver that stays silent between its sparse offline readings).
  std::vector<AlertEvent> tick(qint64 nowMs);
  // The earliest time tick() could raise something; none while nothing waits.
  std::optional<qint64> nextDeadlineMs() const;

  std::vector<AlertEvent> lineLost(qint64 nowMs, const QString& portName);
  std::vector<AlertEvent> lineBack(qint64 nowMs);
  // The channel's readings stop for a reason of the console's own (its holder went, polling stopped): what was
  // pending for it is forgotten, raised alerts stay until readings clear them.
  void forgetPending(int address);

  std::vector<AlertEvent> acknowledgeAll(qint64 nowMs);
  // Turning a kind off or silencing a channel clears its active alerts.
  std::vector<AlertEvent> setSettings(const AlertSettings& settings, qint64 nowMs);
  const AlertSettings& settings() const { return _settings; }

  // Oldest first.
  const QList<ActiveAlert>& active() const { return _active; }
  const ActiveAlert* find(int address, AlertKind kind) const;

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

  void _raise(std::vector<AlertEvent>& out, int address, const QString& name, AlertKind kind, const QString& text,
              qint64 nowMs);
  void _clear(std::vector<AlertEvent>& out, int address, AlertKind kind, qint64 nowMs);
  bool _isActive(int address, AlertKind kind) const { return find(address, kind) != nullptr; }
  bool _wants(int address, AlertKind kind) const;
  void _checkNotAnswering(std::vector<AlertEvent>& out, int address, Channel& ch, qint64 nowMs);

  AlertSettings _settings;
  std::map<int, Channel> _channels;
  QList<ActiveAlert> _active;
};
