/*
 * Connects the wireless system's errors and the alert center's events to the show log, one log
 * record per signal. A property on the log object marks each connection as made, which keeps
 * repeated calls from doubling the records.
 */
#include "providers/show_log_hooks.h"

#include "alerts/alert_center.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "show_log/show_log.h"

void recordLinkErrorsInShowLog() {
  ShowLog& log = ShowLog::instance();
  // The log lives as long as the session; the flag lives with it.
  if (log.property("recordsLinkErrors").toBool()) return;
  log.setProperty("recordsLinkErrors", true);
  // The log is the context object, so Qt drops the connection when the log is destroyed; a new log
  // has neither flag nor connection and can be hooked up again.
  QObject::connect(&OrvikWirelessSystem::instance(), &OrvikWirelessSystem::errorReceived, &log,
                   [](const OrvikError& error) {
                     const QString text = error.code == 2 ? QStringLiteral("Network link failed: ") + error.message
                                                          : QStringLiteral("Serial link failed: ") + error.message;
                     ShowLog::instance().recordLinkError(error.code, text, error.line);
                   });
}

void recordAlertsInShowLog() {
  ShowLog& log = ShowLog::instance();
  if (log.property("recordsAlerts").toBool()) return;
  log.setProperty("recordsAlerts", true);
  QObject::connect(&AlertCenter::instance(), &AlertCenter::alertEvent, &log, [](const AlertEvent& event) {
    // Whatever is neither raised nor cleared is logged as acknowledged, so a new event type needs
    // its own case.
    const AlertTransition transition = event.type == AlertEventType::raised    ? AlertTransition::raised
                                       : event.type == AlertEventType::cleared ? AlertTransition::cleared
                                                                               : AlertTransition::acknowledged;
    ShowLog::instance().recordAlert(event.timeMs, event.channel, event.channelName, alertKindTitle(event.kind),
                                    event.text, transition);
  });
}
