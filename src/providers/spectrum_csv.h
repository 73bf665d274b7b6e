#pragma once

// A sweep as the headerless "MHz,level" lines that frequency coordination tools read. The Spectrum tab's Export and
// `rfdesk-cli sweep --csv` both write it through here, so the two files are the same for the same sweep, and
// `rfdesk-cli plan --avoid` reads it back.
//
//   const QList<SpectrumSpot> rows = SpectrumCsv::measuredSpots(spectrum.spotList);
//   const QString text = SpectrumCsv::format(rows, SpectrumCsv::Unit::dBm);   // "470.000,-92.5\n..."

#include "coordination/plan_exclusions.h"
#include "providers/spectrum_grid.h"

#include <QList>
#include <QString>

#include <optional>

namespace SpectrumCsv {
enum class Unit { dBm, dBuV };

// The spots a step landed on: a coarse step fills the grid spots it steps over for the chart, and those are left
// out; unmeasured spots too, so a reader sees where the sweep has no data.
QList<SpectrumSpot> measuredSpots(const QList<SpectrumSpot>& spots);
// One line per spot: the frequency with three decimals, a comma, the level with one decimal.
QString format(const QList<SpectrumSpot>& spots, Unit unit);
// The points of a sweep file, levels in the file's unit; none, with the line and reason in *error, when a line
// is not "MHz,level" with a frequency between 1 and 10000 MHz and a finite level.
std::optional<QList<SweepPoint>> parse(const QString& text, QString* error);
// dBuV to dBm into 50 ohm.
inline double toDbm(double dBuV) { return dBuV - 107.0; }
}  // namespace SpectrumCsv
