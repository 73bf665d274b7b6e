/*
 * Shows a frequency sweep in a widget and turns mouse, wheel and key input into zooming, panning
 * and tap signals. Spots are reduced to one level range per pixel column and written into the
 * cached image _layer, which paintEvent copies to the screen before it draws the squelch line,
 * dots, markers and tooltip on top. View, traces and overlays shape the columns; unit, lines and
 * TV channels touch just the image; cursor, threshold and markers need a repaint alone. Code that
 * changes something drawn into the image must therefore clear _layerValid or rewrite the columns
 * concerned.
 */
#include "views/analysis/spectrum_plot.h"

#include "views/analysis/analysis_chart_rules.h"
#include "views/analysis/spectrum_markers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

using namespace SpectrumAxes;

namespace {
const QColor kPlotBackground = Qt::black;
// Alpha 0x70 is 112 of 255, so a grid line covers about 44 % of what lies under it.
const QColor kGridColor(0x60, 0x7D, 0x8B, 0x70);
const QColor kTickColor(0x45, 0x5A, 0x64);
const QColor kHeldColor(0xFF, 0xD5, 0x4F);
// Every other TV channel: a blue tint over the black plot and over the sweep's fill.
const QColor kTvShadeBack(0x12, 0x1E, 0x3A);
const QColor kTvShadeFill(0x19, 0x56, 0x3F);
const QColor kTvNumberColor(0x3F, 0x6F, 0xB5);
constexpr double kWheelStep = 0.8;  // span per wheel notch
// Span factor of the plus key; minus uses the inverse, so 0.5 and 2 undo each other unless the
// view was clamped in between.
constexpr double kKeyZoom = 0.5;
constexpr double kKeyPan = 0.1;  // of the span

// The sweep's fill at 30 % over the black plot, as one opaque colour: the trace is then written, not blended.
QColor fillColor() {
  // The result has to be opaque because _paintColumns stores it as a finished pixel value; a
  // channel of 200 becomes 60.
  const QColor c = AnalysisChartRules::kSweepColor;
  return QColor(qRound(c.red() * 0.3), qRound(c.green() * 0.3), qRound(c.blue() * 0.3));
}

// Sizes are in pixels, not points, because the label offsets and margins around them are fixed
// pixel counts too.
QFont pixelFont(int pixels, int weight) {
  QFont f;
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  return f;
}
}  // namespace

SpectrumPlot::SpectrumPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spectrumPlot"));
  // Without tracking, Qt sends move events while a button is held and at no other time, and the
  // tooltip could not follow a hovering pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the widget before a paint, so paintEvent has to cover every pixel itself;
  // the layer does that with its frame and its columns.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// ---- data -------------------------------------------------------------------------------------------------------

void SpectrumPlot::setBand(double start, double end) {
  const SpectrumView before = _view;
  _view.setBand(start, end);
  if (_view == before) return;
  _afterViewChange();
}

// Brings the stored copy up to date and reports what moved. The grid counts as the same when the
// length and the first and last frequency match; then spots are compared one by one and the result
// spans the first to the last difference. Changes at 4 and 9 give {4, 9}, including the equal
// spots between them. With no change, a list of 100 gives {100, -1}, which callers recognise by
// first > last.
std::pair<int, int> SpectrumPlot::_take(Trace& trace, const QList<SpectrumSpot>& spots, bool& whole) {
  whole = false;
  if (trace.spots.size() != spots.size() ||
      (!spots.isEmpty() && (trace.spots.first().frequency != spots.first().frequency ||
                            trace.spots.last().frequency != spots.last().frequency))) {
    // Element by element, so the holder's list is never shared and never copied on its next write.
    trace.spots.resize(spots.size());
    std::copy(spots.cbegin(), spots.cend(), trace.spots.begin());
    whole = true;
    return {0, int(spots.size()) - 1};
  }
  int first = int(spots.size()), last = -1;
  const SpectrumSpot* src = spots.constData();
  for (int i = 0; i < spots.size(); ++i) {
    if (src[i] == trace.spots.at(i)) continue;
    trace.spots[i] = src[i];
    first = std::min(first, i);
    last = i;
  }
  return {first, last};
}

void SpectrumPlot::setTrace(const QList<SpectrumSpot>& spots) {
  bool whole = false;
  const auto changed = _take(_trace, spots, whole);
  _traceChanged(_trace, changed, whole);
}

void SpectrumPlot::setHeld(const QList<SpectrumSpot>& spots) {
  bool whole = false;
  const auto changed = _take(_held, spots, whole);
  _traceChanged(_held, changed, whole);
}

// Chooses between a full rebuild and a strip. A new grid or a new level scale shifts the whole
// picture; otherwise just the pixel columns touched by the changed spots are reduced again,
// written into the layer and repainted.
void SpectrumPlot::_traceChanged(Trace& trace, std::pair<int, int> changed, bool whole) {
  // A trace that has just been emptied reports {0, -1} with whole set, so the second test is what
  // lets its old picture be removed.
  if (changed.first > changed.second && !whole) return;
  // Kept for comparison: yOf scales by _levelTop, so another top moves every row of every trace
  // and a strip would no longer fit its neighbours.
  const double top = _levelTop;
  _updateLevelTop();
  const int columns = plotRect().width();
  if (whole || top != _levelTop || !_layerValid) {
    // Everything moves: redrawn on the next paint.
    if (whole) reduceColumns(trace.spots, _view.from, _view.to, columns, 0, columns - 1, trace.columns);
    _layerValid = false;
    _lastUpdate = rect();
    update();
    return;
  }
  const int c0 = columnsOfSpot(trace.spots, changed.first, _view.from, _view.to, columns).first;
  const int c1 = columnsOfSpot(trace.spots, changed.second, _view.from, _view.to, columns).second;
  if (c0 > c1) return;
  // Only the rows between the old and the new line change (below both the fill was and stays): what floats over
  // the plot's top (the chart's buttons) is then seldom repainted with it.
  const QRect plot = plotRect();
  // One past the last row. QRect::bottom() is one less, so the edge is computed from the height
  // here and in the painting code.
  const int bottom = plot.top() + plot.height();
  int rowTop = bottom, rowLow = plot.top();
  auto span = [&] {
    for (int c = c0; c <= c1 && size_t(c) < trace.columns.size(); ++c) {
      const TraceColumn& col = trace.columns[size_t(c)];
      if (!col.has()) {
        rowLow = bottom;  // a gap: the background down to the bottom
        continue;
      }
      rowTop = std::min(rowTop, int(std::floor(yOf(col.hi))));
      rowLow = std::max(rowLow, int(std::ceil(yOf(col.lo))));
    }
  };
  // Called before and after the reduction, because the lambda reads trace.columns as they stand
  // and the repaint must cover both the old line and the new one. If the old line filled rows 200
  // to 210 and the new one fills 180 to 190, the range becomes 180 to 210, and 178 to 212 with the
  // margin.
  span();
  reduceColumns(trace.spots, _view.from, _view.to, columns, c0, c1, trace.columns);
  span();
  // The layer has to hold the new columns before the update is served, since paintEvent just
  // copies a layer that is marked valid.
  _paintColumns(c0, c1);
  rowTop = std::clamp(rowTop - 2, plot.top(), bottom);
  rowLow = std::clamp(rowLow + 2, rowTop, bottom);
  _lastUpdate = QRect(plot.left() + c0, rowTop, c1 - c0 + 1, rowLow - rowTop);
  update(_lastUpdate);
  // The dot rides on the trace: a new level under it moves it.
  if (_cursorDrawn != _cursorRect()) {
    update(_cursorDrawn);
    update(_cursorRect());
  }
}

void SpectrumPlot::setThreshold(double dBuV) {
  if (dBuV == _threshold) return;
  _threshold = dBuV;
  // The squelch line is drawn on each paint and is not part of the layer, so the image stays
  // valid.
  update();
}

void SpectrumPlot::setLines(QList<Line> lines) {
  if (lines == _lines) return;
  _lines = std::move(lines);
  // They live in the cached image with the trace; they change with an analysis' progress, not with every point.
  _layerValid = false;
  update();
}

void SpectrumPlot::setCursor(double mhz) {
  if (mhz == _cursor) return;
  // A running sweep moves it with every point: only where the dot was and where it goes are repainted.
  update(_cursorDrawn);
  _cursor = mhz;
  // Must follow the assignment, as _cursorRect works from _cursor; the old place comes from
  // _cursorDrawn, noted by the last paint.
  update(_cursorRect());
}

// Gives the dot's position, or nothing when the cursor is off, out of view, off the sweep's grid
// or on a spot without a measured level.
std::optional<QPointF> SpectrumPlot::_cursorPoint() const {
  if (_cursor <= 0 || _cursor < _view.from || _cursor > _view.to) return std::nullopt;
  // On the 25 kHz grid by index: the cursor and the spots come from different sums of the same steps.
  const QList<SpectrumSpot>& spots = _trace.spots;
  const int i = spots.isEmpty() ? -1
                                : qRound((SpectrumGrid::toKHz(_cursor) - SpectrumGrid::toKHz(spots.first().frequency)) /
                                         double(SpectrumGrid::kGridKHz));
  // The rounded index is just a candidate and the kHz comparison confirms it. With a first spot at
  // 470.000, a cursor at 470.050 gives 50 / 25 = 2 and matches spot 2; one at 470.060 also rounds
  // to 2 but differs from 470.050, so there is no dot. Levels within half a dB of kUnmeasured
  // count as unmeasured.
  if (i < 0 || i >= spots.size() || SpectrumGrid::toKHz(spots[i].frequency) != SpectrumGrid::toKHz(_cursor) ||
      spots[i].level <= SpectrumGrid::kUnmeasured + 0.5)
    return std::nullopt;
  return QPointF(xOf(_cursor), yOf(spots[i].level));
}

QRect SpectrumPlot::_cursorRect() const {
  const std::optional<QPointF> at = _cursorPoint();
  if (!at) return {};
  constexpr int kReach = 7;  // the dot's radius with its ring, and a pixel of antialiasing
  // A square of 15 pixels around the dot: at x 100.6 it covers 93 to 107. It is cut to the plot
  // because painting is clipped there as well. An empty rect means no dot, and update() ignores
  // it.
  return QRect(int(std::floor(at->x())) - kReach, int(std::floor(at->y())) - kReach, 2 * kReach + 1, 2 * kReach + 1)
      .intersected(plotRect());
}

void SpectrumPlot::setTvColumns(QList<TvColumn> columns) {
  if (columns == _tv) return;
  _tv = std::move(columns);
  // Both the numbers in the frame and the shading in the columns are part of the layer, so it is
  // rebuilt as a whole.
  _layerValid = false;
  update();
}

// Replaces all overlays without comparing them to the old ones, so each call costs a full redraw.
// The columns are reduced for the present view and width here; later changes of either go through
// _reduceAll.
void SpectrumPlot::setOverlays(const QList<OverlayTrace>& overlays) {
  _overlays.clear();
  const int columns = plotRect().width();
  for (const OverlayTrace& o : overlays) {
    Trace t;
    t.spots = o.spots;
    reduceColumns(t.spots, _view.from, _view.to, columns, 0, columns - 1, t.columns);
    _overlays.append({std::move(t), o.colour});
  }
  // Overlays count towards the level scale, so adding or removing a strong one can rescale the
  // live trace too.
  _updateLevelTop();
  _layerValid = false;
  update();
}

void SpectrumPlot::setMarkers(QList<double> frequencies) {
  if (frequencies == _markers) return;
  _markers = std::move(frequencies);
  update();
}

// One line per marker, in list order, then the last marker against the first. Markers at 500, 510
// and 530 MHz give three lines and a fourth for 1 to 3 with a distance of 30 MHz. A marker without
// a level still gets its line, and the difference loses its level part if either end has none.
QStringList SpectrumPlot::markerLines() const {
  QStringList lines;
  for (int i = 0; i < _markers.size(); ++i) {
    const std::optional<double> level = SpectrumMarkers::levelAt(_trace.spots, _markers[i]);
    lines << SpectrumMarkers::markerText(i + 1, _markers[i],
                                         level ? std::optional(levelText(*level, _unit)) : std::nullopt);
  }
  if (_markers.size() >= 2) {
    const int last = int(_markers.size()) - 1;
    const std::optional<double> a = SpectrumMarkers::levelAt(_trace.spots, _markers.first());
    const std::optional<double> b = SpectrumMarkers::levelAt(_trace.spots, _markers[last]);
    lines << SpectrumMarkers::deltaText(1, last + 1, _markers[last] - _markers.first(),
                                        a && b ? std::optional(*b - *a) : std::nullopt);
  }
  return lines;
}

void SpectrumPlot::setTouchEnabled(bool on) {
  if (on == _touch) return;
  _touch = on;
  // Takes down a tooltip that is showing; after switching on again, the next mouse move brings it
  // back.
  if (!on) _setPointer(std::nullopt);
}

void SpectrumPlot::setTooltipText(std::function<std::optional<QString>(const QPointF&)> text) {
  _tooltipText = std::move(text);
}

// ---- view -------------------------------------------------------------------------------------------------------

void SpectrumPlot::setView(double from, double to) {
  // The views are compared after clamping, so a request that ends up at the present view, such as
  // a drag held against the band's edge, neither redraws nor emits viewChanged. zoomBy and panBy
  // follow the same pattern.
  const SpectrumView before = _view;
  _view.from = from;
  _view.to = to;
  _view.zoom(1.0, from);  // clamps to the band and the narrowest span
  if (_view == before) return;
  _afterViewChange();
}

void SpectrumPlot::zoomBy(double factor, double at) {
  const SpectrumView before = _view;
  _view.zoom(factor, at);
  if (_view == before) return;
  _afterViewChange();
}

void SpectrumPlot::panBy(double deltaMHz) {
  const SpectrumView before = _view;
  _view.pan(deltaMHz);
  if (_view == before) return;
  _afterViewChange();
}

void SpectrumPlot::resetView() {
  if (_view.isFull()) return;
  _view.reset();
  _afterViewChange();
}

// Common end of every view change. The columns are reduced for the new range first and the signal
// goes out last, so a directly connected slot already finds the plot in its new state.
void SpectrumPlot::_afterViewChange() {
  _reduceAll();
  _layerValid = false;
  _lastUpdate = rect();
  update();
  Q_EMIT viewChanged();
}

void SpectrumPlot::setUnit(LevelUnit unit) {
  if (unit == _unit) return;
  _unit = unit;
  // Levels stay in dBuV throughout and the columns remain usable; the labels and the grid ticks
  // depend on the unit and are part of the layer.
  _layerValid = false;
  update();
  Q_EMIT unitChanged();
}

// Looks at all spots of the live, held and overlay traces, not just those in view, so zooming
// leaves the level scale alone. When nothing has been measured, kLevelBottom stands in for the
// strongest level.
void SpectrumPlot::_updateLevelTop() {
  double strongest = -std::numeric_limits<double>::infinity();
  for (const Trace* t : {&_trace, &_held})
    for (const SpectrumSpot& s : t->spots) strongest = std::max(strongest, s.level);
  for (const auto& [t, colour] : _overlays)
    for (const SpectrumSpot& s : t.spots) strongest = std::max(strongest, s.level);
  _levelTop = SpectrumAxes::levelTop(strongest > SpectrumGrid::kUnmeasured + 0.5 ? strongest : kLevelBottom);
}

FrequencyTicks SpectrumPlot::frequencyTicks() const {
  return SpectrumAxes::frequencyTicks(_view.from, _view.to, plotRect().width());
}

// The margins are fixed, so a 640 x 360 widget has a plot of 570 x 280 at (52, 22). The minimum of
// 1 keeps the divisions by width and height elsewhere valid in a tiny widget.
QRect SpectrumPlot::plotRect() const {
  return QRect(kLeft, kTop, std::max(1, width() - kLeft - kRight), std::max(1, height() - kTop - kBottom));
}

// Not clamped: a frequency outside the view gives an x outside the plot, and callers skip or clip
// it. For 470 to 698 MHz over 570 pixels there are 2.5 pixels per MHz, so 500 MHz lies at 52 + 75
// = 127.
double SpectrumPlot::xOf(double mhz) const {
  const QRect p = plotRect();
  const double span = _view.span();
  return span > 0 ? p.left() + (mhz - _view.from) / span * p.width() : p.left();
}

// Inverse of xOf: with the same view, x 127 gives 470 + 75 / 570 * 228 = 500 MHz.
double SpectrumPlot::frequencyAt(double x) const {
  const QRect p = plotRect();
  return _view.from + (x - p.left()) / p.width() * _view.span();
}

// Levels beyond the scale are pinned to its ends. The bottom level yields top + height, one row
// below the last row of the plot, so code that writes pixels has to clamp the result once more.
double SpectrumPlot::yOf(double dBuV) const {
  const QRect p = plotRect();
  const double v = std::clamp(dBuV, kLevelBottom, _levelTop);
  return p.top() + p.height() - (v - kLevelBottom) / (_levelTop - kLevelBottom) * p.height();
}

QString SpectrumPlot::spanText() const {
  return QStringLiteral("%1 \u2013 %2 MHz \u00b7 %3 MHz")
      .arg(QString::number(_view.from, 'f', 3), QString::number(_view.to, 'f', 3),
           QString::number(_view.span(), 'f', 3));
}

void SpectrumPlot::invalidateLayers() {
  _reduceAll();
  _layerValid = false;
  update();
}

void SpectrumPlot::_reduceAll() {
  const int columns = plotRect().width();
  for (Trace* t : {&_trace, &_held}) reduceColumns(t->spots, _view.from, _view.to, columns, 0, columns - 1, t->columns);
  for (auto& [t, colour] : _overlays) reduceColumns(t.spots, _view.from, _view.to, columns, 0, columns - 1, t.columns);
}

// ---- painting ---------------------------------------------------------------------------------------------------

void SpectrumPlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // There is one column per logical pixel of plot width, so a new width leaves the old arrays with
  // the wrong length. Qt sends a paint event after a resize, hence no update() here.
  _reduceAll();
  _layerValid = false;
}

// Rebuilds the image when it was invalidated or when size or pixel ratio differ, as after a move
// to another screen. The memory is allocated anew just for a different device size.
void SpectrumPlot::_ensureLayer() {
  const qreal dpr = devicePixelRatioF();
  const QSize device = (QSizeF(size()) * dpr).toSize();
  if (_layerValid && _layer.size() == device && _layer.devicePixelRatio() == dpr) return;
  if (_layer.size() != device) _layer = QImage(device, QImage::Format_RGB32);
  _layer.setDevicePixelRatio(dpr);
  {
    // The inner scope ends this painter before _paintColumns writes to the image's memory
    // directly.
    QPainter p(&_layer);
    _paintFrame(p);
  }
  _paintColumns(0, plotRect().width() - 1);
  _layerValid = true;
}

void SpectrumPlot::_paintFrame(QPainter& p) {
  const QRect plot = plotRect();
  // The margins only: the plot is written over by the columns.
  p.fillRect(QRect(0, 0, width(), plot.top()), kFrameColor);
  p.fillRect(QRect(0, plot.top(), plot.left(), plot.height()), kFrameColor);
  // Width and height here reach past the image on purpose; the painter clips them.
  p.fillRect(QRect(plot.left() + plot.width(), plot.top(), width(), plot.height()), kFrameColor);
  p.fillRect(QRect(0, plot.top() + plot.height(), width(), height()), kFrameColor);
  p.setRenderHint(QPainter::TextAntialiasing);

  // Level labels at the left, the unit at the top.
  p.setFont(pixelFont(13, QFont::Bold));
  p.setPen(Qt::black);
  const int labelRight = plot.left() - 4;
  for (const LevelTick& t : levelTicks(kLevelBottom, _levelTop, _unit)) {
    const double y = yOf(t.dBuV);
    p.drawText(QRectF(0, y - 9, labelRight, 18), Qt::AlignRight | Qt::AlignVCenter, t.label);
  }
  // TV channel numbers over their columns, where the trace never goes.
  if (!_tv.isEmpty()) {
    p.setFont(pixelFont(11, QFont::DemiBold));
    p.setPen(kTvNumberColor);
    const QFontMetrics tfm(p.font());
    double lastRight = -1e9;
    for (const TvColumn& c : _tv) {
      if (c.to <= _view.from || c.from >= _view.to) continue;
      // Centred over the visible part: a channel from 470 to 478 in a view starting at 474 has its
      // number at 476.
      const double centre = xOf((std::max(c.from, _view.from) + std::min(c.to, _view.to)) / 2);
      const QString text = QString::number(c.channel);
      const double w = tfm.horizontalAdvance(text);
      // Compares with the last number drawn, not the last channel, so in a tight view the numbers
      // thin out instead of vanishing. This relies on the channels coming in rising frequency.
      if (centre - w / 2 < lastRight + 3 || centre - w / 2 < plot.left()) continue;  // no crowding
      p.drawText(QPointF(centre - w / 2, plot.top() - 5), text);
      lastRight = centre + w / 2;
    }
    p.setPen(Qt::black);
    p.setFont(pixelFont(13, QFont::Bold));
  }
  // The unit over the scale.
  p.drawText(QRectF(0, 0, labelRight + 2, plot.top() - 6), Qt::AlignRight | Qt::AlignBottom, unitName(_unit));

  // Frequency labels under the plot, "MHz" after the last.
  const FrequencyTicks ticks = frequencyTicks();
  p.setFont(pixelFont(14, QFont::DemiBold));
  p.setPen(kTickColor);
  const QFontMetrics fm(p.font());
  for (int i = 0; i < ticks.values.size(); ++i) {
    const double x = xOf(ticks.values[i]);
    QString text = frequencyTickLabel(ticks.values[i], ticks.decimals);
    // Each label is centred on its tick and then pushed inside the widget: at width 640, a 60
    // pixel label for x 622 starts at 580 instead of 592. The upper limit is never below the lower
    // one, which std::clamp requires.
    const int w = fm.horizontalAdvance(text);
    // Clear of the unit in the corner.
    const double left = std::clamp(x - w / 2.0, double(labelRight + 6), double(std::max(labelRight + 6, width() - w)));
    p.drawText(QPointF(left, plot.bottom() + 8 + fm.ascent()), text);
    p.drawLine(QPointF(x, plot.bottom() + 1), QPointF(x, plot.bottom() + 5));
  }
  // The unit in the corner under the level scale, on the labels' row.
  p.drawText(QRectF(0, plot.bottom() + 8, labelRight, fm.height()), Qt::AlignRight | Qt::AlignTop,
             QStringLiteral("MHz"));
}

// Rewrites the plot columns first to last over their full height, back to front: background or
// fill with TV shading, grid, held trace, overlays, live trace, then the analysis lines. Starting
// from bare pixels each time matters because grid and lines are blended; blending over an earlier
// result would make them stronger with each update.
void SpectrumPlot::_paintColumns(int first, int last) {
  const QRect plot = plotRect();
  first = std::max(first, 0);
  last = std::min(last, plot.width() - 1);
  if (first > last || _layer.isNull()) return;
  // Written straight into the image: a QPainter fill per pixel column costs more than the whole strip does here.
  const qreal dpr = _layer.devicePixelRatio();
  // Edges are rounded, not widths, so neighbouring columns share an edge without gap or overlap.
  // At a ratio of 1.5, column 52 covers device pixels 78 and 79 and column 53 covers pixel 80.
  auto dx = [dpr](double x) { return int(std::lround(x * dpr)); };
  const int x0 = dx(plot.left() + first), x1 = std::min(dx(plot.left() + last + 1), _layer.width());
  const int yTop = dx(plot.top()), yEnd = std::min(dx(plot.top() + plot.height()), _layer.height());
  if (x0 >= x1 || yTop >= yEnd) return;
  // Row length in pixels instead of bytes, since the pointer steps in QRgb; it may exceed the
  // visible width.
  const qsizetype stride = _layer.bytesPerLine() / qsizetype(sizeof(QRgb));
  QRgb* const bits = reinterpret_cast<QRgb*>(_layer.bits());
  const QRgb background = kPlotBackground.rgb(), fill = fillColor().rgb();

  // Device rows of a level, clamped to the plot.
  auto row = [&](float v) { return std::clamp(int(std::floor(yOf(v) * dpr)), yTop, yEnd - 1); };
  auto columnSpan = [&](int c) { return std::pair{std::max(x0, dx(plot.left() + c)), std::min(x1, dx(plot.left() + c + 1))}; };
  // Where the fill starts in each device column, then the strip row by row: memory in order, no branch per pixel.
  std::vector<int>& fillTop = _fillTop;
  // yEnd means no fill at all, so columns without a level keep the background from top to bottom.
  fillTop.assign(size_t(x1 - x0), yEnd);
  for (int c = first; c <= last; ++c) {
    if (_trace.columns.size() <= size_t(c) || !_trace.columns[size_t(c)].has()) continue;
    const int top = row(_trace.columns[size_t(c)].hi);
    const auto [a, b] = columnSpan(c);
    for (int x = a; x < b; ++x) fillTop[size_t(x - x0)] = top;
  }
  const int n = x1 - x0;
  // Per device column the two colours a pixel can take, the TV shading already mixed in.
  _backColor.assign(size_t(n), background);
  _fillColor.assign(size_t(n), fill);
  // Shading goes by position in _tv, not by channel number or visibility, so the same channels
  // stay shaded while the view moves. For a channel outside the strip a is not below b, and the
  // inner loop does nothing.
  for (int k = 0; k < _tv.size(); k += 2) {
    const int a = std::max(x0, dx(xOf(_tv[k].from))), b = std::min(x1, dx(xOf(_tv[k].to)));
    for (int x = a; x < b; ++x) {
      _backColor[size_t(x - x0)] = kTvShadeBack.rgb();
      _fillColor[size_t(x - x0)] = kTvShadeFill.rgb();
    }
  }
  const int* tops = fillTop.data();
  const QRgb* backs = _backColor.data();
  const QRgb* fills = _fillColor.data();
  for (int y = yTop; y < yEnd; ++y) {
    QRgb* px = bits + y * stride + x0;
    for (int i = 0; i < n; ++i) px[i] = y >= tops[i] ? fills[i] : backs[i];
  }

  // The grid over the fill, light enough to read the trace through. Every line here is written, not painted: Qt
  // hands a tall line's spans to its thread pool, which on a busy machine costs more than the whole strip.
  auto blendRect = [&](int left, int right, int top, int end, const QColor& color) {
    // Clipped to the strip being rewritten: pixels beside it already carry their blended lines and
    // must not be blended again.
    left = std::max(left, x0), right = std::min(right, x1), top = std::max(top, yTop), end = std::min(end, yEnd);
    // Integer blend per colour channel: 0x60 (96) at alpha 112 over black gives 96 * 112 / 255 =
    // 42.
    const uint alpha = uint(color.alpha()), keep = 255 - alpha;
    const uint r = uint(color.red()) * alpha, g = uint(color.green()) * alpha, b = uint(color.blue()) * alpha;
    for (int y = top; y < end; ++y)
      for (QRgb* px = bits + y * stride + left; px < bits + y * stride + right; ++px)
        *px = qRgb(int((r + uint(qRed(*px)) * keep) / 255), int((g + uint(qGreen(*px)) * keep) / 255),
                   int((b + uint(qBlue(*px)) * keep) / 255));
  };
  const int thin = std::max(1, int(std::lround(dpr)));
  for (double f : frequencyTicks().values) {
    const int x = dx(std::floor(xOf(f)));
    blendRect(x, x + thin, yTop, yEnd, kGridColor);
  }
  for (const LevelTick& t : levelTicks(kLevelBottom, _levelTop, _unit)) {
    const int y = dx(std::floor(yOf(t.dBuV)));
    blendRect(x0, x1, y, y + thin, kGridColor);
  }

  auto line = [&](const Trace& t, QRgb color) {
    const int thick = thin;
    for (int c = first; c <= last; ++c) {
      // An empty trace, such as an unused max-hold, has no columns and draws nothing.
      if (t.columns.size() <= size_t(c)) break;
      const TraceColumn& col = t.columns[size_t(c)];
      if (!col.has()) continue;
      // A flat stretch still gets the full line thickness: with hi and lo both in row 100 and a
      // thickness of 2, rows 100 and 101 are written. At the bottom edge the line is cut to the
      // plot.
      const int top = row(col.hi), low = std::min(std::max(row(col.lo), top + thick - 1), yEnd - 1);
      const auto [a, b] = columnSpan(c);
      for (int y = top; y <= low; ++y) std::fill(bits + y * stride + a, bits + y * stride + b, color);
    }
  };
  // Later traces overwrite earlier ones where they meet, so the live sweep goes last and stays
  // visible.
  line(_held, kHeldColor.rgb());
  for (const auto& [t, colour] : _overlays) line(t, colour.rgb());
  line(_trace, AnalysisChartRules::kSweepColor.rgb());

  // The analysis and intermodulation lines over the trace.
  for (const Line& l : _lines) {
    if (l.frequency < _view.from || l.frequency > _view.to) continue;
    const double x = xOf(l.frequency);
    // At least one device pixel wide, so a very thin line does not round away to nothing.
    const int left = dx(x - l.width / 2), right = std::max(left + 1, dx(x + l.width / 2));
    if (right <= x0 || left >= x1) continue;
    blendRect(left, right, std::isnan(l.top) ? yTop : row(float(l.top)), yEnd, l.color);
  }
}

void SpectrumPlot::paintEvent(QPaintEvent* event) {
  _ensureLayer();
  QPainter p(this);
  const qreal dpr = _layer.devicePixelRatio();
  // Copies just the areas Qt asks for. Target rects are in logical pixels and source rects in
  // device pixels: at a ratio of 2, (100, 50, 20, 10) is read from (200, 100, 40, 20).
  for (const QRect& r : event->region())
    p.drawImage(r, _layer, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
  _paintOverlays(p);
}

// Draws what is cheap or changes often directly on the widget, on each paint and clipped to the
// plot. Later parts cover earlier ones, so the tooltip comes last.
void SpectrumPlot::_paintOverlays(QPainter& p) {
  const QRect plot = plotRect();
  p.save();
  p.setClipRect(plot);

  // The squelch line: flat, so a plain fill (a tall or slanted stroke would go through Qt's thread pool).
  const int sy = int(std::lround(yOf(_threshold)));
  // yOf clamps, so a threshold beyond the scale shows as a line along the plot's edge instead of
  // disappearing.
  p.fillRect(QRect(plot.left(), sy - 1, plot.width(), 2), Qt::red);

  p.setRenderHint(QPainter::Antialiasing);
  for (const Line& l : _lines) {
    if (!l.dot || l.frequency < _view.from || l.frequency > _view.to) continue;
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(l.color);
    p.drawEllipse(QPointF(xOf(l.frequency), std::isnan(l.top) ? plot.top() : yOf(l.top)), 3, 3);
    p.setBrush(Qt::NoBrush);
  }

  // The cursor: a ringed dot on the sweep where it stands.
  if (const std::optional<QPointF> at = _cursorPoint()) {
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(AnalysisChartRules::kSweepColor);
    p.drawEllipse(*at, 3.5, 3.5);
    p.setBrush(Qt::NoBrush);
    // Noted so that setCursor and _traceChanged know which area to repaint when the dot leaves it.
    _cursorDrawn = _cursorRect();
  } else {
    _cursorDrawn = {};
  }

  // Markers: a numbered triangle on the trace, and their read-out at the plot's bottom left.
  if (!_markers.isEmpty()) {
    p.setFont(pixelFont(12, QFont::Bold));
    const QColor markerColor(0xFF, 0xEB, 0x3B);
    for (int i = 0; i < _markers.size(); ++i) {
      const double f = _markers[i];
      if (f < _view.from || f > _view.to) continue;
      const std::optional<double> level = SpectrumMarkers::levelAt(_trace.spots, f);
      // A marker without a level stands on the plot's last row instead of being dropped.
      const QPointF tip(xOf(f), level ? yOf(*level) : plot.top() + plot.height() - 1);
      const QPolygonF triangle{tip, tip + QPointF(-6, -10), tip + QPointF(6, -10)};
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(markerColor);
      p.drawPolygon(triangle);
      p.setPen(markerColor);
      p.drawText(QRectF(tip.x() - 20, tip.y() - 28, 40, 16), Qt::AlignCenter, QString::number(i + 1));
    }
    p.setBrush(Qt::NoBrush);
    const QStringList lines = markerLines();
    const QFontMetrics fm(p.font());
    int w = 0;
    for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
    // Placed from the bottom up with a 10 pixel gap. Three lines at a font height of 15 need 3 *
    // 17 + 8 = 59 pixels, so the box starts 69 above the plot's lower edge.
    const QRectF box(plot.left() + 8, plot.top() + plot.height() - 10 - lines.size() * (fm.height() + 2) - 8,
                     w + 16, lines.size() * (fm.height() + 2) + 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x32, 0x38, 0xD8));
    p.drawRoundedRect(box, 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(markerColor);
    for (int i = 0; i < lines.size(); ++i)
      p.drawText(QPointF(box.left() + 8, box.top() + 4 + fm.ascent() + i * (fm.height() + 2)), lines[i]);
  }

  // The span box while zoomed.
  if (!_view.isFull()) {
    p.setFont(pixelFont(12, QFont::DemiBold));
    const QString text = spanText();
    const QFontMetrics fm(p.font());
    const QRectF box(plot.left() + plot.width() - fm.horizontalAdvance(text) - 16, plot.top() + plot.height() - 26,
                     fm.horizontalAdvance(text) + 12, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x32, 0x38, 0xD0));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
    p.setBrush(Qt::NoBrush);
  }

  if (_tooltip && _pointer) {
    p.setFont(pixelFont(14, QFont::Bold));
    const QFontMetrics fm(p.font());
    // Wrapped at 160 pixels; the box adds 16 on each side and 8 above and below.
    const QRect textRect = fm.boundingRect(QRect(0, 0, 160, 400), Qt::AlignHCenter | Qt::TextWordWrap, *_tooltip);
    QRectF box(0, 0, textRect.width() + 32, textRect.height() + 16);
    // The box ends 16 pixels above the pointer; near the top edge the next step pushes it down
    // into the plot.
    box.moveCenter(QPointF(_pointer->x(), _pointer->y() - 16 - box.height() / 2));
    box.moveTop(std::max<double>(box.top(), plot.top()));
    box.moveLeft(std::clamp<double>(box.left(), plot.left(), plot.left() + plot.width() - box.width()));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80, 0x50));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, *_tooltip);
  }
  p.restore();
}

// ---- pointer and keys -------------------------------------------------------------------------------------------

void SpectrumPlot::_setPointer(std::optional<QPointF> pos) {
  std::optional<QString> text;
  // Without touch, a text function or a pointer inside the plot, the text stays empty, and that is
  // how the tooltip is removed.
  if (pos && _touch && _tooltipText && plotRect().contains(pos->toPoint())) text = _tooltipText(*pos);
  if (pos == _pointer && text == _tooltip) return;
  // Repaints if a tooltip is shown or has just gone; plain hovering costs nothing. The whole plot
  // is updated because the box is measured during painting.
  const bool repaint = text || _tooltip;
  _pointer = pos;
  _tooltip = std::move(text);
  if (repaint) update(plotRect());
}

void SpectrumPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  _dragging = false;
  _pressPos = event->position();
  // The drag is always computed from this view, not from the previous move.
  _pressView = _view;
}

void SpectrumPlot::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (_pressed && (event->buttons() & Qt::LeftButton)) {
    // Once set, the flag lasts until the release, so a drag that returns to its start still does
    // not count as a tap.
    if (!_dragging && (pos - _pressPos).manhattanLength() >= QApplication::startDragDistance()) _dragging = true;
    if (_dragging) {
      // The frequency under the pointer stays under it.
      const double perPixel = _pressView.span() / plotRect().width();
      SpectrumView v = _pressView;
      // At 0.4 MHz per pixel, a pull of 50 pixels to the right moves the view 20 MHz down. Using
      // the total distance from the press avoids summed rounding errors, and after overshooting
      // the band's edge the pointer finds its old frequency again.
      v.pan(-(pos.x() - _pressPos.x()) * perPixel);
      setView(v.from, v.to);
      _setPointer(std::nullopt);
      return;
    }
  }
  _setPointer(pos);
}

void SpectrumPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Read before the flags are cleared on the next line; they are cleared before the signal so that
  // a slot finds the mouse state at rest.
  const bool tap = _pressed && !_dragging && !_swallowRelease;
  _pressed = _dragging = _swallowRelease = false;
  if (tap && _touch && plotRect().contains(event->position().toPoint()))
    Q_EMIT tapped(event->position(), event->modifiers());
}

void SpectrumPlot::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  _swallowRelease = true;  // the second click of a double-click is no tap
  // The first click of the pair was already released as a tap, so with touch on a double-click in
  // the plot emits one tap and then shows the whole band.
  resetView();
}

void SpectrumPlot::wheelEvent(QWheelEvent* event) {
  // Qt counts 120 per wheel notch; finer devices send less, and 60 makes half a notch. A purely
  // horizontal scroll gives 0 and is left to the base class.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0 || !plotRect().contains(event->position().toPoint())) return QWidget::wheelEvent(event);
  // Two notches up scale the span by 0.8 * 0.8 = 0.64, one notch down by 1 / 0.8 = 1.25. The
  // frequency under the pointer is passed as the zoom's reference.
  zoomBy(std::pow(kWheelStep, notches), frequencyAt(event->position().x()));
  event->accept();
}

void SpectrumPlot::keyPressEvent(QKeyEvent* event) {
  const double centre = (_view.from + _view.to) / 2;
  switch (event->key()) {
    case Qt::Key_Plus:
    // The equals key counts as plus because on many keyboards they share a key and plus needs
    // Shift.
    case Qt::Key_Equal: zoomBy(kKeyZoom, centre); break;
    case Qt::Key_Minus: zoomBy(1 / kKeyZoom, centre); break;
    // The step follows the zoom: 22.8 MHz for a span of 228 MHz, 2.28 MHz for one of 22.8.
    case Qt::Key_Left: panBy(-kKeyPan * _view.span()); break;
    case Qt::Key_Right: panBy(kKeyPan * _view.span()); break;
    case Qt::Key_Home: resetView(); break;
    case Qt::Key_Escape:
      // With no markers to clear, Escape goes to the base class, so that a parent widget can act
      // on it.
      if (_markers.isEmpty()) return QWidget::keyPressEvent(event);
      setMarkers({});
      break;
    default: return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void SpectrumPlot::leaveEvent(QEvent* event) {
  // No move event follows once the pointer is outside, so the tooltip has to be removed here.
  _setPointer(std::nullopt);
  QWidget::leaveEvent(event);
}
