#include "views/analysis/freq_spectrum_chart.h"

#include "my_uikits/orvik_symbol_painter.h"
#include "my_uikits/vy_line_chart.h"
#include "providers/free_channel_upload_plan.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "utils/vy_shared_preferences.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QtNumeric>

using namespace AnalysisChartRules;

namespace {
// The labels are drawn on a light frame around the black plot, so they read on the dark theme.
const QColor kFrameColor(0xE8, 0xEC, 0xEE);

QFont boldFont(int pixels, int weight = QFont::Bold) {
  QFont f;
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  return f;
}

std::shared_ptr<const VyDotPainter> levelDot(const QPointF& spot, const VyLineSeries& series) {
  if (spot.y() > kLevelTop) return std::make_shared<OrvikSymbolPainter>(darkened(series.color));
  return std::make_shared<VyCircleDotPainter>(2, series.color, 3, Qt::white);
}
}  // namespace

FreqSpectrumChart::FreqSpectrumChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spectrumChart"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _chart = new VyLineChart(this);
  _chart->setObjectName(QStringLiteral("spectrumLineChart"));
  _chart->setContentsMargins(12, 14, 18, 0);
  _chart->setMaximumHeight(1000);
  layout->addWidget(_chart);
  _rebuildTimer.setSingleShot(true);
  _rebuildTimer.setInterval(kRebuildMs);
  connect(&_rebuildTimer, &QTimer::timeout, this, &FreqSpectrumChart::_rebuild);

  gSelectedAddressProvider().watch(this, [this](int) { _follow(); });
  OrvikProviders::instance().chInfoListProvider().watch(this, [this](const auto&) { _follow(); });
  gPassChLineColorProvider().watch(this, [this](quint32) { _schedule(); });
  gNoPassChLineColorProvider().watch(this, [this](quint32) { _schedule(); });
  _follow();
  _rebuild();
}

void FreqSpectrumChart::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kFrameColor); }

void FreqSpectrumChart::setMaxHold(bool on) {
  _maxHoldOn = on;
  _maxHold.reset();
  _schedule();
}

void FreqSpectrumChart::setShowImd(bool on) {
  if (_showImd == on) return;
  _showImd = on;
  _schedule();
}

void FreqSpectrumChart::rebuildNow() {
  _rebuildTimer.stop();
  _rebuild();
}

void FreqSpectrumChart::_follow() {
  const int address = gSelectedAddressProvider().value();
  if (address != _address) {
    _address = address;
    _maxHoldOn = false;
    _maxHold.reset();
    disconnect(_spectrumWatch);
    FreqSpectrumNotifier* spectrum = &OrvikProviders::instance().getSpectrumProvider(address).read();
    _spectrumWatch = connect(spectrum, &FreqSpectrumNotifier::changed, this, &FreqSpectrumChart::_schedule);
  }
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(address);
  OrvikChannelNotifier* holder = entry ? &entry->read() : nullptr;
  if (holder != _channel) {
    disconnect(_channelWatch);
    _channel = holder;
    if (holder) _channelWatch = connect(holder, &OrvikChannelNotifier::changed, this, &FreqSpectrumChart::_schedule);
  }
  _schedule();
}

void FreqSpectrumChart::_schedule() {
  if (!_rebuildTimer.isActive()) _rebuildTimer.start();
}

void FreqSpectrumChart::_rebuild() {
  const FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(_address).read();
  // Without a channel holder the last band and squelch stay.
  if (_channel) {
    _bandStart = _channel->minFrequency;
    _bandEnd = _channel->maxFrequency;
    _threshold = _channel->dBuVSQ();
  }
  const SpectrumChartState state = spectrum.chartState;
  if (state == SpectrumChartState::none) _maxHold.reset();
  if (_maxHoldOn && state != SpectrumChartState::none) _maxHold.take(spectrum.spotList);
  _layout = SpectrumSeriesLayout::withMaxHold(_maxHoldOn && !_maxHold.isEmpty());
  _shownSpots = spectrum.spotList;
  _shownChannels = spectrum.report ? spectrum.report->channels : QList<AnalyzedChannelInfo>{};
  _shownState = state;

  VyLineChartData d;
  d.minX = _bandStart;
  d.maxX = _bandEnd;
  d.minY = 0;
  d.maxY = kLevelTop;
  d.background = Qt::black;
  d.clip = VyClipData::all();
  d.titles.left = {true, 40, 10, [](double v) -> std::optional<VyAxisLabel> {
                     if (std::optional<QString> text = levelLabel(v))
                       return VyAxisLabel{*text, boldFont(14), Qt::black, 3};
                     return std::nullopt;
                   }};
  d.titles.bottom = {true, 40, 0, [start = _bandStart, end = _bandEnd](double v) -> std::optional<VyAxisLabel> {
                       if (std::optional<QString> text = bandLabel(v, start, end))
                         return VyAxisLabel{*text, boldFont(16, QFont::DemiBold), QColor(0x45, 0x5A, 0x64), 7};
                       return std::nullopt;
                     }};

  VyLineSeries squelch;
  squelch.spots = {{_bandStart, _threshold}, {_bandEnd, _threshold}};
  squelch.color = Qt::red;
  squelch.width = 2;
  squelch.cap = Qt::RoundCap;
  d.series.append(squelch);

  auto toPoints = [](const QList<SpectrumSpot>& spots) {
    QList<QPointF> points;
    points.reserve(spots.size());
    // Unmeasured spots break the line: a stretch the sweep has no level for is a gap, not a quiet band.
    for (const SpectrumSpot& s : spots)
      points.append({s.frequency, s.level == SpectrumGrid::kUnmeasured ? qQNaN() : s.level});
    return points;
  };
  if (_layout.maxHold >= 0) {
    VyLineSeries held;
    held.spots = toPoints(_maxHold.spots(spectrum.spotList));
    held.color = QColor(0xFF, 0xD5, 0x4F, 0xB0);
    held.width = 1;
    d.series.append(held);
  }
  VyLineSeries sweep;
  sweep.spots = toPoints(spectrum.spotList);
  sweep.color = kSweepColor;
  sweep.width = 1;
  sweep.filled = true;
  sweep.fillColor = QColor(kSweepColor.red(), kSweepColor.green(), kSweepColor.blue(), qRound(0.3 * 255));
  if (spectrum.selectedFrequency > 0) {
    // Compared on the 25 kHz grid: the cursor and the spots come from different sums of the same steps.
    const int cursorKHz = SpectrumGrid::toKHz(spectrum.selectedFrequency);
    sweep.showDot = [cursorKHz](const QPointF& spot, int) { return SpectrumGrid::toKHz(spot.x()) == cursorKHz; };
    sweep.dotPainter = [](const QPointF& spot, const VyLineSeries& series, int) { return levelDot(spot, series); };
  }
  d.series.append(sweep);

  const QColor free = QColor::fromRgba(gPassChLineColorProvider().value());
  const QColor interfered = QColor::fromRgba(gNoPassChLineColorProvider().value());
  for (const AnalyzedChannelInfo& ch : _shownChannels) {
    VyLineSeries line;
    line.spots = {{ch.frequency, 0}, {ch.frequency, kLevelTop}};
    line.color = isFreeChannel(ch.strength, _threshold) ? free : interfered;
    line.width = 2;
    line.cap = Qt::SquareCap;
    d.series.append(line);
  }

  if (_showImd) {
    ImdInputs in;
    in.profile = CoordinationProfile::load(VySharedPreferences::shared());
    const AnalysisReport* report = spectrum.report ? &*spectrum.report : nullptr;
    in.carriersKHz = FreeChannelUploadPlan::carriersOnAirKHz(
        report, _threshold, _address, FreeChannelUploadPlan::knownRack(report ? report->group : 0), in.profile);
    in.bandStart = _bandStart;
    in.bandEnd = _bandEnd;
    // A sweep rebuilds 25 times a second; the products only change with what is on air.
    if (in != _imdInputs) {
      _imdMarks = AnalysisChartRules::imdMarks(in.carriersKHz, in.bandStart, in.bandEnd, in.profile);
      _imdInputs = std::move(in);
    }
  } else {
    _imdMarks.clear();
    _imdInputs = {};
  }
  _layout.firstMark = _imdMarks.isEmpty() ? -1 : int(d.series.size());
  for (const ImdMark& mark : _imdMarks) {
    VyLineSeries line;
    line.spots = {{mark.frequency, 0}, {mark.frequency, mark.top}};
    line.color = imdMarkColor(mark.kind);
    line.width = mark.count > 1 ? 2 : 1;  // where several products coincide
    if (mark.kind == ImdKind::carrier) {
      line.showDot = [](const QPointF& spot, int) { return spot.y() > 0; };
      line.dotPainter = [](const QPointF&, const VyLineSeries& series, int) {
        return std::make_shared<VyCircleDotPainter>(3, series.color, 1, Qt::white);
      };
    }
    d.series.append(line);
  }

  d.touch.enabled = state != SpectrumChartState::running;
  d.touch.threshold = 10;
  d.touch.touchedIndicator = [](const VyLineSeries&, int) {
    return VyTouchedIndicator{Qt::transparent, 1, std::make_shared<VySquareDotPainter>(1, Qt::blue, 1, Qt::blue)};
  };
  d.touch.tooltip.background = QColor(0x80, 0x80, 0x80, 0x50);
  d.touch.tooltip.cornerRadius = 4;
  d.touch.tooltip.padding = QMarginsF(16, 8, 16, 8);
  d.touch.tooltip.margin = 16;
  d.touch.tooltip.maxContentWidth = 120;
  d.touch.tooltip.fitInsideVertically = true;
  d.touch.tooltipItems = [this](const QList<VyTouchedSpot>& touched) {
    QList<std::optional<VyTooltipItem>> items;
    for (const std::optional<QString>& text :
         spectrumTooltips(touched, _layout, _shownSpots, _shownChannels, _shownState)) {
      if (text)
        items.append(VyTooltipItem{*text, boldFont(14), Qt::white, Qt::AlignHCenter});
      else
        items.append(std::nullopt);
    }
    return items;
  };
  d.touch.onTouch = [this](VyTouchEvent event, const QList<VyTouchedSpot>& touched) {
    if (event != VyTouchEvent::tapUp || _shownState == SpectrumChartState::none || touched.isEmpty()) return;
    for (const VyTouchedSpot& t : touched)
      if (t.seriesIndex == _layout.sweep) _selectFrequencyOnChart(t.spot.x());
  };
  _chart->setData(std::move(d));
  Q_EMIT rebuilt();
}

void FreqSpectrumChart::_selectFrequencyOnChart(double frequency) {
  FreqSpectrumNotifier& spectrum = OrvikProviders::instance().getSpectrumProvider(_address).read();
  if (spectrum.chartState == SpectrumChartState::running) return;
  spectrum.trySelectFrequency(frequency);  // runs to its end on its own; the holder guards itself
}
