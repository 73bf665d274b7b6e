/*
 * Draws the recorded levels of the selected receiver and turns a click on the chart into the
 * choice of a sample. _follow connects to the monitor and the channel holder of the selected
 * address; their changed signals start a short timer, and _rebuild then composes the complete
 * chart data from the monitor. The touch callbacks given to the chart look the monitor up again
 * when they run and leave the index under the pointer in _lastTouchedIndex, which the delayed
 * selection uses.
 */
#include "views/analysis/freq_monitor_chart.h"

#include "my_uikits/orvik_symbol_painter.h"
#include "my_uikits/vy_line_chart.h"
#include "orvik_connect/orvik_helper.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "views/analysis/analysis_chart_rules.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace AnalysisChartRules;

namespace {
const QColor kFrameColor(0xE8, 0xEC, 0xEE);

QFont weightedFont(int pixels, int weight) {
  QFont f;
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  return f;
}

FreqMonitorNotifier& monitorOf(ChannelId id) { return OrvikProviders::instance().getRfMonitorProvider(id).read(); }

// One level line in seconds since `start`, with the dot on the selected sample.
VyLineSeries levelLine(const QList<QPointF>& samples, double start, double cursorTime, const QColor& color) {
  VyLineSeries line;
  line.spots.reserve(samples.size());
  int dotAt = -1;
  for (qsizetype i = 0; i < samples.size(); ++i) {
    // Only the drawn time is shifted: with start 100 a sample taken at 103.5 is drawn at 3.5,
    // while the cursor is compared with the unshifted 103.5.
    line.spots.append({samples[i].x() - start, samples[i].y()});
    if (samples[i].x() == cursorTime) dotAt = int(i);
  }
  line.color = color;
  line.width = 1.5;
  // When no sample has exactly the cursor's time, dotAt stays -1 and the line gets no dot. Among
  // samples with the same time the last one has it.
  if (dotAt >= 0) {
    line.showDot = [dotAt](const QPointF&, int index) { return index == dotAt; };
    line.dotPainter = [](const QPointF& spot, const VyLineSeries& series, int) -> std::shared_ptr<const VyDotPainter> {
      // The axis ends at kLevelTop, so a higher level is marked by a symbol instead of the circle.
      if (spot.y() > kLevelTop) return std::make_shared<OrvikSymbolPainter>(darkened(series.color));
      return std::make_shared<VyCircleDotPainter>(2, series.color, 3, Qt::white);
    };
  }
  return line;
}
}  // namespace

FreqMonitorChart::FreqMonitorChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("monitorChart"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _chart = new VyLineChart(this);
  _chart->setObjectName(QStringLiteral("monitorLineChart"));
  _chart->setContentsMargins(12, 14, 18, 0);
  _chart->setMaximumHeight(1000);
  layout->addWidget(_chart);
  _rebuildTimer.setSingleShot(true);
  _rebuildTimer.setInterval(kRebuildMs);
  connect(&_rebuildTimer, &QTimer::timeout, this, &FreqMonitorChart::_rebuild);
  gSelectedAddressProvider().watch(this, [this](ChannelId) { _follow(); });
  OrvikProviders::instance().chInfoListProvider().watch(this, [this](const auto&) { _follow(); });
  // The first picture is drawn at once by _rebuild; the timer that _follow has started draws it
  // once more a little later.
  _follow();
  _rebuild();
}

void FreqMonitorChart::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kFrameColor); }

void FreqMonitorChart::rebuildNow() {
  // Drops the pending rebuild, which would only repeat this one.
  _rebuildTimer.stop();
  _rebuild();
}

void FreqMonitorChart::_follow() {
  const ChannelId address = gSelectedAddressProvider().value();
  // The test of _monitorWatch serves the first call, when the selected address may equal the
  // default _address and still nothing is connected.
  if (address != _address || !_monitorWatch) {
    _address = address;
    disconnect(_monitorWatch);
    _monitorWatch = connect(&monitorOf(address), &FreqMonitorNotifier::changed, this, &FreqMonitorChart::_schedule);
  }
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
  OrvikChannelNotifier* holder = entry ? &entry->read() : nullptr;
  // Compared by holder, not by address, since a change of the channel list can bring another
  // holder for the same address.
  if (holder != _channel) {
    disconnect(_channelWatch);
    _channel = holder;
    if (holder) _channelWatch = connect(holder, &OrvikChannelNotifier::changed, this, &FreqMonitorChart::_schedule);
  }
  _schedule();
}

void FreqMonitorChart::_schedule() {
  // A running timer is left alone, so a burst of changes is drawn 40 ms after its first one.
  // Starting it again each time would put the drawing off for as long as changes keep coming
  // faster than that.
  if (!_rebuildTimer.isActive()) _rebuildTimer.start();
}

void FreqMonitorChart::_rebuild() {
  const FreqMonitorNotifier& monitor = monitorOf(_address);
  // Without a channel holder the last threshold known stays in use.
  if (_channel) _threshold = _channel->dBuVSQ();
  _startTime = monitor.startTime;
  _lastTime = monitor.lastTime;
  _running = monitor.chartState == SpectrumChartState::running;
  const TimeWindow window = monitorWindow(_startTime, _lastTime);

  VyLineChartData d;
  d.minX = window.from;
  d.maxX = window.to;
  d.minY = 0;
  d.maxY = kLevelTop;
  d.background = Qt::black;
  d.clip = VyClipData::all();
  d.grid.show = true;
  d.titles.left = {true, 40, 10, [](double v) -> std::optional<VyAxisLabel> {
                     if (std::optional<QString> text = levelLabel(v))
                       return VyAxisLabel{*text, weightedFont(14, QFont::Bold), Qt::black, 3};
                     return std::nullopt;
                   }};
  d.titles.bottom = {true, 40, 5, [this](double v) -> std::optional<VyAxisLabel> {
                       if (std::optional<QString> text = timeLabel(v, _lastLabel))
                         return VyAxisLabel{*text, weightedFont(14, QFont::DemiBold), QColor(0x45, 0x5A, 0x64), 0};
                       return std::nullopt;
                     }};

  // The order of the series is fixed: squelch is 0, line A is 1 and line B is 2. The touch
  // callbacks below tell the lines apart by these numbers.
  VyLineSeries squelch;
  squelch.spots = {{window.from, _threshold}, {window.to, _threshold}};
  squelch.color = Qt::red;
  squelch.width = 2;
  squelch.cap = Qt::RoundCap;
  d.series.append(squelch);
  d.series.append(levelLine(monitor.spotsA(), _startTime, monitor.cursorTime, kLineAColor));
  if (monitor.showsTwoAntennas)
    d.series.append(levelLine(monitor.spotsB(), _startTime, monitor.cursorTime, kLineBColor));

  d.touch.enabled = !_running;
  d.touch.threshold = 10;
  d.touch.tooltip.background = QColor(0x60, 0x7D, 0x8B);
  d.touch.tooltip.cornerRadius = 4;
  d.touch.tooltip.padding = QMarginsF(16, 8, 16, 8);
  d.touch.tooltip.margin = 16;
  d.touch.tooltip.maxContentWidth = 120;
  d.touch.tooltip.fitInsideVertically = false;
  d.touch.tooltipItems = [this](const QList<VyTouchedSpot>& touched) {
    const FreqMonitorNotifier& m = monitorOf(_address);
    QList<std::optional<VyTooltipItem>> items;
    for (const VyTouchedSpot& t : touched) {
      const QList<QPointF>* samples = t.seriesIndex == 1 ? &m.spotsA() : t.seriesIndex == 2 ? &m.spotsB() : nullptr;
      // The squelch line has no tooltip, and an index past the samples held now is refused. The
      // empty entry keeps the list at one item per touched spot.
      if (!samples || t.spotIndex < 0 || t.spotIndex >= samples->size()) {
        items.append(std::nullopt);
        continue;
      }
      _lastTouchedIndex = t.spotIndex;
      items.append(VyTooltipItem{OrvikHelper::getString_uV_from_dBuV(samples->at(t.spotIndex).y()),
                                 weightedFont(15, QFont::Bold), t.seriesIndex == 1 ? kLineAColor : kLineBColor,
                                 Qt::AlignHCenter});
    }
    return items;
  };
  d.touch.onTouch = [this](VyTouchEvent event, const QList<VyTouchedSpot>& touched) {
    // The tooltip pass may not have run for this pointer position: take the index from the touch itself.
    for (const VyTouchedSpot& t : touched)
      if (t.seriesIndex == 1 || t.seriesIndex == 2) _lastTouchedIndex = t.spotIndex;
    // Other touch events just record the index; the selection waits for the end of the tap.
    if (event == VyTouchEvent::tapUp) _delaySelectSpotOnChart();
  };
  _chart->setData(std::move(d));
}

void FreqMonitorChart::_delaySelectSpotOnChart() {
  if (monitorOf(_address).chartState == SpectrumChartState::running) return;
  // Copied now, so moving the pointer during the 100 ms delay does not change which sample is
  // picked.
  const int index = _lastTouchedIndex;
  QTimer::singleShot(kSelectDelayMs, this, [this, index] { monitorOf(_address).selectSpotOnChart(index); });
}
