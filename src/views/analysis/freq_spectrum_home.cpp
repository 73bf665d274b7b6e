/*
 * Lays out the spectrum tab and connects its controls to the selected receiver's
 * FreqSpectrumNotifier and channel notifier. A click looks up the current receiver and calls its
 * notifier; the notifier's changed signal comes back through _scheduleRefresh to _refresh, which
 * writes the read-outs and takes the state of the main controls from SpectrumTabControls. _follow
 * moves the subscriptions to another receiver. The chart subscribes on its own and isn't fed from
 * here; the tab only sets its options and places the buttons and notes that float over it.
 */
#include "views/analysis/freq_spectrum_home.h"

#include "l10n/app_localizations.h"
#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_group_widget.h"
#include "my_uikits/vy_snack_bar.h"
#include "my_uikits/vy_theme.h"
#include "orvik_connect/orvik_helper.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "providers/spectrum_csv.h"
#include "providers/tv_channel_notifier.h"
#include "utils/vy_log.h"
#include "views/analysis/analysis_chart_rules.h"
#include "views/analysis/analysis_icons.h"
#include "views/analysis/analysis_line_color_dialog.h"
#include "views/analysis/analysis_squelch_column.h"
#include "views/analysis/analysis_style.h"
#include "views/analysis/analysis_wrap_layout.h"
#include "views/analysis/free_channel_upload_dialog.h"
#include "views/analysis/freq_spectrum_chart.h"
#include "views/analysis/spectrum_overlay.h"
#include "views/analysis/spectrum_plot.h"
#include "views/binding/binding.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QAction>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QEvent>
#include <QHideEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {
const QString kRunningWarning = QStringLiteral("Cannot go to other page while performing spectrum analysis.");
const QColor kCountColor(0xC8, 0xC8, 0xC8);
// The tab's own index: _onFrAnTabChanged compares it with the tab being left and passes it back to
// return there.
constexpr int kSpectrumTab = 0;

// Being checkable, the button flips itself on a click, before any handler runs. _applyToggles
// therefore has to set the checks back to the real settings after each click.
QPushButton* toggleButton(const QString& text, const QString& name, QSize minimum, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setCheckable(true);
  b->setMinimumSize(minimum);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(analysisToggleStyleSheet());
  return b;
}

QWidget* framed(QWidget* parent, const QString& name) {
  auto* box = new QFrame(parent);
  box->setObjectName(name);
  box->setFrameShape(QFrame::StyledPanel);
  return box;
}

// A colour block with its name, set over the analysis group's top border.
class ColorKey : public QWidget {
 public:
  // The block is created without a parent and is owned by the key from here on. The filled
  // background covers the piece of the group's border on which the key sits.
  ColorKey(OrvikColorBlockButton* block, const QString& text, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    block->setParent(this);
    block->setFixedSize(18, 18);
    row->addWidget(block);
    row->addWidget(analysisLabel(text, this, 13));
  }
};
}  // namespace

// The three rows are built first, because the watchers, the bindings and _refresh reach into their
// widgets without null checks.
FreqSpectrumHome::FreqSpectrumHome(std::function<void(int)> setTabIndex, QWidget* parent)
    : QWidget(parent), _setTabIndex(std::move(setTabIndex)) {
  setObjectName(QStringLiteral("freqSpectrumHome"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 0);
  column->setSpacing(8);
  column->addWidget(_buildTopRow());
  column->addWidget(_buildSecondRow());
  // The chart row alone has a stretch factor, so it takes the height the two control rows leave
  // over.
  column->addWidget(_buildChartRow(), 1);

  // A running sweep's read-outs change with every point; ten times a second is as fast as anyone reads them, and
  // each refresh repaints styled labels, which the chart's own pace (the screen's) would make a cost on the line.
  _readoutTimer.setSingleShot(true);
  _readoutTimer.setInterval(kReadoutMs);
  // A direct _refresh in the meantime has cleared the flag, and this tick then does nothing.
  connect(&_readoutTimer, &QTimer::timeout, this, [this] {
    if (_refreshPending) _refresh();
  });

  gSelectedAddressProvider().watch(this, [this](ChannelId) { _follow(); });
  // The channel list matters as well as the selection: the receiver's holder can come or go while
  // the same address stays selected.
  OrvikProviders::instance().chInfoListProvider().watch(this, [this](const auto&) { _follow(); });
  // Another receiver becoming busy or idle only affects which controls are enabled, so no
  // subscription has to move.
  gBusyAddressProvider().watch(this, [this](ChannelId) { _refresh(); });
  bind(gPassChLineColorProvider(), _freeKey, [this](quint32 c) { _freeKey->setColor(QColor::fromRgba(c)); });
  bind(gNoPassChLineColorProvider(), _interferenceKey,
       [this](quint32 c) { _interferenceKey->setColor(QColor::fromRgba(c)); });
  gFrAnTabProvider().listen(this, [this](int previous, int next) { _onFrAnTabChanged(previous, next); });
  // Gives the mode and step buttons their first checks, which come from _continuous and _stepIndex
  // and not from the buttons themselves.
  _applyToggles();
  _follow();
  // The TV menu lists the tables; the main window has usually listed them already (it runs once).
  QCoro::connect(gTvChannelProvider().init(&AppLocalizations::current()), this, [] {});
}

// The analysis and the sweep are stopped separately, since each has its own state. Stopping the
// sweep needs the channel holder and is skipped when there is none.
FreqSpectrumHome::~FreqSpectrumHome() {
  // Nothing is left measuring with no screen to show it or to stop it; the run then gives the receiver back.
  FreqSpectrumNotifier& s = _spectrum();
  if (s.analysisState == FreeChannelAnalysisState::analysing) s.stopUploadReport();
  if (s.chartState == SpectrumChartState::running)
    if (OrvikChannelNotifier* h = _holder()) s.stopSpectrum(h);
}

void FreqSpectrumHome::hideEvent(QHideEvent* event) {
  // Leaving the tab ends an analysis (a sweep keeps the operator here instead); a minimised window does not.
  if (!event->spontaneous() && _spectrum().analysisState == FreeChannelAnalysisState::analysing)
    _spectrum().stopUploadReport();
  QWidget::hideEvent(event);
}

// Looked up at each call from the selection itself, so a click acts on the receiver selected at
// that moment, not on the one for which the button was built.
FreqSpectrumNotifier& FreqSpectrumHome::_spectrum() const {
  return OrvikProviders::instance().getSpectrumProvider(gSelectedAddressProvider().value()).read();
}

// Null while the selected address has no channel entry, so callers that use the holder themselves
// have to test it.
OrvikChannelNotifier* FreqSpectrumHome::_holder() const {
  ProviderEntry<OrvikChannelNotifier>* entry =
      OrvikProviders::instance().getChannelProvider(gSelectedAddressProvider().value());
  return entry ? &entry->read() : nullptr;
}

// An index outside the list gives 0, which the Run button takes as no step and refuses.
int FreqSpectrumHome::getSelectedStepValue() const { return _stepValues.value(_stepIndex, 0); }

// ---- layout -----------------------------------------------------------------------------------------------------

QWidget* FreqSpectrumHome::_buildTopRow() {
  // The address, the group and the receiver box are added in reading order, which is their order
  // when they share one line.
  auto* rowWidget = new QWidget(this);
  rowWidget->setObjectName(QStringLiteral("spectrumTopRow"));
  // Narrow windows wrap the row: the receiver box moves up beside the address, the group takes a line of its own
  // and gives up its spare width first.
  auto* row = new AnalysisWrapLayout(rowWidget);
  _addressLabel = OrvikCommonUI::buildAddressLabel(QString(), 80, 60, Qt::black, rowWidget);
  _addressLabel->setObjectName(QStringLiteral("addressLabel"));
  _addressLabel->setFixedSize(80, 60);
  row->addWidget(_addressLabel);
  row->addWidget(_buildAnalysisGroup());
  row->addWidget(_buildReceiverBox());
  return rowWidget;
}

QWidget* FreqSpectrumHome::_buildAnalysisGroup() {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  // Clear of the title set into the group's top border.
  row->setContentsMargins(0, 10, 0, 2);
  row->setSpacing(6);
  row->addWidget(analysisLabel(QStringLiteral("Group"), content, 14));
  _groupButton = new QPushButton(content);
  _groupButton->setObjectName(QStringLiteral("groupSelector"));
  _groupButton->setMinimumWidth(58);
  _groupButton->setCursor(Qt::PointingHandCursor);
  connect(_groupButton, &QPushButton::clicked, this, &FreqSpectrumHome::_openGroupMenu);
  row->addWidget(_groupButton);
  row->addSpacing(4);
  row->addWidget(analysisLabel(QStringLiteral("Total Channels"), content, 14));
  _totalLabel = OrvikCommonUI::buildColorBgLabel(QStringLiteral("0"), kCountColor, 34, content);
  _totalLabel->setObjectName(QStringLiteral("totalChannels"));
  row->addWidget(_totalLabel);
  row->addWidget(analysisLabel(QStringLiteral("Found"), content, 14));
  _foundLabel = OrvikCommonUI::buildColorBgLabel(QStringLiteral("0"), kCountColor, 34, content);
  _foundLabel->setObjectName(QStringLiteral("foundChannels"));
  row->addWidget(_foundLabel);
  row->addStretch(1);
  // "7 / 13" while the analysis runs.
  _analysisProgress = analysisLabel(QString(), content, 14, true);
  _analysisProgress->setObjectName(QStringLiteral("analysisProgress"));
  _analysisProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(_analysisProgress);
  // The notifier and the holder are looked up on the click, so this button needs no rewiring when
  // another receiver is selected.
  _analyze = OrvikButtonFactory::buildOutlinedButton(content, QStringLiteral("Analyze"), {}, [this] {
    _spectrum().analyzeFreeChannels(_holder(), gBusyAddressProvider());
  });
  _analyze->setObjectName(QStringLiteral("analyzeButton"));
  row->addWidget(_analyze);
  // In Analyze's place while it runs: what was measured so far stays in the report.
  _analysisStop = OrvikButtonFactory::buildOutlinedButton(content, QStringLiteral("Stop"), {},
                                                          [this] { _spectrum().stopUploadReport(); });
  _analysisStop->setObjectName(QStringLiteral("analysisStopButton"));
  // Starts hidden, as no analysis is known yet; from then on _refresh shows or hides it from the
  // analysis state.
  _analysisStop->hide();
  row->addWidget(_analysisStop);
  _report = OrvikButtonFactory::buildOutlinedButton(content, QStringLiteral("Report"), {}, [this] { _openReport(); });
  _report->setObjectName(QStringLiteral("reportButton"));
  row->addWidget(_report);

  const QColor titleBackground = VyTheme::surface();
  // A light frame, so the title set into it reads on the dark surface.
  auto* group = new VyGroupWidget(QStringLiteral("Free Channel Analysis"), content, QColor(0x9E, 0xB1, 0xB9),
                                  titleBackground, 8, this);
  group->setObjectName(QStringLiteral("analysisGroup"));
  group->setProperty("preferredWidth", 607);
  // The maximum equals the preferred width, so the group can get narrower than 607 but not wider.
  group->setMaximumWidth(607);

  // The colour given here is only the first one. Later colours arrive through the bindings made in
  // the constructor, and the click does no more than open the dialog.
  _freeKey = OrvikButtonFactory::buildColorBlockButton(QColor::fromRgba(gPassChLineColorProvider().value()), [this] {
    AnalysisLineColorDialog::pick(this, AnalysisLineColorDialog::Line::free);
  });
  _freeKey->setObjectName(QStringLiteral("freeColorKey"));
  _interferenceKey = OrvikButtonFactory::buildColorBlockButton(
      QColor::fromRgba(gNoPassChLineColorProvider().value()),
      [this] { AnalysisLineColorDialog::pick(this, AnalysisLineColorDialog::Line::interference); });
  _interferenceKey->setObjectName(QStringLiteral("interferenceColorKey"));
  auto* freeKey = new ColorKey(_freeKey, QStringLiteral("Free"), group);
  auto* interferenceKey = new ColorKey(_interferenceKey, QStringLiteral("Interference"), group);
  // Set into the group's top border, over its frame.
  freeKey->setProperty("overlay", true);
  interferenceKey->setProperty("overlay", true);
  // The keys are in no layout, so nothing else would give them a size. Free starts at 200 and
  // Interference at 290, which leaves Free 90 pixels.
  freeKey->adjustSize();
  interferenceKey->adjustSize();
  freeKey->move(200, 0);
  interferenceKey->move(290, 0);
  // Raised above the group's other children, which could otherwise cover the keys.
  freeKey->raise();
  interferenceKey->raise();
  return group;
}

QWidget* FreqSpectrumHome::_buildReceiverBox() {
  QWidget* box = framed(this, QStringLiteral("receiverBox"));
  box->setFixedSize(230, 60);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(6, 2, 6, 2);
  auto* device = new QLabel(box);
  device->setPixmap(
      QPixmap(QStringLiteral(":/assets/images/orvik_device.png")).scaledToHeight(46, Qt::SmoothTransformation));
  row->addWidget(device);
  // Starts without blinking; _refresh switches it with the holder's isSynqing.
  _synq = new VyBlinkingButton(
      false,
      [this] {
        // Without a holder the click has no effect.
        if (OrvikChannelNotifier* h = _holder()) h->synq(gBusyAddressProvider());
      },
      QSizeF(60, 36), box);
  _synq->setObjectName(QStringLiteral("synqButton"));
  row->addWidget(_synq);
  auto* mic = new QLabel(box);
  mic->setPixmap(
      QPixmap(QStringLiteral(":/assets/images/microphone.png")).scaledToHeight(36, Qt::SmoothTransformation));
  row->addWidget(mic);
  return box;
}

QWidget* FreqSpectrumHome::_buildSecondRow() {
  auto* rowWidget = new QWidget(this);
  rowWidget->setObjectName(QStringLiteral("spectrumSecondRow"));
  // Narrow windows wrap the row: Run moves up beside the read-outs, the sweep settings take a line of their own.
  auto* row = new AnalysisWrapLayout(rowWidget);

  // Read-outs: the cursor's frequency with its arrows, and its level.
  QWidget* readout = framed(rowWidget, QStringLiteral("readoutBox"));
  readout->setFixedSize(300, 80);
  auto* grid = new QGridLayout(readout);
  grid->setContentsMargins(8, 4, 8, 4);
  grid->setHorizontalSpacing(6);
  grid->addWidget(analysisLabel(QStringLiteral("Frequency"), readout, 14), 0, 0);
  // Shared by both arrows, which differ only in the flag. The step is read on the click, so a step
  // chosen later applies at once.
  auto step = [this](bool right) {
    FreqSpectrumNotifier& s = _spectrum();
    if (right)
      s.goRightFrequency(getSelectedStepValue());
    else
      s.goLeftFrequency(getSelectedStepValue());
  };
  _left = OrvikButtonFactory::buildIconFAB(
      AnalysisIcons::arrow(AnalysisIcons::Arrow::left), [step] { step(false); }, 24, readout);
  _left->setObjectName(QStringLiteral("leftArrow"));
  _right = OrvikButtonFactory::buildIconFAB(
      AnalysisIcons::arrow(AnalysisIcons::Arrow::right), [step] { step(true); }, 24, readout);
  _right->setObjectName(QStringLiteral("rightArrow"));
  _frequency = analysisLabel(QString(), readout, 16, true);
  _frequency->setObjectName(QStringLiteral("frequencyText"));
  _frequency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* frequencyLine = new QHBoxLayout;
  frequencyLine->setSpacing(4);
  frequencyLine->addWidget(_left);
  frequencyLine->addWidget(_right);
  frequencyLine->addWidget(_frequency, 1);
  // The nested layout was made without a parent and belongs to the grid from here on.
  grid->addLayout(frequencyLine, 0, 1);
  grid->addWidget(analysisLabel(QStringLiteral("Strength"), readout, 14), 1, 0);
  _strengthUv = OrvikCommonUI::buildColorBgLabel(QString(), AnalysisChartRules::kSweepColor, 90, readout);
  _strengthUv->setObjectName(QStringLiteral("strengthUv"));
  _strengthDbm = analysisLabel(QString(), readout, 16, true);
  _strengthDbm->setObjectName(QStringLiteral("strengthDbm"));
  // The fixed width keeps the strength line from shifting as the number of digits changes during a
  // sweep.
  _strengthDbm->setFixedWidth(90);
  _strengthDbm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* strengthLine = new QHBoxLayout;
  strengthLine->setSpacing(4);
  strengthLine->addWidget(_strengthUv);
  strengthLine->addStretch(1);
  strengthLine->addWidget(_strengthDbm);
  grid->addLayout(strengthLine, 1, 1);
  row->addWidget(readout);

  // Sweep mode and step.
  QWidget* settings = framed(rowWidget, QStringLiteral("sweepSettings"));
  settings->setFixedSize(385, 80);
  auto* sgrid = new QGridLayout(settings);
  sgrid->setContentsMargins(8, 4, 8, 4);
  sgrid->setSpacing(0);
  sgrid->addWidget(analysisLabel(QStringLiteral("Sweep"), settings, 14), 0, 0);
  auto* modes = new QHBoxLayout;
  modes->setSpacing(0);
  // The order counts: _applyToggles takes button 1 as Continuous, so a mode added in front of it
  // would move the checks.
  for (const auto& [text, name] : {std::pair{QStringLiteral("Single"), QStringLiteral("sweepSingle")},
                                   std::pair{QStringLiteral("Continuous"), QStringLiteral("sweepContinuous")}}) {
    QPushButton* b = toggleButton(text, name, QSize(140, 30), settings);
    const bool continuous = name == u"sweepContinuous";
    connect(b, &QPushButton::clicked, this, [this, continuous] { _setSweepMode(continuous); });
    _sweepButtons << b;
    modes->addWidget(b);
  }
  sgrid->addLayout(modes, 0, 1);
  sgrid->addWidget(analysisLabel(QStringLiteral("Step (kHz)"), settings, 14), 1, 0);
  auto* steps = new QHBoxLayout;
  steps->setSpacing(0);
  // Buttons are made in the order of _stepValues, so one index serves the button, the value and
  // _stepIndex.
  for (int i = 0; i < _stepValues.size(); ++i) {
    QPushButton* b = toggleButton(QString::number(_stepValues[i]),
                                  QStringLiteral("step") + QString::number(_stepValues[i]), QSize(70, 30), settings);
    connect(b, &QPushButton::clicked, this, [this, i] { _setStep(i); });
    _stepButtons << b;
    steps->addWidget(b);
  }
  sgrid->addLayout(steps, 1, 1);
  row->addWidget(settings);

  // Run / Stop, Clear and the peak buttons.
  auto* runArea = new QWidget(rowWidget);
  runArea->setFixedSize(230, 80);
  auto* rgrid = new QGridLayout(runArea);
  rgrid->setContentsMargins(0, 4, 0, 4);
  rgrid->setSpacing(6);
  const QSize buttonSize(106, 34);
  _run = OrvikButtonFactory::buildFilledButton(runArea, QStringLiteral("Run"), buttonSize, {}, [this] {
    OrvikChannelNotifier* holder = _holder();
    const int stepKHz = getSelectedStepValue();
    // Nothing starts without a step or a holder, and the test comes before setMaxHold so that a
    // refused click doesn't wipe the held trace.
    if (stepKHz == 0 || !holder) return;
    // Set before the run starts, so the new points meet an emptied max hold. A single sweep
    // switches the hold off.
    _chart->setMaxHold(_continuous);
    _spectrum().runSpectrum(holder, _continuous, stepKHz);
  });
  _run->setObjectName(QStringLiteral("runButton"));
  _stop = OrvikButtonFactory::buildFilledButton(runArea, QStringLiteral("Stop"), buttonSize, {}, [this] {
    if (OrvikChannelNotifier* h = _holder()) _spectrum().stopSpectrum(h);
  });
  _stop->setObjectName(QStringLiteral("stopButton"));
  // Clears through the notifier; the chart and the read-outs follow from its changed signal like
  // any other change.
  _clear = OrvikButtonFactory::buildFilledButton(runArea, QStringLiteral("Clear"), buttonSize, {},
                                                 [this] { _spectrum().clearSpectrum(); });
  _clear->setObjectName(QStringLiteral("clearButton"));
  _topPeak = OrvikButtonFactory::buildFilledButton(runArea, QStringLiteral("\u25B2 Peak"), buttonSize, {},
                                                   [this] { _spectrum().goTopPeak(); });
  _topPeak->setObjectName(QStringLiteral("topPeakButton"));
  _nextPeak = OrvikButtonFactory::buildFilledButton(runArea, QStringLiteral("\u279C Peak"), buttonSize, {},
                                                    [this] { _spectrum().goNextPeak(); });
  _nextPeak->setObjectName(QStringLiteral("nextPeakButton"));
  for (QWidget* w : {static_cast<QWidget*>(_run), static_cast<QWidget*>(_stop), static_cast<QWidget*>(_clear),
                     static_cast<QWidget*>(_topPeak), static_cast<QWidget*>(_nextPeak)}) {
    // A hidden button keeps its place, so the grid doesn't collapse and the other buttons don't
    // jump when _refresh hides one.
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }
  // Run and Stop share one cell, and _refresh sets which of them is visible.
  rgrid->addWidget(_run, 0, 0);
  rgrid->addWidget(_stop, 0, 0);
  rgrid->addWidget(_clear, 1, 0);
  rgrid->addWidget(_topPeak, 0, 1);
  rgrid->addWidget(_nextPeak, 1, 1);
  row->addWidget(runArea);
  return rowWidget;
}

QWidget* FreqSpectrumHome::_buildChartRow() {
  auto* rowWidget = new QWidget(this);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  _chartArea = new QWidget(rowWidget);
  auto* areaLayout = new QVBoxLayout(_chartArea);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  // Created before the floating buttons, which read its saved settings for their first state and
  // connect to its signals.
  _chart = new FreqSpectrumChart(_chartArea);
  areaLayout->addWidget(_chart);
  // Set once _chart exists, because eventFilter asks it for its plot. The floating children are in
  // no layout, so a resize of this area is what makes them move.
  _chartArea->installEventFilter(this);

  // A child of the chart area but not of its layout; _placeOverlays sets its position.
  _elapsedBox = new QWidget(_chartArea);
  _elapsedBox->setProperty("overlay", true);  // over the chart, as are the buttons and the key below
  auto* elapsedRow = new QHBoxLayout(_elapsedBox);
  elapsedRow->setContentsMargins(0, 0, 0, 0);
  elapsedRow->setSpacing(4);
  auto* clock = new QLabel(_elapsedBox);
  clock->setPixmap(AnalysisIcons::clock(18, QColor(0x26, 0x32, 0x38)));
  elapsedRow->addWidget(clock);
  _elapsed = analysisLabel(QStringLiteral("00:00"), _elapsedBox, 16, true);
  _elapsed->setObjectName(QStringLiteral("elapsedTime"));
  _elapsed->setStyleSheet(QStringLiteral("color: #263238;"));
  elapsedRow->addWidget(_elapsed);

  _exportButton =
      OrvikButtonFactory::buildOutlinedButton(_chartArea, QStringLiteral("Export\u2026"), {}, [this] { _export(); });
  _exportButton->setObjectName(QStringLiteral("exportButton"));
  _exportButton->setProperty("overlay", true);
  _exportButton->setToolTip(QStringLiteral("Save the sweep as MHz,dBm lines (CSV)"));

  _imdToggle = new QPushButton(QStringLiteral("IMD"), _chartArea);
  _imdToggle->setObjectName(QStringLiteral("imdToggle"));
  _imdToggle->setProperty("overlay", true);
  _imdToggle->setCheckable(true);
  _imdToggle->setMinimumSize(60, 30);
  _imdToggle->setStyleSheet(analysisToggleStyleSheet());
  _imdToggle->setToolTip(QStringLiteral("Mark the rack's carriers and their intermodulation products"));
  connect(_imdToggle, &QPushButton::toggled, this, &FreqSpectrumHome::_setShowImd);

  // The level scale's unit, remembered; a click takes the next one.
  _unitButton = new QPushButton(_chartArea);
  _unitButton->setObjectName(QStringLiteral("levelUnitButton"));
  _unitButton->setProperty("overlay", true);
  _unitButton->setMinimumSize(64, 30);
  _unitButton->setStyleSheet(analysisToggleStyleSheet());
  _unitButton->setToolTip(QStringLiteral("Level scale: dBuV, dBm or uV"));
  // Only changes the unit. The button's text follows from unitChanged, so it is right as well when
  // the unit is changed elsewhere.
  connect(_unitButton, &QPushButton::clicked, this,
          [this] { _chart->setLevelUnit(SpectrumAxes::nextUnit(_chart->levelUnit())); });
  // The new name can be wider or narrower, so the buttons beside it have to be placed again.
  connect(_chart->plot(), &SpectrumPlot::unitChanged, _unitButton, [this] {
    _unitButton->setText(SpectrumAxes::unitName(_chart->levelUnit()));
    _placeOverlays();
  });
  // The chart restored its saved unit in its constructor, before the connection above existed, so
  // the first text is set by hand.
  _unitButton->setText(SpectrumAxes::unitName(_chart->levelUnit()));

  // Back to the whole band after a zoom (as do a double-click and Home on the chart).
  _fullBandButton = new QPushButton(QStringLiteral("Full band"), _chartArea);
  _fullBandButton->setObjectName(QStringLiteral("fullBandButton"));
  _fullBandButton->setProperty("overlay", true);
  _fullBandButton->setMinimumSize(84, 30);
  _fullBandButton->setStyleSheet(analysisToggleStyleSheet());
  _fullBandButton->setToolTip(QStringLiteral("Show the whole band (wheel zooms, drag pans, +, -, arrows, Home)"));
  connect(_fullBandButton, &QPushButton::clicked, _chart->plot(), &SpectrumPlot::resetView);
  // Enabled only while zoomed in. It is run once below for the first state, as viewChanged reports
  // later changes only.
  auto zoomed = [this] { _fullBandButton->setEnabled(!_chart->plot()->view().isFull()); };
  connect(_chart->plot(), &SpectrumPlot::viewChanged, _fullBandButton, zoomed);
  zoomed();

  // TV channels over the sweep: on or off, and which country's.
  _tvButton = new QPushButton(QStringLiteral("TV"), _chartArea);
  _tvButton->setObjectName(QStringLiteral("tvButton"));
  _tvButton->setProperty("overlay", true);
  _tvButton->setMinimumSize(56, 30);
  _tvButton->setCheckable(true);
  _tvButton->setStyleSheet(analysisToggleStyleSheet());
  _tvButton->setToolTip(QStringLiteral("TV channels of a country as shaded columns"));
  _tvButton->setChecked(_chart->showsTv());
  // Connected to clicked and not toggled, so the setChecked calls made in code don't open the menu
  // again.
  connect(_tvButton, &QPushButton::clicked, this, [this] {
    _tvButton->setChecked(_chart->showsTv());  // the menu decides
    _openTvMenu();
  });

  // The waterfall under the trace, shown or hidden; the chart remembers which.
  _waterfallButton = new QPushButton(QStringLiteral("Waterfall"), _chartArea);
  _waterfallButton->setObjectName(QStringLiteral("waterfallButton"));
  _waterfallButton->setProperty("overlay", true);
  _waterfallButton->setMinimumSize(84, 30);
  _waterfallButton->setCheckable(true);
  _waterfallButton->setStyleSheet(analysisToggleStyleSheet());
  _waterfallButton->setToolTip(QStringLiteral("A line per pass of a Continuous sweep under the trace"));
  // The saved choice is shown before toggled is connected, so restoring it isn't taken for a
  // click.
  _waterfallButton->setChecked(_chart->showsWaterfall());
  connect(_waterfallButton, &QPushButton::toggled, _chart, &FreqSpectrumChart::setShowWaterfall);
  // Closes a loop with the line above, which ends by itself: setShowWaterfall returns when nothing
  // changes, and setChecked emits nothing for the state the button already has.
  connect(_chart, &FreqSpectrumChart::waterfallShownChanged, _waterfallButton,
          [this] { _waterfallButton->setChecked(_chart->showsWaterfall()); });
  // The elapsed time sits on the trace's bottom margin, which moves when the waterfall comes or goes.
  _chart->plot()->installEventFilter(this);

  // Saved scans beside the live one: a button to load one and a row per loaded scan to hide or remove it.
  _overlayButton = OrvikButtonFactory::buildOutlinedButton(_chartArea, QStringLiteral("Overlay\u2026"), {},
                                                           [this] { _chooseOverlay(); });
  _overlayButton->setObjectName(QStringLiteral("overlayButton"));
  _overlayButton->setProperty("overlay", true);
  _overlayButton->setToolTip(QStringLiteral("Lay a saved scan (CSV) over the sweep"));
  _overlayList = new QWidget(_chartArea);
  _overlayList->setObjectName(QStringLiteral("overlayList"));
  _overlayList->setProperty("overlay", true);
  // Constructed with a parent, the layout installs itself there, so the pointer needn't be kept.
  new QVBoxLayout(_overlayList);
  _overlayList->layout()->setContentsMargins(0, 0, 0, 0);
  _overlayList->layout()->setSpacing(2);
  _overlayList->hide();
  connect(_chart, &FreqSpectrumChart::overlaysChanged, this, &FreqSpectrumHome::_showOverlayList);

  // The strongest peaks of the trace, to tune to with a double-click.
  _peaksButton = new QPushButton(QStringLiteral("Peaks"), _chartArea);
  _peaksButton->setObjectName(QStringLiteral("peaksButton"));
  _peaksButton->setProperty("overlay", true);
  _peaksButton->setMinimumSize(64, 30);
  _peaksButton->setStyleSheet(analysisToggleStyleSheet());
  _peaksButton->setToolTip(QStringLiteral("The ten strongest peaks; Shift+click on the chart places a marker"));
  // Passes the point 4 pixels below the button's lower right corner, which showPeaks uses as the
  // top right corner of its list.
  connect(_peaksButton, &QPushButton::clicked, this,
          [this] { _chart->showPeaks(_peaksButton->mapToGlobal(QPoint(_peaksButton->width(), _peaksButton->height() + 4))); });

  // The key to the marks' colours, over the plot's top left while they are shown.
  _imdLegend = new QWidget(_chartArea);
  _imdLegend->setObjectName(QStringLiteral("imdLegend"));
  _imdLegend->setProperty("overlay", true);
  // Lets taps and the pointer through to the plot, so the key doesn't block tuning or tooltips
  // where it lies.
  _imdLegend->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* legendRow = new QHBoxLayout(_imdLegend);
  legendRow->setContentsMargins(6, 2, 6, 2);
  legendRow->setSpacing(10);
  const std::pair<ImdKind, QString> keys[] = {{ImdKind::carrier, QStringLiteral("Carrier")},
                                              {ImdKind::twoTone3, imdKindName(ImdKind::twoTone3)},
                                              {ImdKind::threeTone3, imdKindName(ImdKind::threeTone3)},
                                              {ImdKind::twoTone5, imdKindName(ImdKind::twoTone5)}};
  for (const auto& [kind, text] : keys) {
    auto* key = new QLabel(QStringLiteral("\u25AE ") + text, _imdLegend);
    key->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(AnalysisChartRules::imdMarkColor(kind).name()));
    legendRow->addWidget(key);
  }
  _imdLegend->hide();

  // Over the plot's top left: where the finished sweep has no level, and why, so a gap is never read as quiet.
  _gapNote = new QLabel(_chartArea);
  _gapNote->setObjectName(QStringLiteral("sweepGapNote"));
  _gapNote->setProperty("overlay", true);
  _gapNote->setAttribute(Qt::WA_TransparentForMouseEvents);
  _gapNote->setStyleSheet(
      QStringLiteral("color: #FFB74D; background: rgba(0, 0, 0, 170); font-weight: 600; padding: 2px 6px;"));
  // Hidden until _refresh has a note for a finished sweep.
  _gapNote->hide();
  row->addWidget(_chartArea, 1);
  _squelch = new AnalysisSquelchColumn(rowWidget);
  row->addWidget(_squelch);
  return rowWidget;
}

bool FreqSpectrumHome::eventFilter(QObject* watched, QEvent* event) {
  // The plot is watched too, since showing the waterfall resizes the plot while the area around it
  // keeps its size. The event is only observed and goes on to its receiver.
  if ((watched == _chartArea || watched == _chart->plot()) &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    _placeOverlays();
  return QWidget::eventFilter(watched, event);
}

// Computes every position from the current sizes and hidden flags, so it can be called as often as
// needed, but only after texts and visibility have been set.
void FreqSpectrumHome::_placeOverlays() {
  _elapsedBox->adjustSize();
  // The plot's lower edge in the area's coordinates: with the waterfall shown it lies well above
  // the bottom of the area.
  const int plotBottom = _chart->plot()->mapTo(_chartArea, QPoint(0, _chart->plot()->height())).y();
  _elapsedBox->move(_chartArea->width() / 2, plotBottom - 10 - _elapsedBox->height());
  _elapsedBox->raise();
  // The chart's buttons from the top right leftwards, wrapping to a second row where the chart is narrow; the
  // key and the gap note at the top left, moved under the buttons when they would meet them.
  constexpr int kLeftLimit = 60, kRightMargin = 26, kTop = 20, kGap = 8;
  // x is the right edge of the next button. In an area 600 wide it starts at 574; a button of 80
  // then covers 494 to 574, and the next one ends at 486.
  const int right = _chartArea->width() - kRightMargin;
  int x = right, y = kTop, rowHeight = 0, firstRowLeft = right, bottom = kTop;
  for (QPushButton* button :
       {_exportButton, _overlayButton, _imdToggle, _unitButton, _tvButton, _waterfallButton, _fullBandButton,
        _peaksButton}) {
    button->adjustSize();
    // Starts a new row when the button would begin left of the limit. The second test keeps a
    // button too wide for any row in the row it opens, instead of leaving an empty one above it.
    if (x - button->width() < kLeftLimit && x != right) {
      x = right;
      y += rowHeight + 6;
      rowHeight = 0;
    }
    button->move(x - button->width(), y);
    button->raise();
    // Ends up as the left edge of the first row's last button, the space the notes have to stay
    // clear of.
    if (y == kTop) firstRowLeft = button->x();
    x -= button->width() + kGap;
    rowHeight = std::max(rowHeight, button->height());
    bottom = std::max(bottom, y + button->height());
  }
  _imdLegend->adjustSize();
  _gapNote->adjustSize();
  // Hidden notes count as 0 wide, so they don't push anything down.
  const int notesWidth = std::max(_imdLegend->isHidden() ? 0 : _imdLegend->width(), _gapNote->isHidden() ? 0 : _gapNote->width());
  // The notes may stand beside the buttons only if there is one row and they end before it: with
  // notes 200 wide, 60 + 200 + 8 = 268 fits when the row begins at 300. Otherwise they go below,
  // at 20 + 30 + 6 = 56 for a row 30 high.
  const bool clear = y == kTop && kLeftLimit + notesWidth + kGap <= firstRowLeft;
  const int notesTop = clear ? 18 : bottom + 6;
  _imdLegend->move(kLeftLimit, notesTop);
  _imdLegend->raise();
  // bottom() is the last row of pixels inside the widget, so adding 4 leaves a gap of 3.
  _gapNote->move(kLeftLimit, _imdLegend->isHidden() ? notesTop : _imdLegend->geometry().bottom() + 4);
  _gapNote->raise();
  _overlayList->adjustSize();
  int listTop = notesTop;
  // The list goes below whichever notes are shown; the gap note, if shown, is the lowest.
  for (QWidget* w : {static_cast<QWidget*>(_imdLegend), static_cast<QWidget*>(_gapNote)})
    if (!w->isHidden()) listTop = std::max(listTop, w->geometry().bottom() + 4);
  // Checked again for the list itself, which can be wider than the notes and reach the buttons
  // where they didn't.
  if (!clear || _overlayList->width() + kLeftLimit + kGap > firstRowLeft) listTop = std::max(listTop, bottom + 6);
  _overlayList->move(kLeftLimit, listTop);
  _overlayList->raise();
}

bool FreqSpectrumHome::loadOverlay(const QString& path, QString* error) { return _chart->loadOverlay(path, error); }

void FreqSpectrumHome::_chooseOverlay() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Lay a saved scan over the sweep"),
                                                    QDir::homePath(), QStringLiteral("Scans (*.csv *.txt);;All files (*)"));
  // An empty path means the dialog was cancelled, which is no error.
  if (path.isEmpty()) return;
  QString error;
  if (!loadOverlay(path, &error))
    VySnackBar::showWarning(this, QFileInfo(path).fileName() + QStringLiteral(" was not loaded: ") + error, 4000);
}

// Builds all rows anew after a change. Removing one shifts the indices of those after it, and
// these are baked into the rows' names, colours and handlers.
void FreqSpectrumHome::_showOverlayList() {
  QLayout* column = _overlayList->layout();
  // Later, not now: this may run inside a click of one of those rows' buttons.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once, because the old row lives on until the event loop runs and would be
      // painted together with the new ones.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands the layout item to the caller, while the widget in it is a separate object with
    // its own deletion.
    delete item;
  }
  const QList<FreqSpectrumChart::Overlay>& overlays = _chart->overlays();
  for (int i = 0; i < overlays.size(); ++i) {
    auto* row = new QWidget(_overlayList);
    row->setObjectName(QStringLiteral("overlay_%1").arg(i));
    row->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 170);"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 2, 2, 2);
    line->setSpacing(6);
    auto* name = new QLabel(QStringLiteral("\u25AC ") + overlays[i].name, row);
    // Uses the overlay's index as the chart does, so the name has the colour of its trace.
    name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(SpectrumOverlay::colour(i).name()));
    line->addWidget(name);
    auto* hide = new QPushButton(overlays[i].visible ? QStringLiteral("Hide") : QStringLiteral("Show"), row);
    hide->setObjectName(QStringLiteral("overlayHide"));
    hide->setStyleSheet(analysisToggleStyleSheet());
    // The handler keeps an index, not an overlay, so it is checked against the list as it is at
    // the click. The state to flip is read then too, not taken from the button's text.
    connect(hide, &QPushButton::clicked, this, [this, i] {
      if (i < _chart->overlays().size()) _chart->setOverlayVisible(i, !_chart->overlays()[i].visible);
    });
    line->addWidget(hide);
    auto* remove = new QPushButton(QStringLiteral("\u00d7"), row);
    remove->setObjectName(QStringLiteral("overlayRemove"));
    remove->setStyleSheet(analysisToggleStyleSheet());
    remove->setToolTip(QStringLiteral("Remove this scan"));
    // An index past the end is ignored by removeOverlay.
    connect(remove, &QPushButton::clicked, this, [this, i] { _chart->removeOverlay(i); });
    line->addWidget(remove);
    column->addWidget(row);
    row->show();  // now, so the list is sized with it below
  }
  // Visibility comes before _placeOverlays, which then places the list at its new size.
  _overlayList->setVisible(!overlays.isEmpty());
  _placeOverlays();
}

void FreqSpectrumHome::_openTvMenu() {
  TvChannelNotifier& tv = gTvChannelProvider();
  // Built for each opening, so it shows the countries and the choice as they are now. popup
  // returns at once, so the menu lives on the heap and deletes itself on closing.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("tvMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* show = menu->addAction(QStringLiteral("Show TV channels"));
  show->setObjectName(QStringLiteral("tvShow"));
  show->setCheckable(true);
  // Set before toggled is connected, so opening the menu doesn't count as a change and writes no
  // settings.
  show->setChecked(_chart->showsTv());
  // Without a country there is no table to show; one has to be picked below first.
  show->setEnabled(!tv.country().isEmpty());
  connect(show, &QAction::toggled, this, [this](bool on) {
    _chart->setShowTv(on);
    _tvButton->setChecked(on);
  });
  menu->addSeparator();
  if (tv.countries().isEmpty()) menu->addAction(QStringLiteral("No TV channel tables"))->setEnabled(false);
  for (int i = 0; i < tv.countries().size(); ++i) {
    const QString key = tv.countries()[i];
    // Named as the control dialog names them; a table without a name shows its key.
    const QString name = i < tv.localizedCountries().size() ? tv.localizedCountries()[i] : key;
    QAction* a = menu->addAction(name);
    a->setObjectName(QStringLiteral("tvCountry_") + key);
    a->setCheckable(true);
    a->setChecked(key == tv.country());
    // triggered also fires for the country already chosen, so picking it again turns hidden
    // columns back on.
    connect(a, &QAction::triggered, this, [this, key] {
      // The country is set asynchronously and the overlay is switched on without waiting for it.
      // The chart rebuilds on the TV notifier's changed signal.
      QCoro::connect(gTvChannelProvider().setCountry(key), this, [] {});
      _chart->setShowTv(true);
      _tvButton->setChecked(true);
    });
  }
  menu->popup(_tvButton->mapToGlobal(QPoint(0, _tvButton->height() + 4)));
}

void FreqSpectrumHome::_setShowImd(bool on) {
  _chart->setShowImd(on);
  // The legend's visibility is set before placing, since _placeOverlays leaves out the width of
  // hidden notes.
  _imdLegend->setVisible(on);
  _placeOverlays();
}

// ---- state ------------------------------------------------------------------------------------------------------

void FreqSpectrumHome::_follow() {
  // Handles a new selection and a changed channel list alike. The spectrum depends on the address
  // alone, while the holder can change under the same address, so each has its own test and
  // connection.
  const ChannelId address = gSelectedAddressProvider().value();
  OrvikChannelNotifier* holder = _holder();
  FreqSpectrumNotifier& spectrum = _spectrum();
  if (address != _address) {
    _address = address;
    logger().debug(QStringLiteral("build, Address = ") + address.text(true));
    disconnect(_spectrumWatch);
    _spectrumWatch = connect(&spectrum, &FreqSpectrumNotifier::changed, this, &FreqSpectrumHome::_scheduleRefresh);
  }
  // The old connection is cut even when the new holder is null, so a receiver no longer shown
  // can't cause refreshes.
  if (holder != _channel) {
    disconnect(_channelWatch);
    _channel = holder;
    if (holder) {
      _channelWatch = connect(holder, &OrvikChannelNotifier::changed, this, &FreqSpectrumHome::_scheduleRefresh);
      // Inside the test, so it runs once for a newly found holder and not on every channel list
      // update.
      holder->initForSpectrumHome();  // runs to its end on its own
    }
  }
  spectrum.initWithAddress(address.address);  // does nothing for the address it has
  // Called directly and not through _scheduleRefresh, so another receiver's values replace the old
  // ones at once, even in the middle of a sweep.
  _refresh();
}

void FreqSpectrumHome::_scheduleRefresh() {
  // A running sweep changes on every point: its read-outs follow at kReadoutMs. Anything else shows at once.
  if (_spectrum().chartState == SpectrumChartState::running) {
    _refreshPending = true;
    // A running timer isn't restarted, so steady changes can't put the refresh off. At 100 ms a
    // tick, fifty changes in a second lead to about ten refreshes.
    if (!_readoutTimer.isActive()) _readoutTimer.start();
  } else {
    // The end of a sweep takes this way, so the final values don't wait for a tick. It also clears
    // the pending flag, and the tick still to come does nothing.
    _refresh();
  }
}

// Writes the whole tab from the current state, so it doesn't matter which signal led here or how
// many were skipped.
void FreqSpectrumHome::_refresh() {
  _refreshPending = false;
  const ChannelId address = gSelectedAddressProvider().value();
  const FreqSpectrumNotifier& s = _spectrum();
  OrvikChannelNotifier* holder = _channel.data();

  _addressLabel->setText(!address.isNone() ? channelLabel(address) : QString());
  // Groups count from 1; anything lower means none is chosen and shows a dash.
  _groupButton->setText(s.analysisGroup >= 1 ? OrvikHelper::toStringAddress(s.analysisGroup) + QStringLiteral(" \u25BC")
                                             : OrvikCommonUI::drawableText(QStringLiteral("\uFF0D \u25BC"),
                                                                           _groupButton->font()));
  if (!address.isNone() && s.analysisGroup >= 1 && s.analysisChannelCount == 0)
    _totalLabel->setText(std::nullopt);  // the count is on its way
  else
    _totalLabel->setText(QString::number(s.analysisChannelCount));
  // Blank while the analysis runs without a find, so 0 shows only as a result or when no analysis
  // is running.
  _foundLabel->setText(s.passCount == 0 && s.analysisState == FreeChannelAnalysisState::analysing
                           ? QString()
                           : QString::number(s.passCount));

  // 0 or less means no cursor and leaves the text empty; 626.5 is shown as 626.500 MHz.
  _frequency->setText(s.selectedFrequency > 0 ? QString::number(s.selectedFrequency, 'f', 3) + QStringLiteral(" MHz")
                                              : QString());
  // Unmeasured spots have a marker value as their level. Without this test it would be converted
  // and shown as if it were a reading.
  const bool hasLevel = s.selectedLevel > SpectrumGrid::kUnmeasured;
  _strengthUv->setText(hasLevel ? OrvikHelper::getString_uV_from_dBuV(s.selectedLevel) : QString());
  _strengthDbm->setText(hasLevel ? OrvikHelper::getString_dBm_From_dBuV(s.selectedLevel) : QString());
  _elapsed->setText(AnalysisChartRules::minutesAndSeconds(s.elapsedSeconds));
  _analysisProgress->setText(s.analysisState == FreeChannelAnalysisState::analysing
                                 ? QStringLiteral("%1 / %2").arg(s.analyzedCount).arg(s.analysisChannelCount)
                                 : QString());
  // Only a finished sweep can have gaps; during a run the missing points are simply still to come.
  const QString gapNote = s.chartState == SpectrumChartState::finish ? s.sweepGapNote() : QString();
  // Placing all the floating widgets costs more than this comparison, so it is done only when the
  // text or the visibility really changes.
  if (gapNote != _gapNote->text() || gapNote.isEmpty() != _gapNote->isHidden()) {
    _gapNote->setText(gapNote);
    _gapNote->setVisible(!gapNote.isEmpty());
    _placeOverlays();
  }
  _synq->setBlinking(holder && holder->isSynqing());

  // Gathers what the controls depend on into one value, and SpectrumTabControls::of decides all of
  // them from it. A new rule belongs there and not in the lines below.
  SpectrumTabState state;
  state.address = address;
  // True when any receiver is busy, not just the selected one.
  state.busy = !gBusyAddressProvider().value().isNone();
  state.sweep = s.chartState;
  state.analysis = s.analysisState;
  state.group = s.analysisGroup;
  state.found = s.passCount;
  const SpectrumTabControls c = SpectrumTabControls::of(state);
  // The widgets are touched only when the outcome differs from the last one. Code that changed one
  // of these properties elsewhere would not be corrected until the outcome changes again.
  if (_shown != c) {
    _shown = c;
    _run->setVisible(c.runShown);
    _run->setEnabled(c.runEnabled);
    _stop->setVisible(c.stopShown);
    _clear->setVisible(c.clearShown);
    _clear->setEnabled(c.clearEnabled);
    _topPeak->setVisible(c.peaksShown);
    _nextPeak->setVisible(c.peaksShown);
    _topPeak->setEnabled(c.peaksEnabled);
    _nextPeak->setEnabled(c.peaksEnabled);
    // Unlike the two peak buttons this one is never hidden, only disabled, so the row of buttons
    // over the chart keeps its places.
    _peaksButton->setEnabled(c.peaksShown && c.peaksEnabled);
    _analyze->setVisible(c.analyzeShown);
    _analysisStop->setVisible(c.analysisStopShown);
    _left->setEnabled(c.arrowsEnabled);
    _right->setEnabled(c.arrowsEnabled);
    _synq->setEnabled(c.synqEnabled);
    _squelch->upButton()->setEnabled(c.squelchEnabled);
    _squelch->downButton()->setEnabled(c.squelchEnabled);
    _groupButton->setEnabled(c.groupEnabled);
    _analyze->setEnabled(c.analyzeEnabled);
    _report->setEnabled(c.reportEnabled);
    _exportButton->setEnabled(c.exportEnabled);
  }

  // The squelch hook: a new level recounts the free channels of the report against its threshold.
  if (holder && holder->sqLevel >= 0 && holder->sqLevel != _lastSqLevel) {
    // Remembered before the timer starts, so further refreshes at the same level don't start
    // another one. Negative levels never get here.
    _lastSqLevel = holder->sqLevel;
    const double threshold = FreeChannelRule::threshold(_lastSqLevel);
    // The address and the threshold are captured by value, so the recount reaches the receiver
    // this level belongs to even if another is selected by then. If the tab is destroyed first,
    // the call is dropped.
    QTimer::singleShot(kSquelchHookDelayMs, this, [address, threshold] {
      OrvikProviders::instance().getSpectrumProvider(address).read().updateFoundChannelWhenSqChanged_dBuV(threshold);
    });
  }
}

void FreqSpectrumHome::_applyToggles() {
  // Button 0 is checked for Single and button 1 for Continuous: with _continuous false, i = 0
  // compares false with false and is checked.
  for (int i = 0; i < _sweepButtons.size(); ++i) _sweepButtons[i]->setChecked((i == 1) == _continuous);
  for (int i = 0; i < _stepButtons.size(); ++i) _stepButtons[i]->setChecked(i == _stepIndex);
}

void FreqSpectrumHome::_setSweepMode(bool continuous) {
  // A running sweep keeps the settings it started with.
  if (_spectrum().chartState != SpectrumChartState::running) _continuous = continuous;
  // Needed even when the mode was refused: the click has already flipped the button, and this puts
  // the check back on the mode in force.
  _applyToggles();
}

// Follows the same rule as the sweep mode. With step 0 in use during a run, a click on button 2
// leaves _stepIndex at 0 and the check returns to button 0.
void FreqSpectrumHome::_setStep(int index) {
  if (_spectrum().chartState != SpectrumChartState::running) _stepIndex = index;
  _applyToggles();
}

void FreqSpectrumHome::_openGroupMenu() {
  const FreqSpectrumNotifier& s = _spectrum();
  QStringList texts;
  for (int g = 1; g <= s.maxGroup; ++g) texts << OrvikHelper::toStringAddress(g);
  // With maxGroup at 0 there is nothing to choose, and no empty menu is opened.
  if (texts.isEmpty()) return;
  QMenu* menu = OrvikCommonUI::createPopupMenu(this, texts);
  menu->setObjectName(QStringLiteral("groupMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Fixed when the menu opens, so the chosen group goes to the receiver whose groups were listed,
  // even if the selection changes while the menu is open.
  const ChannelId address = gSelectedAddressProvider().value();
  connect(menu, &QMenu::triggered, this, [address](QAction* action) {
    // Relies on each menu action carrying its group number as data, not just as text.
    OrvikProviders::instance().getSpectrumProvider(address).read().setAnalysisGroup(action->data().toInt());
  });
  menu->popup(_groupButton->mapToGlobal(QPoint(0, 35)));
}

void FreqSpectrumHome::_openReport() {
  OrvikChannelNotifier* holder = _holder();
  const FreqSpectrumNotifier& s = _spectrum();
  // The dialog needs the report and the receiver's squelch level, so both have to exist.
  if (!holder || !s.report) return;
  FreeChannelUploadDialog::show(this, *s.report, holder->dBuVSQ());
}

// The tab has already changed when this runs, so it is changed back, not prevented. Going back
// calls this again with another tab as previous, and the first test then ends it.
void FreqSpectrumHome::_onFrAnTabChanged(int previous, int) {
  if (previous != kSpectrumTab || _spectrum().chartState != SpectrumChartState::running) return;
  VySnackBar::showWarning(this, kRunningWarning, kWarningMs);
  // Without a callback only the warning appears.
  if (_setTabIndex) _setTabIndex(kSpectrumTab);
}

// ---- export -----------------------------------------------------------------------------------------------------

bool FreqSpectrumHome::exportCsv(const QString& path, QString* error) const {
  // Only measured spots are written; a sweep without any is reported as an error and creates no
  // file.
  const QList<SpectrumSpot> rows = SpectrumCsv::measuredSpots(_spectrum().spotList);
  if (rows.isEmpty()) {
    if (error) *error = QStringLiteral("nothing was measured");
    return false;
  }
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed export leaves
  // an existing file of that name untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    if (error) *error = file.errorString();
    return false;
  }
  file.write(SpectrumCsv::format(rows, SpectrumCsv::Unit::dBm).toUtf8());
  // Also reports an error from the write before it, so this one test covers both.
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

void FreqSpectrumHome::_export() {
  const FreqSpectrumNotifier& s = _spectrum();
  // The suggested name holds the receiver's address and the start frequency without decimals: a
  // start of 626.0 gives 626.
  const QString suggested = QDir::home().filePath(QStringLiteral("sweep_%1_%2.csv")
                                                      .arg(OrvikHelper::toStringAddress(s.address))
                                                      .arg(QString::number(s.startFrequency, 'f', 0)));
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export sweep"), suggested,
                                                    QStringLiteral("CSV files (*.csv)"));
  // A cancelled dialog ends quietly, with neither message.
  if (path.isEmpty()) return;
  QString error;
  if (exportCsv(path, &error))
    VySnackBar::showMessage(this, QStringLiteral("Sweep saved to ") + QFileInfo(path).fileName(), 3000);
  else
    VySnackBar::showWarning(this, QStringLiteral("The sweep could not be saved: ") + error, 3000);
}
