/*
 * Turns sweep and analysis numbers into what the charts display: axis texts, colours, marks and
 * tooltips. The namespace functions keep no state of their own; timeLabel leaves its memory with
 * the caller through a reference. imdMarks sorts the carriers before CompatibilityEngine derives
 * products from them, and spectrumTooltips finds the data behind a touched series by its index in
 * SpectrumSeriesLayout. SpectrumMaxHold does hold state: take folds a sweep into its levels, and
 * spots pairs them with the frequencies of a grid of equal size.
 */
#include "views/analysis/analysis_chart_rules.h"

#include "my_uikits/vy_line_chart_data.h"
#include "orvik_connect/orvik_helper.h"

#include <algorithm>
#include <cmath>

namespace AnalysisChartRules {

std::optional<QString> levelLabel(double value) {
  // The cast drops the fraction, so 20.9 still gives "10", while a value between the cases, such
  // as 10, gives no label.
  switch (int(value)) {
    case 0: return QStringLiteral("1");
    case 20: return QStringLiteral("10");
    case 40: return QStringLiteral("100");
    case 60: return QStringLiteral("1000");
    case 70: return QStringLiteral("uV");
    default: return std::nullopt;
  }
}

std::optional<QString> bandLabel(double value, double bandStart, double bandEnd) {
  // Written as a negation so that a NaN end is rejected too.
  if (!(bandStart > 400 && bandEnd > 400 && bandStart < bandEnd)) return std::nullopt;
  // Exact comparison: a label appears only when the asked value is the very double passed as the
  // band's end.
  if (value == bandStart) return QString::number(value, 'f', 3);
  if (value == bandEnd) return QString::number(value, 'f', 3) + QStringLiteral(" MHz");
  return std::nullopt;
}

QString minutesAndSeconds(int seconds) {
  seconds = std::max(0, seconds);
  return OrvikHelper::toStringAddress(seconds / 60) + u':' + OrvikHelper::toStringAddress(seconds % 60);
}

std::optional<QString> timeLabel(double secondsSinceStart, QString& lastLabel) {
  // 4.6 and 5.2 both round to 5: the first call returns the text and stores it, the second finds
  // it in lastLabel and returns nothing.
  const long n = std::lround(secondsSinceStart);
  if (n < 0 || n % 5 != 0) return std::nullopt;
  const QString text = minutesAndSeconds(int(n));
  if (text == lastLabel) return std::nullopt;
  lastLabel = text;
  return text;
}

TimeWindow monitorWindow(double start, double last) {
  const double span = last - start;
  // A 42 s recording gives {12, 42}; up to and including 30 s the window stays at {0, 30}.
  if (span > kMonitorWindow) return {span - kMonitorWindow, span};
  return {0, kMonitorWindow};
}

bool isFreeChannel(double strength, double threshold) { return strength < threshold; }

QColor darkened(const QColor& c) {
  return QColor(qRound(c.red() * 0.6), qRound(c.green() * 0.6), qRound(c.blue() * 0.6), c.alpha());
}

QColor imdMarkColor(ImdKind kind) {
  switch (kind) {
    case ImdKind::carrier: return QColor::fromRgba(0xFF4FC3F7);
    case ImdKind::twoTone3: return QColor::fromRgba(0xFFFF9800);
    case ImdKind::threeTone3: return QColor::fromRgba(0xFFD17BFF);
    case ImdKind::twoTone5: break;
  }
  return QColor::fromRgba(0xFFFFEE58);
}

double imdMarkTop(ImdKind kind) {
  switch (kind) {
    case ImdKind::carrier: return kLevelTop;
    case ImdKind::twoTone3: return 50;
    case ImdKind::threeTone3: return 40;
    case ImdKind::twoTone5: break;
  }
  return 30;
}

QList<ImdMark> imdMarks(const QList<int>& carriersKHz, double bandStart, double bandEnd,
                        const CoordinationProfile& profile) {
  QList<ImdMark> marks;
  // An unread or reversed band gives no marks at all, not even for the carriers.
  if (!(bandStart > 0 && bandStart < bandEnd)) return marks;
  const int lo = SpectrumGrid::toKHz(bandStart), hi = SpectrumGrid::toKHz(bandEnd);
  QList<int> sorted = carriersKHz;
  // Sorting puts equal frequencies side by side, which the duplicate check below relies on.
  std::sort(sorted.begin(), sorted.end());
  QList<Carrier> carriers;
  for (int f : sorted) {
    carriers << Carrier{f, true};
    if (f >= lo && f <= hi) {
      // So far the list holds carriers only, so the last mark is the previous carrier in the band.
      // Its MHz value goes back through toKHz to compare whole numbers.
      if (!marks.isEmpty() && SpectrumGrid::toKHz(marks.last().frequency) == f)
        ++marks.last().count;  // two receivers on one frequency
      else
        marks << ImdMark{ImdKind::carrier, f / 1000.0, 1, imdMarkTop(ImdKind::carrier)};
    }
  }
  for (const ProductLine& p : CompatibilityEngine(profile).productLines(carriers, lo, hi))
    marks << ImdMark{p.kind, p.kHz / 1000.0, p.count, imdMarkTop(p.kind)};
  return marks;
}

QList<std::optional<QString>> spectrumTooltips(const QList<VyTouchedSpot>& touched, SpectrumSeriesLayout layout,
                                               const QList<SpectrumSpot>& spots,
                                               const QList<AnalyzedChannelInfo>& channels, SpectrumChartState state) {
  // Starts with one empty entry per touch, so every skipped touch keeps its place in the result.
  QList<std::optional<QString>> texts(touched.size());
  // The intermodulation marks drawn after the analysis lines take no part.
  auto isAnalysis = [&](int series) {
    return series >= layout.firstAnalysis && (layout.firstMark < 0 || series < layout.firstMark);
  };
  int analysisTouches = 0;
  // Counted before the walk, because a sweep touch has to know whether an analysis line was
  // touched anywhere in the list.
  for (const VyTouchedSpot& t : touched) analysisTouches += isAnalysis(t.seriesIndex) ? 1 : 0;
  // Walked from the last, so the first analysis line in series order is the one that keeps its text.
  for (qsizetype i = touched.size() - 1; i >= 0; --i) {
    const VyTouchedSpot& t = touched[i];
    if (isAnalysis(t.seriesIndex)) {
      const int entry = t.seriesIndex - layout.firstAnalysis;
      if (entry >= channels.size() || analysisTouches < 1) continue;
      // With touches on series 3 and 5 in that order, 5 lowers the count from 2 to 1 and stays
      // empty; 3 then finds 1 and gets the text.
      if (analysisTouches-- == 1) {
        const AnalyzedChannelInfo& ch = channels[entry];
        texts[i] = QStringLiteral("CH: ") + QString::number(ch.channel) + u'\n' +
                   QString::number(ch.frequency, 'f', 3) + QStringLiteral(" MHz\n") +
                   OrvikHelper::getString_uV_from_dBuV(ch.strength);
        // -1 rather than 0, since 0 would let a sweep touch met later in the walk show its text as
        // well.
        analysisTouches = -1;
      }
    } else if (t.seriesIndex == layout.sweep) {
      if (analysisTouches != 0 || state == SpectrumChartState::none) continue;
      if (t.spotIndex < 0 || t.spotIndex >= spots.size()) continue;
      const SpectrumSpot& spot = spots[t.spotIndex];
      if (spot.level > SpectrumGrid::kUnmeasured)
        texts[i] = QString::number(spot.frequency, 'f', 3) + QStringLiteral(" MHz\n") +
                   OrvikHelper::getString_uV_from_dBuV(spot.level);
    }
  }
  return texts;
}
}  // namespace AnalysisChartRules

void SpectrumMaxHold::take(const QList<SpectrumSpot>& spots) {
  // Filling with kUnmeasured lets the first sweep replace it through std::max. The same happens on
  // the first take after reset.
  if (_levels.size() != spots.size()) _levels = QList<double>(spots.size(), SpectrumGrid::kUnmeasured);
  for (qsizetype i = 0; i < spots.size(); ++i) _levels[i] = std::max(_levels[i], spots[i].level);
}

QList<SpectrumSpot> SpectrumMaxHold::spots(const QList<SpectrumSpot>& grid) const {
  QList<SpectrumSpot> held;
  // Levels from another grid would be paired with the wrong frequencies, so a size mismatch gives
  // an empty trace.
  if (grid.size() != _levels.size()) return held;
  held.reserve(grid.size());
  for (qsizetype i = 0; i < grid.size(); ++i) held.append({grid[i].frequency, _levels[i]});
  return held;
}
