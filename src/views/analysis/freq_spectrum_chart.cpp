/*
 * Shows a receiver's sweep by copying state from its FreqSpectrumNotifier and channel notifier
 * into a SpectrumPlot with a SpectrumWaterfall below it. Change signals end in _schedule, which
 * arms a timer, and _rebuild then reads the current state and pushes it to the plot. _follow moves
 * the subscriptions when the selection or the channel list changes. Overlays, the level unit and
 * finished waterfall passes skip the timer and go straight to their widgets. Taps and the peaks
 * list lead back to the notifier through _selectFrequencyOnChart.
 */
#include "views/analysis/freq_spectrum_chart.h"

#include "my_uikits/vy_line_chart_data.h"
#include "providers/free_channel_upload_plan.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "providers/tv_channel_notifier.h"
#include "utils/vy_shared_preferences.h"
#include "views/analysis/spectrum_markers.h"
#include "views/analysis/spectrum_overlay.h"
#include "views/analysis/spectrum_plot.h"
#include "views/analysis/spectrum_waterfall.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>

#include <QPainter>
#include <QVBoxLayout>
#include <QtNumeric>

#include <algorithm>
#include <cmath>

using namespace AnalysisChartRules;


// Builds the widgets before subscribing, because the callbacks use them. _follow has to run before
// the first _rebuild, since it sets the _address by which _rebuild finds the sweep.
FreqSpectrumChart::FreqSpectrumChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spectrumChart"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _plot = new SpectrumPlot(this);
  _plot->setMaximumHeight(1000);
  _plot->setTooltipText([this](const QPointF& pos) { return _tooltipAt(pos); });
  connect(_plot, &SpectrumPlot::tapped, this, &FreqSpectrumChart::_onTap);
  // Stretch 3 to 1: of 400 pixels the trace gets about 300 and the waterfall 100, as far as their
  // size limits allow.
  layout->addWidget(_plot, 3);
  // Under the trace, as wide, so a frequency sits at the same x in both.
  _waterfall = new SpectrumWaterfall(this);
  _waterfall->setMaximumHeight(360);
  layout->addWidget(_waterfall, 1);
  _waterfall->setVisible(VySharedPreferences::shared().getIntNow(kWaterfallKey) > 0);
  // A zoom or pan of the plot is passed on, so the waterfall's columns stay under the same
  // frequencies.
  connect(_plot, &SpectrumPlot::viewChanged, _waterfall,
          [this] { _waterfall->setView(_plot->view().from, _plot->view().to); });
  _plot->setUnit(SpectrumAxes::unitFromName(VySharedPreferences::shared().getStringNow(kLevelUnitKey)));
  connect(&gTvChannelProvider(), &TvChannelNotifier::changed, this, &FreqSpectrumChart::_schedule);
  // The changed signal is connected before this refresh starts, so a change signalled during it
  // still schedules a rebuild.
  if (VySharedPreferences::shared().getIntNow(kTvOverlayKey) > 0) {
    _showTv = true;
    QCoro::connect(gTvChannelProvider().refreshCountrySetting(), this, [] {});
  }
  _rebuildTimer.setSingleShot(true);
  _rebuildTimer.setInterval(kRebuildMs);
  connect(&_rebuildTimer, &QTimer::timeout, this, &FreqSpectrumChart::_rebuild);

  gSelectedAddressProvider().watch(this, [this](ChannelId) { _follow(); });
  OrvikProviders::instance().chInfoListProvider().watch(this, [this](const auto&) { _follow(); });
  gPassChLineColorProvider().watch(this, [this](quint32) { _schedule(); });
  gNoPassChLineColorProvider().watch(this, [this](quint32) { _schedule(); });
  _follow();
  _rebuild();
}

void FreqSpectrumChart::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), SpectrumPlot::kFrameColor); }

// Also resets when max hold is on already, so a second continuous run doesn't inherit the levels
// of the first.
void FreqSpectrumChart::setMaxHold(bool on) {
  _maxHoldOn = on;
  _maxHold.reset();
  _schedule();
}

void FreqSpectrumChart::setShowWaterfall(bool on) {
  // Ends the round trip with a button that is bound both ways: setting the state it already has
  // writes no settings and emits nothing.
  if (on == showsWaterfall()) return;
  // The trace takes the room back while it is hidden; its lines are kept meanwhile.
  _waterfall->setVisible(on);
  VySharedPreferences& settings = VySharedPreferences::shared();
  settings.setInt(kWaterfallKey, on ? 1 : 0);
  settings.flush();
  Q_EMIT waterfallShownChanged();
}

// Asks isHidden and not isVisible, which would also be false while the whole tab is hidden and
// would then look like the operator's choice.
bool FreqSpectrumChart::showsWaterfall() const { return !_waterfall->isHidden(); }

void FreqSpectrumChart::setShowImd(bool on) {
  if (_showImd == on) return;
  _showImd = on;
  _schedule();
}

// Checks run from cheap to costly and the list is appended to only after a successful parse, so a
// failure leaves the shown overlays as they were. A caller may pass a null error.
bool FreqSpectrumChart::loadOverlay(const QString& path, QString* error) {
  if (_overlays.size() >= SpectrumOverlay::kMaxOverlays) {
    if (error) *error = QStringLiteral("%1 overlays are shown already; remove one first").arg(SpectrumOverlay::kMaxOverlays);
    return false;
  }
  QFile file(path);
  // A scan is a few hundred kilobytes at most; anything far larger is not one.
  constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // Tested before readAll, so an oversized file is never pulled into memory. Exactly 16 MiB still
  // passes.
  if (file.size() > kMaxBytes) {
    if (error) *error = QStringLiteral("the file is too large for a scan");
    return false;
  }
  SpectrumOverlay::ReadError why;
  const std::optional<SpectrumOverlay::Scan> scan = SpectrumOverlay::read(QString::fromUtf8(file.readAll()), &why);
  if (!scan) {
    if (error) *error = why.text();
    return false;
  }
  // completeBaseName drops just the last suffix: "hall.2.csv" is listed as "hall.2".
  _overlays.append({QFileInfo(path).completeBaseName(), scan->points, true});
  _showOverlays();
  return true;
}

void FreqSpectrumChart::setOverlayVisible(int index, bool visible) {
  if (index < 0 || index >= _overlays.size() || _overlays[index].visible == visible) return;
  _overlays[index].visible = visible;
  _showOverlays();
}

// Later overlays move down one index and take the colour of their new place: after removing 0, the
// former 1 is drawn in colour 0.
void FreqSpectrumChart::removeOverlay(int index) {
  if (index < 0 || index >= _overlays.size()) return;
  _overlays.removeAt(index);
  _showOverlays();
}

// Hands the plot the whole set again after a change. The colour comes from the index in _overlays,
// not from the place among the visible ones, so hiding one overlay leaves the others' colours
// alone and the tab's list can use the same index.
void FreqSpectrumChart::_showOverlays() {
  QList<SpectrumPlot::OverlayTrace> shown;
  for (int i = 0; i < _overlays.size(); ++i) {
    if (!_overlays[i].visible) continue;
    SpectrumPlot::OverlayTrace t;
    for (const QPointF& p : _overlays[i].points) t.spots.append({p.x(), p.y(), true});
    t.colour = SpectrumOverlay::colour(i);
    shown.append(std::move(t));
  }
  _plot->setOverlays(shown);
  Q_EMIT overlaysChanged();
}

void FreqSpectrumChart::setShowTv(bool on) {
  if (on == _showTv) return;
  _showTv = on;
  VySharedPreferences& settings = VySharedPreferences::shared();
  settings.setInt(kTvOverlayKey, on ? 1 : 0);
  settings.flush();
  // Loads the table only if there is none yet. Until it arrives _rebuild draws no columns.
  if (on && !gTvChannelProvider().table()) QCoro::connect(gTvChannelProvider().refreshCountrySetting(), this, [] {});
  _schedule();
}

// The plot holds the unit; there is no second copy here to keep in step.
SpectrumAxes::LevelUnit FreqSpectrumChart::levelUnit() const { return _plot->unit(); }

void FreqSpectrumChart::setLevelUnit(SpectrumAxes::LevelUnit unit) {
  if (unit == _plot->unit()) return;
  _plot->setUnit(unit);
  VySharedPreferences& settings = VySharedPreferences::shared();
  settings.setString(kLevelUnitKey, SpectrumAxes::unitName(unit));
  settings.flush();
}

void FreqSpectrumChart::rebuildNow() {
  // Cancels the pending tick, which would otherwise repeat the same rebuild a moment later.
  _rebuildTimer.stop();
  _rebuild();
}

// The address and the channel holder are compared separately, because the holder can appear,
// vanish or be replaced while the selected address stays the same.
void FreqSpectrumChart::_follow() {
  const ChannelId address = gSelectedAddressProvider().value();
  if (address != _address) {
    _address = address;
    _maxHoldOn = false;
    _maxHold.reset();
    _plot->setMarkers({});  // another receiver's band
    // The old receiver's signals are cut before the new ones are connected; otherwise its passes
    // would be added to the new receiver's waterfall.
    disconnect(_spectrumWatch);
    disconnect(_passWatch);
    _waterfall->clear();
    FreqSpectrumNotifier* spectrum = &OrvikProviders::instance().getSpectrumProvider(address).read();
    _spectrumWatch = connect(spectrum, &FreqSpectrumNotifier::changed, this, &FreqSpectrumChart::_schedule);
    _passWatch = connect(spectrum, &FreqSpectrumNotifier::sweepPassFinished, _waterfall,
                         [this](const QList<SpectrumSpot>& spots) { _waterfall->addPass(spots); });
  }
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
  OrvikChannelNotifier* holder = entry ? &entry->read() : nullptr;
  // _channel is a QPointer and reads as null once its holder is destroyed, so a successor counts
  // as a change here.
  if (holder != _channel) {
    disconnect(_channelWatch);
    _channel = holder;
    if (holder) _channelWatch = connect(holder, &OrvikChannelNotifier::changed, this, &FreqSpectrumChart::_schedule);
  }
  _schedule();
}

void FreqSpectrumChart::_schedule() {
  // A running timer is left alone. Restarting it would push the rebuild back with every point, and
  // a fast sweep would never be drawn. Changes at 0, 5 and 10 ms share the one rebuild at about 16
  // ms.
  if (!_rebuildTimer.isActive()) _rebuildTimer.start();
}

// Reads everything afresh instead of tracking what changed, so any number of skipped signals is
// made good by one call.
void FreqSpectrumChart::_rebuild() {
  const FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(_address).read();
  // Without a channel holder the last band and squelch stay.
  if (_channel) {
    _bandStart = _channel->minFrequency;
    _bandEnd = _channel->maxFrequency;
    _threshold = _channel->dBuVSQ();
  }
  const SpectrumChartState state = spectrum.chartState;
  if (state == SpectrumChartState::none) {
    _maxHold.reset();
    _waterfall->clear();
  }
  // Fed once per rebuild with the list as it stands at that tick. It comes before the layout is
  // chosen, so the held trace appears in the same rebuild as its first spots.
  if (_maxHoldOn && state != SpectrumChartState::none) _maxHold.take(spectrum.spotList);
  _layout = SpectrumSeriesLayout::withMaxHold(_maxHoldOn && !_maxHold.isEmpty());
  // A copy, so that the tooltips describe the channels drawn now even if the report changes before
  // the next rebuild.
  _shownChannels = spectrum.report ? spectrum.report->channels : QList<AnalyzedChannelInfo>{};
  _shownState = state;

  _plot->setBand(_bandStart, _bandEnd);
  _plot->setThreshold(_threshold);
  _plot->setTrace(spectrum.spotList);
  // Without a held series the plot gets an empty list, which takes the old held trace away.
  _plot->setHeld(_layout.maxHold >= 0 ? _maxHold.spots(spectrum.spotList) : QList<SpectrumSpot>{});
  _plot->setCursor(spectrum.selectedFrequency);
  _waterfall->setLevelRange(SpectrumAxes::kLevelBottom, _plot->levelTop());

  QList<SpectrumPlot::Line> lines;
  const QColor free = QColor::fromRgba(gPassChLineColorProvider().value());
  const QColor interfered = QColor::fromRgba(gNoPassChLineColorProvider().value());
  // Free or interfered is decided here against the current threshold, so a new squelch level
  // recolours the lines without another analysis.
  for (const AnalyzedChannelInfo& ch : _shownChannels)
    lines.append({ch.frequency, isFreeChannel(ch.strength, _threshold) ? free : interfered, 2});

  if (_showImd) {
    ImdInputs in;
    in.profile = CoordinationProfile::load(VySharedPreferences::shared());
    const AnalysisReport* report = spectrum.report ? &*spectrum.report : nullptr;
    in.carriersKHz = FreeChannelUploadPlan::carriersOnAirKHz(
        report, _threshold, _address, FreeChannelUploadPlan::knownRack(report ? report->group : 0), in.profile);
    in.bandStart = _bandStart;
    in.bandEnd = _bandEnd;
    // A sweep rebuilds at the screen's rate; the products only change with what is on air.
    if (in != _imdInputs) {
      _imdMarks = AnalysisChartRules::imdMarks(in.carriersKHz, in.bandStart, in.bandEnd, in.profile);
      _imdInputs = std::move(in);
    }
  } else {
    // The inputs are emptied together with the marks. If they were kept, switching on again with
    // unchanged carriers would compare equal and leave the marks empty.
    _imdMarks.clear();
    _imdInputs = {};
  }
  // Marks are numbered after the channel lines, the order in which both are appended: with
  // firstAnalysis 2 and five channels the first mark is 7. -1 stands for no marks.
  _layout.firstMark = _imdMarks.isEmpty() ? -1 : _layout.firstAnalysis + int(_shownChannels.size());
  for (const ImdMark& mark : _imdMarks)
    lines.append({mark.frequency, imdMarkColor(mark.kind), mark.count > 1 ? 2.0 : 1.0,  // where several coincide
                  mark.kind == ImdKind::carrier ? std::nan("") : mark.top, mark.kind == ImdKind::carrier});
  _plot->setLines(std::move(lines));

  // Stays empty when the overlay is off or has no table or country, which clears the columns. Both
  // overlap tests are strict: for a band of 606 to 630, a channel of 598 to 606 is left out and
  // one of 606 to 614 is kept.
  QList<SpectrumPlot::TvColumn> tv;
  const std::optional<TvChannelTable>& table = gTvChannelProvider().table();
  if (_showTv && table && !gTvChannelProvider().country().isEmpty())
    for (const ChannelRange& r : table->ranges())
      if (r.end > _bandStart && r.start < _bandEnd) tv.append({r.channel, double(r.start), double(r.end)});
  _plot->setTvColumns(std::move(tv));
  _plot->setTouchEnabled(state != SpectrumChartState::running);
  // Comes last, so that listeners find the plot and the marks already up to date.
  Q_EMIT rebuilt();
}

// Searches by frequency, which needs the trace in ascending order, but measures in pixels, so the
// reach stays the same at any zoom.
int FreqSpectrumChart::_spotNear(double x) const {
  const QList<SpectrumSpot>& spots = _plot->trace();
  if (spots.isEmpty()) return -1;
  const double f = _plot->frequencyAt(x);
  auto it = std::lower_bound(spots.begin(), spots.end(), f,
                             [](const SpectrumSpot& s, double v) { return s.frequency < v; });
  int best = -1;
  double bestDistance = kTouchPixels;
  // lower_bound gives the first spot at or above f, so the nearest is that one or its left
  // neighbour. With spots at 100 and 130 pixels, x = 108 picks the first (8 away) and x = 112
  // picks none.
  for (auto c : {it - 1, it}) {
    if (c < spots.begin() || c >= spots.end()) continue;
    const double d = std::abs(_plot->xOf(c->frequency) - x);
    if (d <= bestDistance) best = int(c - spots.begin()), bestDistance = d;
  }
  return best;
}

// Collects the sweep spot and the channel lines near the pointer under their series numbers from
// _layout and shows the first text that comes back for them.
std::optional<QString> FreqSpectrumChart::_tooltipAt(const QPointF& pos) const {
  QList<VyTouchedSpot> touched;
  const int spot = _spotNear(pos.x());
  if (spot >= 0) {
    const SpectrumSpot& s = _plot->trace().at(spot);
    touched.append({_layout.sweep, spot, QPointF(s.frequency, s.level)});
  }
  for (int i = 0; i < _shownChannels.size(); ++i)
    if (std::abs(_plot->xOf(_shownChannels[i].frequency) - pos.x()) <= kTouchPixels)
      touched.append({_layout.firstAnalysis + i, 0, QPointF(_shownChannels[i].frequency, 0)});
  for (const std::optional<QString>& text :
       spectrumTooltips(touched, _layout, _plot->trace(), _shownChannels, _shownState))
    if (text) return text;
  return std::nullopt;
}

void FreqSpectrumChart::_onTap(const QPointF& pos, Qt::KeyboardModifiers modifiers) {
  if (_shownState == SpectrumChartState::none) return;
  const int spot = _spotNear(pos.x());
  if (spot < 0) return;
  if (modifiers & Qt::ShiftModifier) {
    // A marker, not a tune: the receiver stays where it is. Where many spots share a pixel it takes the strongest
    // of them, so a marker put on a peak sits on its top.
    double best = _plot->trace().at(spot).level;
    double frequency = _plot->trace().at(spot).frequency;
    const QList<SpectrumSpot>& spots = _plot->trace();
    // Walks outwards from the picked spot, left and then right, and stops at the first spot more
    // than a pixel from the tap. If the picked spot is itself farther away, it stays the choice.
    for (int i = spot; i >= 0 && std::abs(_plot->xOf(spots[i].frequency) - pos.x()) <= 1.0; --i)
      if (spots[i].level > best) best = spots[i].level, frequency = spots[i].frequency;
    for (int i = spot + 1; i < spots.size() && std::abs(_plot->xOf(spots[i].frequency) - pos.x()) <= 1.0; ++i)
      if (spots[i].level > best) best = spots[i].level, frequency = spots[i].frequency;
    // Turns the touch distance into a frequency distance: 10 pixels on a plot 1000 wide showing 24
    // MHz give 0.24 MHz. The max keeps a plot without width from dividing by zero.
    const double tolerance = kTouchPixels / std::max(1, _plot->plotRect().width()) * _plot->view().span();
    QList<SpectrumMarkers::Marker> markers;
    for (double f : _plot->markers()) markers.append(SpectrumMarkers::Marker{f});
    QList<double> next;
    for (const SpectrumMarkers::Marker& m : SpectrumMarkers::toggle(markers, frequency, tolerance))
      next.append(m.frequency);
    _plot->setMarkers(next);
    return;
  }
  _selectFrequencyOnChart(_plot->trace().at(spot).frequency);
}

void FreqSpectrumChart::showPeaks(const QPoint& globalPos) {
  // Closing deletes the old popup and _peaksPopup then turns null by itself, so at most one list
  // is open.
  if (_peaksPopup) _peaksPopup->close();
  auto* popup = new QFrame(this, Qt::Popup);
  popup->setObjectName(QStringLiteral("peaksPopup"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(popup);
  column->setContentsMargins(6, 6, 6, 6);
  auto* title = new QLabel(QStringLiteral("Strongest peaks (double-click tunes)"), popup);
  column->addWidget(title);
  auto* list = new QListWidget(popup);
  list->setObjectName(QStringLiteral("peaksList"));
  // Taken once: the list doesn't follow a sweep that goes on while it is open.
  const QList<SpectrumMarkers::Peak> peaks = SpectrumMarkers::strongestPeaks(_plot->trace());
  for (int i = 0; i < peaks.size(); ++i) {
    auto* item = new QListWidgetItem(QStringLiteral("%1.  %2 MHz   %3")
                                         .arg(i + 1)
                                         .arg(QString::number(peaks[i].frequency, 'f', 3),
                                              SpectrumAxes::levelText(peaks[i].level, _plot->unit())),
                                     list);
    // The unrounded frequency is kept for tuning; the text shows three decimals only.
    item->setData(Qt::UserRole, peaks[i].frequency);
  }
  // This row carries no frequency, so a double-click on it just closes the popup.
  if (peaks.isEmpty()) list->addItem(QStringLiteral("No peaks: nothing measured yet"));
  list->setMinimumWidth(list->sizeHintForColumn(0) + 24);
  // Room for up to 12 rows of at least 18 pixels: three rows of 20 make 68 with the margin.
  list->setMinimumHeight(std::min(12, int(list->count())) * std::max(18, list->sizeHintForRow(0)) + 8);
  column->addWidget(list);
  connect(list, &QListWidget::itemDoubleClicked, this, [this, popup](QListWidgetItem* item) {
    const QVariant f = item->data(Qt::UserRole);
    if (f.isValid()) _selectFrequencyOnChart(f.toDouble());
    popup->close();
  });
  popup->adjustSize();
  // globalPos is the popup's top right corner. The width is known only after adjustSize.
  popup->move(globalPos - QPoint(popup->width(), 0));
  popup->show();
  _peaksPopup = popup;
}

void FreqSpectrumChart::_selectFrequencyOnChart(double frequency) {
  FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(_address).read();
  // Asks the notifier and not _shownState, which can be a tick old when a sweep has just started.
  if (spectrum.chartState == SpectrumChartState::running) return;
  spectrum.trySelectFrequency(frequency);  // runs to its end on its own; the holder guards itself
}
