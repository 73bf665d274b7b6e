/*
 * Turns spectrum spots into "MHz,level" text and reads such text back into sweep points in whole
 * kHz.
 */
#include "providers/spectrum_csv.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

QList<SpectrumSpot> SpectrumCsv::measuredSpots(const QList<SpectrumSpot>& spots) {
  QList<SpectrumSpot> measured;
  for (const SpectrumSpot& spot : spots)
    if (spot.measured && spot.level != SpectrumGrid::kUnmeasured) measured << spot;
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

// The first bad line discards the whole result. Blank lines are skipped but still counted, so the
// number in the message matches an editor's. `error` is written only on failure and must not be
// null.
std::optional<QList<SweepPoint>> SpectrumCsv::parse(const QString& text, QString* error) {
  QList<SweepPoint> points;
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const QStringList fields = line.split(u',');
    bool okF = false, okL = false;
    const double mhz = fields.size() == 2 ? fields[0].trimmed().toDouble(&okF) : 0;
    const double level = fields.size() == 2 ? fields[1].trimmed().toDouble(&okL) : 0;
    // A wrong field count leaves both flags false. The negated range also rejects NaN, for which
    // every comparison is false.
    if (!okF || !okL || !(mhz >= 1 && mhz <= 10000) || !std::isfinite(level)) {
      *error = QStringLiteral("line %1 is not \"MHz,level\"").arg(i + 1);
      return std::nullopt;
    }
    points << SweepPoint{int(std::lround(mhz * 1000)), level};
  }
  return points;
}
