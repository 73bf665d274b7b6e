#include "sim_log.h"

Q_LOGGING_CATEGORY(lcSim, "rfdesk.sim", QtWarningMsg)

// A rule names the category itself: "rfdesk.sim.*" would only match categories below it.
QString simLogRules(bool verbose) {
  return verbose ? QStringLiteral("rfdesk.sim.debug=true\nrfdesk.sim.info=true")
                 : QStringLiteral("rfdesk.sim.info=true");
}
