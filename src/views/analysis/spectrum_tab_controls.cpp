/*
 * Derives the Spectrum tab's full set of shown and enabled flags from the state passed in and
 * nothing else, so equal states give equal controls.
 */
#include "views/analysis/spectrum_tab_controls.h"

SpectrumTabControls SpectrumTabControls::of(const SpectrumTabState& s) {
  using A = FreeChannelAnalysisState;
  const bool running = s.sweep == SpectrumChartState::running;
  const bool finished = s.sweep == SpectrumChartState::finish;
  const bool analysing = s.analysis == A::analysing;
  const bool analysed = s.analysis == A::analyzed || s.analysis == A::uploaded;
  SpectrumTabControls c;
  c.runShown = !running;
  c.runEnabled = !s.address.isNone() && !s.busy;
  c.stopShown = running;
  // Clear is shown by results but enabled by inactivity: with an analysis done and a new sweep
  // running it is shown, yet disabled.
  c.clearShown = finished || analysed;
  c.clearEnabled = !running && !analysing;
  c.peaksShown = finished;
  c.peaksEnabled = !analysing;
  c.arrowsEnabled = !s.busy && !running && !analysing;
  c.synqEnabled = !s.busy && !running;
  c.squelchEnabled = !s.busy;
  c.groupEnabled = !s.busy && !running;
  c.analyzeShown = !analysing;
  c.analysisStopShown = analysing;
  c.analyzeEnabled = s.group >= 1 && s.analysis != A::uploading && !running && !s.busy;
  c.reportEnabled = s.found >= 1 && analysed && !running && !s.busy;
  c.exportEnabled = finished;
  return c;
}
