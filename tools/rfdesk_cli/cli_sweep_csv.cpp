/*
 * Turns measured sweep spots into "MHz,level" text and reads such text back into points with
 * integer kHz frequencies.
 */
#include "cli_sweep_csv.h"

#include <QStringList>

#include <cmath>

namespace CliSweepCsv {

// Spot levels are held in dBuV, so only dBm output converts: 40 becomes -67.0.
QString format(const QList<SpectrumSpot>& measured, bool dBuV) {
  QString csv;
  for (const SpectrumSpot& spot : measured)
    csv += QString::number(spot.frequency, 'f', 3) + u',' +
           QString::number(dBuV ? spot.level : toDbm(spot.level), 'f', 1) + QStringLiteral("\n");
  return csv;
}

std::optional<QList<SweepPoint>> parse(const QString& text, QString* error) {
  QList<SweepPoint> points;
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const QStringList fields = line.split(u',');
    bool okF = false, okL = false;
    // With any field count but two, both flags stay false and the line is refused below.
    const double mhz = fields.size() == 2 ? fields[0].trimmed().toDouble(&okF) : 0;
    const double level = fields.size() == 2 ? fields[1].trimmed().toDouble(&okL) : 0;
    if (!okF || !okL || !(mhz >= 1 && mhz <= 10000) || !std::isfinite(level)) {
      *error = QStringLiteral("line %1 is not \"MHz,level\"").arg(i + 1);
      return std::nullopt;
    }
    // Rounded, because a product just under a whole kHz would otherwise be cut to the one below.
    points << SweepPoint{int(std::lround(mhz * 1000)), level};
  }
  return points;
}

}  // namespace CliSweepCsv
