#pragma once

#include <QLoggingCategory>

// Quiet by default (warnings only) so a rack inside the program or a test does not flood the console;
// rfdesk-sim turns on information, and frames with --verbose.
Q_DECLARE_LOGGING_CATEGORY(lcSim)

// Filter rules for QLoggingCategory::setFilterRules: information, or with `verbose` every frame too.
QString simLogRules(bool verbose);
