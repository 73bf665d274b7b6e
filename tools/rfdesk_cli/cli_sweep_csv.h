#pragma once

// The sweep's CSV ("MHz,level" per line, three decimals and one) as `sweep --csv` writes it and `plan --avoid`
// reads it back.

#include "coordination/plan_exclusions.h"
#include "providers/spectrum_grid.h"

#include <QList>
#include <QString>

#include <optional>

namespace CliSweepCsv {
inline double toDbm(double dBuV) { return dBuV - 107.0; }

QString format(const QList<SpectrumSpot>& measured, bool dBuV);
// The points of a sweep file, levels in the file's unit; none, with the line and reason in *error, when a line
// is not "MHz,level" with a frequency between 1 and 10000 MHz and a finite level.
std::optional<QList<SweepPoint>> parse(const QString& text, QString* error);
}  // namespace CliSweepCsv
