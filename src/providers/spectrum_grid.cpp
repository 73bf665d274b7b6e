/*
 * Keeps a band as a list of spots 25 kHz apart and finds where a reading belongs, which spots are
 * peaks and which stretches have no level. A list begins in createSpotList with every level
 * unmeasured, updateFrequencyStrength fills it by index, and the other functions only read it.
 * Positions are worked out in whole kHz, because most decimal MHz values have no exact double.
 */
#include "providers/spectrum_grid.h"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>

int SpectrumGrid::toKHz(double mhz) { return int(qRound64(mhz * 1000.0)); }

QList<SpectrumSpot> SpectrumGrid::createSpotList(double startMHz, double endMHz) {
  QList<SpectrumSpot> spots;
  const int lo = toKHz(startMHz);
  const int hi = toKHz(endMHz);
  if (hi < lo) return spots;
  spots.reserve((hi - lo) / kGridKHz + 1);
  // The top edge gets a spot only if it lies on the grid counted from the start: 470.000 to
  // 470.060 ends at 470.050.
  for (int kHz = lo; kHz <= hi; kHz += kGridKHz) spots.append({kHz / 1000.0, kUnmeasured});
  return spots;
}

int SpectrumGrid::updateFrequencyStrength(QList<SpectrumSpot>& spots, double startMHz, int stepKHz, double frequency,
                                          double level) {
  const int offset = toKHz(frequency) - toKHz(startMHz);
  // Checked before dividing: truncation would put a frequency just below the band on spot 0.
  if (offset < 0) return -1;
  // Only right if startMHz is the start the list was made with. A frequency between spots belongs
  // to the one below: 470.110 in a band from 470.000 gives 110 / 25 = 4, the spot at 470.100.
  const qsizetype index = offset / kGridKHz;
  if (index >= spots.size()) return -1;
  // The spots stepped over keep their own frequencies: the grid stays a grid for lookups and the chart.
  const qsizetype fill = stepKHz > kGridKHz ? stepKHz / kGridKHz : 1;
  const qsizetype end = std::min(spots.size(), index + fill);
  for (qsizetype i = index; i < end; ++i) {
    spots[i].level = level;
    // A 100 kHz step at index 4 sets the level of spots 4 to 7 but flags only 4, and clears flags
    // an earlier, finer sweep left on 5 to 7.
    spots[i].measured = i == index;
  }
  return int(index);
}

int SpectrumGrid::findIndexWithFrequency(const QList<SpectrumSpot>& spots, double frequency) {
  const int kHz = toKHz(frequency);
  for (qsizetype i = 0; i < spots.size(); ++i)
    if (toKHz(spots[i].frequency) == kHz) return int(i);
  return -1;
}

std::optional<QList<int>> SpectrumGrid::peakIndexes(const QList<SpectrumSpot>& spots) {
  const qsizetype n = spots.size();
  if (n <= 2) return std::nullopt;
  QList<int> peaks;
  auto level = [&spots](qsizetype i) { return spots[i].level; };
  if (level(0) > level(1) && level(0) >= 0) peaks << 0;
  for (qsizetype i = 1; i < n - 1; ++i) {
    if (!(level(i) > level(i - 1) && level(i) >= 0)) continue;
    // A flat top counts once, at its first spot, and only if what follows it is lower: a coarse sweep's
    // staircase would otherwise make every rising stair a peak.
    qsizetype next = i + 1;
    while (next < n && level(next) == level(i)) ++next;
    // Levels 5, 9, 9 give a peak at index 1, as the flat top runs to the end; the last-spot check
    // below needs a strict rise and does not add it twice. In 5, 9, 9, 12 the stair is followed by
    // 12, so only index 3 counts.
    if (next == n || level(next) < level(i)) peaks << int(i);
  }
  if (level(n - 1) > level(n - 2) && level(n - 1) >= 0) peaks << int(n - 1);
  std::stable_sort(peaks.begin(), peaks.end(), [&](int a, int b) { return level(a) < level(b); });
  return peaks;
}

// The cursor is a position in the ascending peak list: with three peaks it goes 2, 1, 0, 2. One
// left too high by a longer list starts again at the highest peak.
int SpectrumGrid::nextPeakCursor(int cursor, int peakCount) {
  if (peakCount <= 0) return -1;
  const int next = cursor - 1;
  return next < 0 || next >= peakCount ? peakCount - 1 : next;
}

QList<SpectrumGap> SpectrumGrid::gaps(const QList<SpectrumSpot>& spots) {
  QList<SpectrumGap> out;
  bool open = false;
  for (const SpectrumSpot& spot : spots) {
    if (spot.level != kUnmeasured) {
      open = false;
      continue;
    }
    if (open)
      out.last().to = spot.frequency;
    else
      out.append({spot.frequency, spot.frequency});
    open = true;
  }
  return out;
}

namespace {
// Spot indexes a sweep of `stepKHz` from the band start lands on, the top edge included.
template <class F>
void forEachStep(qsizetype count, int stepKHz, F f) {
  if (count <= 0) return;
  const qsizetype every = std::max(1, stepKHz / SpectrumGrid::kGridKHz);
  qsizetype i = 0;
  for (; i < count; i += every) f(i);
  // After the loop, i - every is the last index visited. With 81 spots and a stride of 3 that is
  // 78, so the edge, 80, is added; with a stride of 4 it is already 80.
  if (i - every != count - 1) f(count - 1);
}
}  // namespace

int SpectrumGrid::sweepSteps(const QList<SpectrumSpot>& spots, int stepKHz) {
  int n = 0;
  forEachStep(spots.size(), stepKHz, [&n](qsizetype) { ++n; });
  return n;
}

int SpectrumGrid::missingSteps(const QList<SpectrumSpot>& spots, int stepKHz) {
  int n = 0;
  // Looks at the level, not the `measured` flag, so a spot filled by a coarser step is not
  // missing.
  forEachStep(spots.size(), stepKHz, [&](qsizetype i) { n += spots[i].level == kUnmeasured ? 1 : 0; });
  return n;
}

QString SpectrumGrid::gapText(const QList<SpectrumGap>& gaps) {
  if (gaps.isEmpty()) return {};
  auto mhz = [](double f) { return QString::number(f, 'f', 3); };
  QStringList named;
  for (qsizetype i = 0; i < std::min<qsizetype>(gaps.size(), kGapsNamed); ++i) {
    const SpectrumGap& g = gaps[i];
    named << (toKHz(g.from) == toKHz(g.to) ? mhz(g.from) : mhz(g.from) + QChar(0x2013) + mhz(g.to));
  }
  QString text = QStringLiteral("not measured: ") + named.join(QStringLiteral(", ")) + QStringLiteral(" MHz");
  if (gaps.size() > kGapsNamed) text += QStringLiteral(" and %1 more stretches").arg(gaps.size() - kGapsNamed);
  return text;
}
