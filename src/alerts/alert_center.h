#pragma once

// The program's one set of alert rules, fed by the level readings the screens' polling already makes (no extra
// traffic) and by the link's errors. Screens show what it holds; the show log records what it emits.
//
//   AlertCenter& alerts = AlertCenter::instance();          // made at first use, lives as long as the AppSession
//   connect(&alerts, &AlertCenter::alertEvent, log, [](const AlertEvent& e) { ... });   // raised, cleared, acked
//   connect(&alerts, &AlertCenter::changed, bar, &Bar::redraw);
//   alerts.markFor(ChannelId(1, 5));   // what the channel's tile, slot and scanner row show
//   bar->setText(alerts.summary(alert));  // names lines ("B:05") while more than one is open
//   alerts.acknowledgeAll();
//
// Settings come from the settings store ("AlertBatteryLevel", "AlertReadingsInRow", "AlertRfLostMs",
// "AlertRfBackMs", "AlertClippingStep", "AlertNotAnsweringMs", "AlertKindsOff", "AlertNoAlerts").

#include "alerts/alert_rules.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class OrvikChannelNotifier;
struct OrvikError;

class AlertCenter : public QObject {
  Q_OBJECT
 public:
  static AlertCenter& instance();
  AlertCenter();
  ~AlertCenter() override;

  const QList<ActiveAlert>& active() const { return _rules.active(); }
  int unacknowledgedCount() const;
  // The newest active alert; none when there is none.
  std::optional<ActiveAlert> newest() const;
  std::optional<AlertMark> markFor(ChannelId channel) const { return _rules.markFor(channel); }
  // Whether texts name the line of a channel: while more than one line is open, and while an alert of a line other
  // than the first is active (its line may be gone; "05" alone would then point at the first line's 05).
  bool namesLines() const;
  // alertSummary() with the line named as namesLines() says.
  QString summary(const ActiveAlert& alert) const { return alertSummary(alert, namesLines()); }

  void acknowledgeAll();
  const AlertSettings& settings() const { return _rules.settings(); }
  // Also written to the settings store when `save`.
  void setSettings(const AlertSettings& settings, bool save = true);
  // Reads the settings store again (tests that change it, a reload).
  void reloadSettings();

  // Time source, ms since the epoch; tests pass their own.
  void setClock(std::function<qint64()> clock);

  // For the command line and tests: feed what a holder read or failed to read, as the hub would.
  void takeReading(OrvikChannelNotifier* holder, bool ok);

 Q_SIGNALS:
  void alertEvent(const AlertEvent& event);
  void alertRaised(const AlertEvent& event);
  void alertCleared(const AlertEvent& event);
  void alertAcknowledged(const AlertEvent& event);
  // The active list, a count or a mark changed.
  void changed();

 private:
  void _emit(const std::vector<AlertEvent>& events);
  void _armDeadline();
  void _onDeadline();
  void _onLinkError(const OrvikError& error);
  qint64 _now() const;

  AlertRules _rules;
  std::function<qint64()> _clock;
  QTimer _deadline;  // "Receiver not answering" comes due between a silent receiver's sparse readings
  QHash<ChannelId, QPointer<OrvikChannelNotifier>> _holders;  // the holder each channel's readings came from
};
