#pragma once

#include "views/analysis/spectrum_tab_controls.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AnalysisSquelchColumn;
class FreqSpectrumChart;
class FreqSpectrumNotifier;
class OrvikAddressLabel;
class OrvikChannelNotifier;
class OrvikColorBgLabel;
class OrvikColorBlockButton;
class QLabel;
class QPushButton;
class VyBlinkingButton;
class VyFloatingActionButton;

// The "Spectrum" tab: sweeps the selected receiver's band, moves the cursor and tunes to peaks, runs the
// free-channel analysis of one group and opens its report. Every value shown comes from the address's channel and
// spectrum holders; every control calls one of their operations.
class FreqSpectrumHome : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSquelchHookDelayMs = 100;
  static constexpr int kWarningMs = 2000;
  static constexpr int kReadoutMs = 100;
  static inline const QList<int> _stepValues{25, 50, 100, 125};

  // `setTabIndex` switches the page's tab (the guard sends the operator back to this one).
  explicit FreqSpectrumHome(std::function<void(int)> setTabIndex = {}, QWidget* parent = nullptr);
  // A sweep or an analysis this tab runs ends with it.
  ~FreqSpectrumHome() override;

  int getSelectedStepValue() const;
  bool isContinuous() const { return _continuous; }
  FreqSpectrumChart* chart() const { return _chart; }
  AnalysisSquelchColumn* squelchColumn() const { return _squelch; }
  SpectrumTabControls controls() const { return _shown.value_or(SpectrumTabControls{}); }
  // Writes the shown sweep as "MHz,dBm" lines; false with the reason in *error.
  bool exportCsv(const QString& path, QString* error = nullptr) const;
  // Lays a saved scan over the sweep (what "Overlay…" does after its file dialog); false with the reason.
  bool loadOverlay(const QString& path, QString* error = nullptr);

 private:
  QWidget* _buildTopRow();
  QWidget* _buildAnalysisGroup();
  QWidget* _buildReceiverBox();
  QWidget* _buildSecondRow();
  QWidget* _buildChartRow();
  void _follow();
  void _scheduleRefresh();
  void _refresh();
  void _applyToggles();
  void _setSweepMode(bool continuous);
  void _setStep(int index);
  void _openGroupMenu();
  void _openReport();
  void _export();
  void _setShowImd(bool on);
  void _openTvMenu();
  void _chooseOverlay();
  void _showOverlayList();
  void _onFrAnTabChanged(int previous, int next);
  void _placeOverlays();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  FreqSpectrumNotifier& _spectrum() const;
  OrvikChannelNotifier* _holder() const;

  std::function<void(int)> _setTabIndex;
  bool _continuous = false;
  int _stepIndex = 0;
  int _lastSqLevel = 0;  // the squelch level the hook saw last
  ChannelId _address = ChannelId(-1, -1);  // nothing built yet
  QPointer<OrvikChannelNotifier> _channel;
  QMetaObject::Connection _channelWatch, _spectrumWatch;
  bool _refreshPending = false;  // a running sweep's read-outs wait for the next tick of _readoutTimer
  QTimer _readoutTimer;
  std::optional<SpectrumTabControls> _shown;

  OrvikAddressLabel* _addressLabel = nullptr;
  QPushButton* _groupButton = nullptr;
  OrvikColorBgLabel* _totalLabel = nullptr;
  OrvikColorBgLabel* _foundLabel = nullptr;
  QPushButton* _analyze = nullptr;
  QPushButton* _report = nullptr;
  QPushButton* _analysisStop = nullptr;
  QLabel* _analysisProgress = nullptr;
  OrvikColorBlockButton* _freeKey = nullptr;
  OrvikColorBlockButton* _interferenceKey = nullptr;
  VyBlinkingButton* _synq = nullptr;
  VyFloatingActionButton* _left = nullptr;
  VyFloatingActionButton* _right = nullptr;
  QLabel* _frequency = nullptr;
  OrvikColorBgLabel* _strengthUv = nullptr;
  QLabel* _strengthDbm = nullptr;
  QList<QPushButton*> _sweepButtons;
  QList<QPushButton*> _stepButtons;
  QPushButton* _run = nullptr;
  QPushButton* _stop = nullptr;
  QPushButton* _clear = nullptr;
  QPushButton* _topPeak = nullptr;
  QPushButton* _nextPeak = nullptr;
  QPushButton* _exportButton = nullptr;
  QPushButton* _imdToggle = nullptr;
  QPushButton* _unitButton = nullptr;
  QPushButton* _fullBandButton = nullptr;
  QPushButton* _peaksButton = nullptr;
  QPushButton* _tvButton = nullptr;
  QPushButton* _waterfallButton = nullptr;
  QPushButton* _overlayButton = nullptr;
  QWidget* _overlayList = nullptr;
  QWidget* _imdLegend = nullptr;
  QWidget* _chartArea = nullptr;
  QWidget* _elapsedBox = nullptr;
  QLabel* _elapsed = nullptr;
  QLabel* _gapNote = nullptr;  // what the finished sweep has no level for
  FreqSpectrumChart* _chart = nullptr;
  AnalysisSquelchColumn* _squelch = nullptr;
};
