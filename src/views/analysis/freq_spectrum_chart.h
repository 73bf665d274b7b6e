#pragma once

#include "views/analysis/analysis_chart_rules.h"
#include "views/analysis/spectrum_axes.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class OrvikChannelNotifier;
class SpectrumPlot;
class SpectrumWaterfall;

// The sweep of the selected receiver over its band: squelch line, the filled sweep with the cursor dot, one vertical
// line per analysed channel (free or interfered by the current squelch), for a continuous sweep the max-hold
// trace under the live one and, on request, the rack's carriers with their intermodulation products. A tap on the sweep
// tunes the receiver there once no sweep runs.
//
// New data only marks the chart dirty: it is handed to the plot at most every kRebuildMs (about the screen's
// rate), never once per sweep point. The plot redraws only the pixel columns the new points touch, so a rebuild
// costs a fraction of a millisecond and a sweep keeps the line busy with the tab on screen.
class FreqSpectrumChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRebuildMs = 16;
  static constexpr double kTouchPixels = 10;  // how near along x a tap or the pointer picks a point

  explicit FreqSpectrumChart(QWidget* parent = nullptr);

  SpectrumPlot* plot() const { return _plot; }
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
  // The level scale's unit, kept in the settings under kLevelUnitKey.
  static inline const QString kLevelUnitKey = QStringLiteral("SpectrumLevelUnit");
  SpectrumAxes::LevelUnit levelUnit() const;
  void setLevelUnit(SpectrumAxes::LevelUnit unit);
  // TV channels of the chosen country as shaded columns; the choice is kept in the settings.
  static inline const QString kTvOverlayKey = QStringLiteral("SpectrumTvOverlay");
  void setShowTv(bool on);
  bool showsTv() const { return _showTv; }
  // Saved scans beside the live sweep, at most SpectrumOverlay::kMaxOverlays; each keeps the file's name.
  struct Overlay {
    QString name;
    QList<QPointF> points;  // MHz, dBuV
    bool visible = true;
  };
  // Reads a scan file and shows it; false with the reason (and the line) in *error, and nothing loaded.
  bool loadOverlay(const QString& path, QString* error = nullptr);
  const QList<Overlay>& overlays() const { return _overlays; }
  void setOverlayVisible(int index, bool visible);
  void removeOverlay(int index);
  // The ten strongest peaks of the shown trace in a list over the chart; a double-click on one tunes there.
  void showPeaks(const QPoint& globalPos);
  QWidget* peaksPopup() const { return _peaksPopup; }
  // One line per finished pass of a continuous sweep under the trace; shown or hidden by the operator, remembered.
  static inline const QString kWaterfallKey = QStringLiteral("SpectrumWaterfall");
  void setShowWaterfall(bool on);
  bool showsWaterfall() const;
  SpectrumWaterfall* waterfall() const { return _waterfall; }
  // Rebuilds now instead of on the next tick.
  void rebuildNow();

 Q_SIGNALS:
  // After each rebuild: what else follows the sweep redraws in the same pass, so the window paints once per tick.
  void rebuilt();
  void overlaysChanged();
  void waterfallShownChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _follow();
  void _schedule();
  void _rebuild();
  void _selectFrequencyOnChart(double frequency);
  void _onTap(const QPointF& pos, Qt::KeyboardModifiers modifiers);
  std::optional<QString> _tooltipAt(const QPointF& pos) const;
  // The sweep spot nearest along x within kTouchPixels, or -1.
  int _spotNear(double x) const;

  SpectrumPlot* _plot;
  SpectrumWaterfall* _waterfall;
  QPointer<QWidget> _peaksPopup;
  QTimer _rebuildTimer;
  ChannelId _address;
  double _bandStart = 0, _bandEnd = 0, _threshold = 0;
  QPointer<OrvikChannelNotifier> _channel;
  QMetaObject::Connection _channelWatch, _spectrumWatch, _passWatch;
  bool _maxHoldOn = false;
  bool _showImd = false;
  bool _showTv = false;
  QList<Overlay> _overlays;
  void _showOverlays();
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
  // What the shown data was built from, for the tooltips (the spots are the plot's own copy).
  QList<AnalyzedChannelInfo> _shownChannels;
  SpectrumChartState _shownState = SpectrumChartState::none;
};
