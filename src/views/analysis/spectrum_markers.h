#pragma once

// Markers on the spectrum and the strongest peaks of a trace, as plain functions for the chart and the tests.

#include "providers/spectrum_grid.h"

#include <QList>
#include <QString>

#include <optional>

namespace SpectrumMarkers {
inline constexpr int kMaxMarkers = 4;
inline constexpr int kPeakCount = 10;

// A marker sits on a grid spot; its level is read from the trace whenever it is shown, so it follows a running sweep.
struct Marker {
  double frequency = 0;  // MHz
  bool operator==(const Marker&) const = default;
};

// Places a marker at `frequency`; one already within `toleranceMHz` is taken away instead (a second Shift+click on
// it). With kMaxMarkers placed, the oldest gives way.
QList<Marker> toggle(QList<Marker> markers, double frequency, double toleranceMHz);

// The level at a marker: the spot on its frequency, none where nothing was measured.
std::optional<double> levelAt(const QList<SpectrumSpot>& spots, double frequency);

// "M1  512.350 MHz  45.2 dBuV" (level in the text the caller gives, or "—").
QString markerText(int number, double frequency, const std::optional<QString>& level);
// Second minus first: "Δ M2−M1  +1.250 MHz  −12.3 dB"; the level part only when both have one.
QString deltaText(int first, int second, double df, std::optional<double> dLevel);

struct Peak {
  int index = -1;  // in the spot list
  double frequency = 0;
  double level = 0;
  bool operator==(const Peak&) const = default;
};
// The strongest local peaks of the trace, strongest first, at most `count`.
QList<Peak> strongestPeaks(const QList<SpectrumSpot>& spots, int count = kPeakCount);
}  // namespace SpectrumMarkers
