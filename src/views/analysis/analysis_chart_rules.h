#pragma once

// What the spectrum and RF monitor charts show, as plain functions of their inputs: axis labels, line colours and
// tooltip texts. The chart widgets only hand these to VyLineChart.

#include "coordination/compatibility_engine.h"
#include "providers/free_channel_analysis.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/spectrum_grid.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

struct VyTouchedSpot;

namespace AnalysisChartRules {
inline constexpr double kLevelTop = 70;       // dBuV at the top of both charts
inline constexpr double kMonitorWindow = 30;  // seconds shown by the RF monitor chart
inline const QColor kSweepColor = QColor::fromRgba(0xFF53FF59);
inline const QColor kLineAColor = QColor::fromRgba(0xFF4AE6FA);
inline const QColor kLineBColor = QColor::fromRgba(0xFFFFAEC9);

// The level scale in microvolts: "1" at 0 dBuV, "10" at 20, "100" at 40, "1000" at 60 and the unit at the top.
std::optional<QString> levelLabel(double value);
// The band's ends, the upper one with its unit; nothing for a band not read yet (ends at or below 400 MHz).
std::optional<QString> bandLabel(double value, double bandStart, double bandEnd);

// "mm:ss" with at least two digits for the minutes: 65 -> "01:05", 6000 -> "100:00".
QString minutesAndSeconds(int seconds);
// The time axis label at `secondsSinceStart`: every whole 5 s, never the text of the label given just before
// (two asked values that round to the same second). `lastLabel` carries that between calls.
std::optional<QString> timeLabel(double secondsSinceStart, QString& lastLabel);
// The RF monitor's 30 s window over a recording from `start` to `last`, in seconds since `start`.
struct TimeWindow {
  double from = 0, to = kMonitorWindow;
  bool operator==(const TimeWindow&) const = default;
};
TimeWindow monitorWindow(double start, double last);

// An analysed channel is free only strictly below the squelch threshold.
bool isFreeChannel(double strength, double threshold);
// The point painter's colour for a level off the top of the scale: each channel at 60 %, alpha kept.
QColor darkened(const QColor& color);

// The rack's carriers and their intermodulation products as the spectrum chart marks them: a carrier as a line
// over the full height, a product as a shorter line whose height and colour tell its order (2T3 highest).
struct ImdMark {
  ImdKind kind = ImdKind::carrier;  // carrier: one of the rack's carriers
  double frequency = 0;             // MHz
  int count = 1;                    // source combinations that land there
  double top = kLevelTop;           // dBuV
  friend bool operator==(const ImdMark&, const ImdMark&) = default;
};
QColor imdMarkColor(ImdKind kind);
double imdMarkTop(ImdKind kind);
// The carriers within the band, then the products of the orders the profile checks that fall within it (carriers
// outside the band still make products inside it), each by frequency.
QList<ImdMark> imdMarks(const QList<int>& carriersKHz, double bandStart, double bandEnd,
                        const CoordinationProfile& profile);

// Where the spectrum chart's series sit: the squelch line first, the sweep, then one line per analysed channel,
// then the intermodulation marks. With a max-hold trace it comes before the sweep so the live trace is drawn over it.
struct SpectrumSeriesLayout {
  int maxHold = -1;  // -1: none
  int sweep = 1;
  int firstAnalysis = 2;
  int firstMark = -1;  // the first intermodulation mark, after the analysis lines; -1: none
  static SpectrumSeriesLayout withMaxHold(bool maxHold) {
    return maxHold ? SpectrumSeriesLayout{1, 2, 3} : SpectrumSeriesLayout{};
  }
};
// One text (or none) per touched point, in the order given. The analysis line that comes first in series order
// wins; the sweep line gets a text only when no analysis line was touched and a sweep has been run.
QList<std::optional<QString>> spectrumTooltips(const QList<VyTouchedSpot>& touched, SpectrumSeriesLayout layout,
                                               const QList<SpectrumSpot>& spots,
                                               const QList<AnalyzedChannelInfo>& channels, SpectrumChartState state);
}  // namespace AnalysisChartRules

// The highest level seen on each spot since it was reset: the max-hold trace of a continuous sweep.
class SpectrumMaxHold {
 public:
  void reset() { _levels.clear(); }
  bool isEmpty() const { return _levels.isEmpty(); }
  // Takes the sweep as it stands now. A grid of another size (another receiver) starts over.
  void take(const QList<SpectrumSpot>& spots);
  QList<SpectrumSpot> spots(const QList<SpectrumSpot>& grid) const;

 private:
  QList<double> _levels;
};
