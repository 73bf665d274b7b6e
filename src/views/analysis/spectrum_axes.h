#pragma once

// The spectrum plot's pure parts: frequency ticks that follow the zoom, the level axis in the chosen unit, the
// visible span under zoom and pan, and the trace reduced to one level range per pixel column. No widgets here, so
// the tests check them as tables.

#include "providers/spectrum_grid.h"

#include <QList>
#include <QString>

#include <cmath>
#include <limits>
#include <vector>

namespace SpectrumAxes {

// Round steps of 1, 2 or 5 x 10^n MHz, the smallest that keeps `minSpacingPx` between labels.
struct FrequencyTicks {
  double step = 0;         // MHz
  int decimals = 0;        // enough to tell two neighbouring ticks apart
  QList<double> values;    // MHz, within [from, to]
};
FrequencyTicks frequencyTicks(double from, double to, double widthPx, double minSpacingPx = 90);
QString frequencyTickLabel(double mhz, int decimals);

enum class LevelUnit { dBuV, dBm, uV };
QString unitName(LevelUnit unit);
// Stored in the settings by name; anything unknown reads as dBuV.
LevelUnit unitFromName(const QString& name);
LevelUnit nextUnit(LevelUnit unit);

struct LevelTick {
  double dBuV = 0;  // where on the axis
  QString label;
  bool operator==(const LevelTick&) const = default;
};
// Ticks between `bottom` and `top` (dBuV): every 10 dB in dBuV and dBm (at round dBm values), every decade in uV.
QList<LevelTick> levelTicks(double bottom, double top, LevelUnit unit);
// A level as the read-outs show it in that unit ("34.5 dBuV", "-72.5 dBm", "53.1 uV").
QString levelText(double dBuV, LevelUnit unit);

inline constexpr double kLevelBottom = 0;   // dBuV
inline constexpr double kMinLevelTop = 70;  // dBuV: the scale never shrinks below the old fixed one
inline constexpr double kHeadroom = 5;      // dB kept above the strongest level
// The top of the level axis for the strongest level shown: never below 70 dBuV, on a whole 10 dB, with headroom.
double levelTop(double strongest);

// The visible stretch of the band. Zoom keeps the frequency under the pointer in place; neither zoom nor pan ever
// leaves the band, and the span never gets narrower than kMinSpan.
struct SpectrumView {
  static constexpr double kMinSpan = 0.25;  // MHz: ten grid spots
  double bandFrom = 0, bandTo = 0;
  double from = 0, to = 0;

  void setBand(double start, double end);
  bool isFull() const { return from <= bandFrom && to >= bandTo; }
  double span() const { return to - from; }
  // factor < 1 zooms in; `at` is the frequency that stays where it is.
  void zoom(double factor, double at);
  void pan(double deltaMHz);
  void reset() { from = bandFrom, to = bandTo; }
  bool operator==(const SpectrumView&) const = default;

 private:
  void _clamp();
};

// One pixel column of the trace: the lowest and highest level (dBuV) the line passes through in it, NaN for a
// column the line does not cross (nothing measured there).
struct TraceColumn {
  float lo = std::numeric_limits<float>::quiet_NaN();
  float hi = std::numeric_limits<float>::quiet_NaN();
  bool has() const { return !std::isnan(lo); }
};
// Columns [first, last] of a `columns`-wide plot over [from, to] MHz, written into `out` (sized to `columns`).
// The spots are the sweep grid by ascending frequency; a spot at kUnmeasured breaks the line.
void reduceColumns(const QList<SpectrumSpot>& spots, double from, double to, int columns, int first, int last,
                   std::vector<TraceColumn>& out);
std::vector<TraceColumn> reduceToColumns(const QList<SpectrumSpot>& spots, double from, double to, int columns);
// The columns a change of spot `index` can alter (the segments to its neighbours), clamped to the plot; first >
// last when none is visible.
std::pair<int, int> columnsOfSpot(const QList<SpectrumSpot>& spots, int index, double from, double to, int columns);

}  // namespace SpectrumAxes
