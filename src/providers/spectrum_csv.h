#pragma once

// A sweep as the headerless "MHz,level" lines that frequency coordination tools read. The Spectrum tab's Export and
// `rfdesk-cli sweep --csv` both write it through here, so the two files are the same for the same sweep.
//
//   const QList<SpectrumSpot> rows = SpectrumCsv::measuredSpots(spectrum.spotList, 100);
//   const QString text = SpectrumCsv::format(rows, SpectrumCsv::Unit::dBm);   // "470.000,-92.5\n..."

#include "providers/spectrum_grid.h"

#include <QList>
#include <QString>

namespace SpectrumCsv {
enum class Unit { dBm, dBuV };

// The spots a sweep of `stepKHz` actually measured: a coarse step fills the grid spots it steps over for the chart,
// and those are left out; unmeasured spots too. The band's last spot counts when it was measured.
QList<SpectrumSpot> measuredSpots(const QList<SpectrumSpot>& spots, int stepKHz);
// One line per spot: the frequency with three decimals, a comma, the level with one decimal.
QString format(const QList<SpectrumSpot>& spots, Unit unit);
// dBuV to dBm into 50 ohm.
inline double toDbm(double dBuV) { return dBuV - 107.0; }
}  // namespace SpectrumCsv
