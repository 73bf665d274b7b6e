#pragma once

// The spectrum as a fixed 25 kHz grid, and the peaks found in it. Pure functions on the spot list, so the holder
// and the tests share them.
//
//   QList<SpectrumSpot> spots = SpectrumGrid::createSpotList(470.0, 472.0);        // 81 spots, all unmeasured
//   int i = SpectrumGrid::updateFrequencyStrength(spots, 470.0, 100, 470.1, 21.5);  // spots 4..7 get 21.5
//   QList<int> peaks = SpectrumGrid::peakIndexes(spots).value_or(previous);          // highest last

#include <QList>
#include <QString>

#include <optional>

struct SpectrumSpot {
  double frequency = 0;  // MHz
  double level = -999;   // dBuV; -999: not measured
  bool measured = false;  // a step landed here; a level without it is a coarse step's fill
  bool operator==(const SpectrumSpot&) const = default;
};

// A stretch of the band without a level: its first and last spot, MHz.
struct SpectrumGap {
  double from = 0;
  double to = 0;
  bool operator==(const SpectrumGap&) const = default;
};

// One sweep point: the level is the higher of the two antennas.
struct FrequencyStrength {
  double frequency = 0;  // MHz
  double strength = 0;   // dBuV
};

class SpectrumGrid {
 public:
  static constexpr int kGridKHz = 25;
  static constexpr double kUnmeasured = -999.0;

  static int toKHz(double mhz);
  // One unmeasured spot per 25 kHz from start to end inclusive (both rounded to whole kHz).
  static QList<SpectrumSpot> createSpotList(double startMHz, double endMHz);
  // Writes a measured level by index, no search. A step coarser than the grid also fills the spots it stepped
  // over, so a coarse sweep draws a staircase. Yields the index written, or -1 when the frequency lies off the grid.
  static int updateFrequencyStrength(QList<SpectrumSpot>& spots, double startMHz, int stepKHz, double frequency,
                                     double level);
  // First spot on that frequency (whole kHz), or -1.
  static int findIndexWithFrequency(const QList<SpectrumSpot>& spots, double frequency);
  // Local maxima at or above 0 dBuV, by ascending level (ties in spot order); of a flat top only its first spot,
  // and a stair on the way up is no peak.
  // None for two spots or fewer: the caller keeps what it had.
  static std::optional<QList<int>> peakIndexes(const QList<SpectrumSpot>& spots);
  // The position after `cursor` when walking from the highest peak down, wrapping to the highest.
  static int nextPeakCursor(int cursor, int peakCount);

  // The stretches without a level, in band order.
  static QList<SpectrumGap> gaps(const QList<SpectrumSpot>& spots);
  // How many steps a sweep of `stepKHz` from the band start takes (the top edge included), and how many of them
  // landed on a spot that has no level.
  static int sweepSteps(const QList<SpectrumSpot>& spots, int stepKHz);
  static int missingSteps(const QList<SpectrumSpot>& spots, int stepKHz);
  // "not measured: 493.625–542.000 MHz"; the first few stretches, then how many more. Empty without gaps.
  static QString gapText(const QList<SpectrumGap>& gaps);
  static constexpr int kGapsNamed = 4;
};
