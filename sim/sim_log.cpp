#include "sim_log.h"

Q_LOGGING_CATEGORY(lcSim, "rfdesk.sim", QtWarningMsg)
