#include "providers/show_log_hooks.h"

#include "orvik_connect/orvik_wireless_system.h"
#include "show_log/show_log.h"

void recordLinkErrorsInShowLog() {
  ShowLog& log = ShowLog::instance();
  // The log lives as long as the session; the flag lives with it.
  if (log.property("recordsLinkErrors").toBool()) return;
  log.setProperty("recordsLinkErrors", true);
  QObject::connect(&OrvikWirelessSystem::instance(), &OrvikWirelessSystem::errorReceived, &log,
                   [](const OrvikError& error) {
                     const QString text = error.code == 2 ? QStringLiteral("Network link failed: ") + error.message
                                                          : QStringLiteral("Serial link failed: ") + error.message;
                     ShowLog::instance().recordLinkError(error.code, text);
                   });
}
