/*
 * Works out marker placement, marker levels, their texts and the strongest peaks from plain lists.
 * Nothing is kept between calls: toggle returns the new marker list, and levels are looked up in
 * whatever trace the caller passes.
 */
#include "views/analysis/spectrum_markers.h"

#include <cmath>

namespace SpectrumMarkers {

// Only the first marker within tolerance is removed. New ones go to the end, so the front of the
// list is the oldest.
QList<Marker> toggle(QList<Marker> markers, double frequency, double toleranceMHz) {
  for (qsizetype i = 0; i < markers.size(); ++i) {
    if (std::abs(markers[i].frequency - frequency) <= toleranceMHz) {
      markers.removeAt(i);
      return markers;
    }
  }
  if (markers.size() >= kMaxMarkers) markers.removeFirst();
  markers.append(Marker{frequency});
  return markers;
}

std::optional<double> levelAt(const QList<SpectrumSpot>& spots, double frequency) {
  if (spots.isEmpty()) return std::nullopt;
  // The grid is regular: the index comes from the frequency, no search.
  const int offset = SpectrumGrid::toKHz(frequency) - SpectrumGrid::toKHz(spots.first().frequency);
  // Working in whole kHz makes the remainder test exact; a frequency before the first spot or
  // between two spots has no level.
  if (offset < 0 || offset % SpectrumGrid::kGridKHz != 0) return std::nullopt;
  const qsizetype i = offset / SpectrumGrid::kGridKHz;
  if (i >= spots.size() || spots[i].level <= SpectrumGrid::kUnmeasured + 0.5) return std::nullopt;
  return spots[i].level;
}

QString markerText(int number, double frequency, const std::optional<QString>& level) {
  return QStringLiteral("M%1  %2 MHz  %3")
      .arg(number)
      .arg(QString::number(frequency, 'f', 3), level.value_or(QStringLiteral("\u2014")));
}

namespace {
QString signedNumber(double v, int decimals) {
  // A true minus sign, and no "-0.0".
  const QString n = QString::number(std::abs(v), 'f', decimals);
  // The sign is decided from the rounded text: -0.04 at one decimal prints as 0.0 and gets the
  // plus-minus sign.
  const bool zero = n.toDouble() == 0;
  return (zero ? QStringLiteral("\u00b1") : v < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + n;
}
}  // namespace

// The second marker's number fills the first placeholder, and `df` and `dLevel` must already be
// second minus first.
QString deltaText(int first, int second, double df, std::optional<double> dLevel) {
  QString text = QStringLiteral("\u0394 M%1\u2212M%2  %3 MHz").arg(second).arg(first).arg(signedNumber(df, 3));
  if (dLevel) text += QStringLiteral("  ") + signedNumber(*dLevel, 1) + QStringLiteral(" dB");
  return text;
}

QList<Peak> strongestPeaks(const QList<SpectrumSpot>& spots, int count) {
  QList<Peak> peaks;
  const std::optional<QList<int>> ascending = SpectrumGrid::peakIndexes(spots);
  if (!ascending) return peaks;
  // Reads the indexes from the end to put the strongest first, and stops early when there are
  // fewer peaks than `count`.
  for (qsizetype i = ascending->size() - 1; i >= 0 && peaks.size() < count; --i) {
    const int index = ascending->at(i);
    peaks.append({index, spots[index].frequency, spots[index].level});
  }
  return peaks;
}

}  // namespace SpectrumMarkers
