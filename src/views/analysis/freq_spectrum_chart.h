#pragma once

#include "views/analysis/analysis_chart_rules.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class OrvikChannelNotifier;
class VyLineChart;

// The sweep of the selected receiver over its band: squelch line, the filled sweep with the cursor dot, one vertical
// line per analysed channel (free or interfered by the current squelch), for a continuous sweep the max-hold
// trace under the live one and, on request, the rack's carriers with their intermodulation products. A tap on the sweep
// tunes the receiver there once no sweep runs.
//
// New data only marks the chart dirty: it is rebuilt at most every kRebuildMs, never once per sweep point. Ten
// rebuilds a second: each redraws the whole filled sweep on the UI thread, and a reply that comes meanwhile waits,
// so 25 a second cost a full-band sweep about a tenth of its pace.
class FreqSpectrumChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRebuildMs = 100;

  explicit FreqSpectrumChart(QWidget* parent = nullptr);

  VyLineChart* chart() const { return _chart; }
  AnalysisChartRules::SpectrumSeriesLayout layout() const { return _layout; }
  double threshold() const { return _threshold; }
  // Keeps the highest level per point from now on (a continuous run), or stops keeping it; either starts afresh.
  void setMaxHold(bool on);
  bool showsMaxHold() const { return _layout.maxHold >= 0; }
  // Marks the rack's carriers and their intermodulation products over the sweep, or stops marking them.
  void setShowImd(bool on);
  bool showsImd() const { return _showImd; }
  // The marks of the last rebuild (none while they are not shown).
  const QList<AnalysisChartRules::ImdMark>& imdMarks() const { return _imdMarks; }
  // Rebuilds now instead of on the next tick.
  void rebuildNow();

 Q_SIGNALS:
  // After each rebuild: what else follows the sweep redraws in the same pass, so the window paints once per tick.
  void rebuilt();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _follow();
  void _schedule();
  void _rebuild();
  void _selectFrequencyOnChart(double frequency);

  VyLineChart* _chart;
  QTimer _rebuildTimer;
  int _address = 0;
  double _bandStart = 0, _bandEnd = 0, _threshold = 0;
  QPointer<OrvikChannelNotifier> _channel;
  QMetaObject::Connection _channelWatch, _spectrumWatch;
  bool _maxHoldOn = false;
  bool _showImd = false;
  // What the marks were made from.
  struct ImdInputs {
    QList<int> carriersKHz;
    double bandStart = 0, bandEnd = 0;
    CoordinationProfile profile;
    friend bool operator==(const ImdInputs&, const ImdInputs&) = default;
  };
  ImdInputs _imdInputs;
  QList<AnalysisChartRules::ImdMark> _imdMarks;
  SpectrumMaxHold _maxHold;
  AnalysisChartRules::SpectrumSeriesLayout _layout;
  // What the shown data was built from, for the tooltips.
  QList<SpectrumSpot> _shownSpots;
  QList<AnalyzedChannelInfo> _shownChannels;
  SpectrumChartState _shownState = SpectrumChartState::none;
};
