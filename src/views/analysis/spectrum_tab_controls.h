#pragma once

#include "providers/free_channel_analysis.h"
#include "providers/freq_spectrum_notifier.h"

// Which controls of the Spectrum tab are shown and usable in a given state. Busy: some channel runs a location
// check, a pairing or an analysis.
struct SpectrumTabState {
  ChannelId address;
  bool busy = false;
  SpectrumChartState sweep = SpectrumChartState::none;
  FreeChannelAnalysisState analysis = FreeChannelAnalysisState::none;
  int group = 0;
  int found = 0;
};

struct SpectrumTabControls {
  bool runShown = false, runEnabled = false;
  bool stopShown = false;
  bool clearShown = false, clearEnabled = false;
  bool peaksShown = false, peaksEnabled = false;  // the peaks tune the receiver: not while it measures
  bool arrowsEnabled = false;
  bool synqEnabled = false;
  bool squelchEnabled = false;
  bool groupEnabled = false;
  bool analyzeShown = false, analyzeEnabled = false;
  bool analysisStopShown = false;  // in Analyze's place while the analysis runs
  bool reportEnabled = false;
  bool exportEnabled = false;
  bool operator==(const SpectrumTabControls&) const = default;

  static SpectrumTabControls of(const SpectrumTabState& s);
};
