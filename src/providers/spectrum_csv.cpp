#include "providers/spectrum_csv.h"

#include <algorithm>

QList<SpectrumSpot> SpectrumCsv::measuredSpots(const QList<SpectrumSpot>& spots, int stepKHz) {
  const qsizetype every = std::max(1, stepKHz / SpectrumGrid::kGridKHz);
  QList<SpectrumSpot> measured;
  for (qsizetype i = 0; i < spots.size(); ++i) {
    const SpectrumSpot& spot = spots[i];
    if (spot.level == SpectrumGrid::kUnmeasured) continue;
    if (i % every == 0 || i == spots.size() - 1) measured << spot;
  }
  return measured;
}

QString SpectrumCsv::format(const QList<SpectrumSpot>& spots, Unit unit) {
  QString csv;
  csv.reserve(spots.size() * 16);
  for (const SpectrumSpot& spot : spots) {
    const double level = unit == Unit::dBuV ? spot.level : toDbm(spot.level);
    csv += QString::number(spot.frequency, 'f', 3) + u',' + QString::number(level, 'f', 1) + u'\n';
  }
  return csv;
}
