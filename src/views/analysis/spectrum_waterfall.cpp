/*
 * Keeps finished sweep passes as lines of one byte per spot and paints them through a cached
 * image. A new pass, or a changed view, scale or size, marks the cache stale, and the next
 * paintEvent renders it again before drawing it. Rendering maps device columns to ranges of spots,
 * takes the largest byte in a range and turns it into a colour through a table. The lines share
 * one grid, given by _gridStart and _spots, so a single column mapping serves them all.
 */
#include "views/analysis/spectrum_waterfall.h"

#include "views/analysis/spectrum_plot.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr int kTopGap = 4, kBottomGap = 6;
const QColor kBackground = Qt::black;
const QColor kTextColor(0x45, 0x5A, 0x64);

// Dark to bright; each stop is brighter (0.299 R + 0.587 G + 0.114 B) than the one before, so the blend between
// two is too.
struct Stop {
  double at;
  int r, g, b;
};
constexpr std::array<Stop, 6> kStops{{{0.0, 0x00, 0x00, 0x00},
                                      {0.2, 0x1A, 0x0A, 0x6B},
                                      {0.4, 0x7A, 0x1D, 0x8E},
                                      {0.6, 0xE0, 0x43, 0x5A},
                                      {0.8, 0xFC, 0xA0, 0x30},
                                      {1.0, 0xFF, 0xFF, 0x9A}}};

constexpr double kGridMHz = SpectrumGrid::kGridKHz / 1000.0;

QFont pixelFont(int pixels) {
  QFont f;
  f.setPixelSize(pixels);
  f.setWeight(QFont::DemiBold);
  return f;
}
}  // namespace

QRgb SpectrumWaterfall::levelColour(double dBuV, double bottom, double top) {
  // NaN is tested first because a comparison with it is false and std::clamp would pass it
  // through. The 0.5 margin makes a value just above the unmeasured marker a gap too.
  if (std::isnan(dBuV) || dBuV <= SpectrumGrid::kUnmeasured + 0.5) return kNoLevelColour.rgb();
  const double t = top > bottom ? std::clamp((dBuV - bottom) / (top - bottom), 0.0, 1.0) : (dBuV > bottom ? 1.0 : 0.0);
  // Finds the two stops around t. On a scale from 0 to 70, 35 dBuV gives t = 0.5, so i ends at 3,
  // between the stops at 0.4 and 0.6; u is then 0.5 and red is 122 + (224 - 122) * 0.5 = 173.
  size_t i = 1;
  while (i + 1 < kStops.size() && t > kStops[i].at) ++i;
  const Stop& a = kStops[i - 1];
  const Stop& b = kStops[i];
  const double u = (t - a.at) / (b.at - a.at);
  auto mix = [u](int x, int y) { return int(std::lround(x + (y - x) * u)); };
  return qRgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

// 0 means no level, so the highest of a pixel's spots is plainly the largest byte.
quint8 SpectrumWaterfall::quantize(double dBuV) {
  if (std::isnan(dBuV) || dBuV <= SpectrumGrid::kUnmeasured + 0.5) return kNoLevel;
  // 35.2 dBuV is stored as 1 + 70 = 71 and read back as 35.0. A measured level below 0 becomes 1,
  // not 0, so it does not turn into a gap; levels above 127 read back as 127.
  return quint8(1 + std::clamp<long>(std::lround(dBuV * 2), 0, 254));
}

double SpectrumWaterfall::levelOf(quint8 stored) {
  return stored == kNoLevel ? SpectrumGrid::kUnmeasured : (stored - 1) / 2.0;
}

SpectrumWaterfall::SpectrumWaterfall(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spectrumWaterfall"));
  // Qt does not erase the background before painting, so paintEvent has to fill the exposed area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpectrumWaterfall::addPass(const QList<SpectrumSpot>& spots, const QDateTime& at) {
  if (spots.isEmpty()) return;
  const double start = spots.first().frequency;
  // _render reads up to _spots bytes from whichever line it draws, so lines of another length must
  // not stay. The small tolerance lets the start frequency differ by rounding.
  if (int(spots.size()) != _spots || std::abs(start - _gridStart) > 1e-6) {
    _rows.clear();
    _spots = int(spots.size());
    _gridStart = start;
  }
  Row row;
  // The oldest line's buffer is reused once the ring is full.
  if (_rows.size() >= size_t(kMaxRows)) {
    row.levels = std::move(_rows.back().levels);
    _rows.pop_back();
  }
  row.levels.resize(size_t(_spots));
  const SpectrumSpot* src = spots.constData();
  for (int i = 0; i < _spots; ++i) row.levels[size_t(i)] = quantize(src[i].level);
  row.at = at;
  _rows.push_front(std::move(row));
  _valid = false;
  update();
}

void SpectrumWaterfall::clear() {
  if (_rows.empty()) return;
  _rows.clear();
  _valid = false;
  update();
}

int SpectrumWaterfall::shownRows() const {
  // The extra row is the one cut by the lower edge: a height of 100 gives 33 + 1 = 34 rows, the
  // last showing a single pixel.
  return std::min(int(_rows.size()), std::max(0, imageRect().height() / kRowHeight + 1));
}

void SpectrumWaterfall::setView(double from, double to) {
  if (from == _from && to == _to) return;
  _from = from;
  _to = to;
  _valid = false;
  update();
}

void SpectrumWaterfall::setLevelRange(double bottom, double top) {
  if (bottom == _bottom && top == _top) return;
  _bottom = bottom;
  _top = top;
  _valid = false;
  update();
}

QRect SpectrumWaterfall::imageRect() const {
  return QRect(SpectrumPlot::kLeft, kTopGap, std::max(0, width() - SpectrumPlot::kLeft - SpectrumPlot::kRight),
               std::max(0, height() - kTopGap - kBottomGap));
}

double SpectrumWaterfall::xOf(double mhz) const {
  const QRect r = imageRect();
  return _to > _from ? r.left() + (mhz - _from) / (_to - _from) * r.width() : r.left();
}

int SpectrumWaterfall::rowAt(int y) const {
  const int row = (y - imageRect().top()) / kRowHeight;
  // The division rounds toward zero, so a y one or two pixels above the image would also give row
  // 0; the test against the top rules that out.
  return y >= imageRect().top() && row < shownRows() ? row : -1;
}

void SpectrumWaterfall::resizeEvent(QResizeEvent* event) {
  _valid = false;
  QWidget::resizeEvent(event);
}

void SpectrumWaterfall::_render() {
  // Set before the early returns, so an image that is null or has no lines counts as rendered and
  // is not rebuilt at the next paint.
  _valid = true;
  const QRect area = imageRect();
  const qreal dpr = devicePixelRatioF();
  const QSize size(int(std::lround(area.width() * dpr)), int(std::lround(area.height() * dpr)));
  if (size.isEmpty()) {
    _image = QImage();
    return;
  }
  if (_image.size() != size) _image = QImage(size, QImage::Format_RGB32);
  _image.setDevicePixelRatio(dpr);
  _image.fill(kBackground);
  const int rows = shownRows();
  if (rows == 0 || _spots == 0 || !(_to > _from)) return;

  // Per device column the spots it covers, found once for every line; where zoomed in past the grid a column
  // takes the spot nearest its middle.
  const int w = size.width();
  std::vector<std::pair<int, int>> spans(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    const double a = (_from + (_to - _from) * x / w - _gridStart) / kGridMHz;
    const double b = (_from + (_to - _from) * (x + 1) / w - _gridStart) / kGridMHz;
    // The range is half open, so neighbouring columns do not share a spot: edges 2.3 and 5.0 give
    // spots 3 to 4, and spot 5 goes to the next column. The 1e-9 absorbs rounding where an edge
    // falls on a spot.
    int i0 = int(std::ceil(a - 1e-9)), i1 = int(std::ceil(b - 1e-9)) - 1;
    if (i1 < i0) i0 = i1 = int(std::lround((a + b) / 2));
    i0 = std::max(i0, 0);
    i1 = std::min(i1, _spots - 1);
    spans[size_t(x)] = {i0, i1};  // empty (i0 > i1) off the grid
  }
  std::array<QRgb, 256> colours;
  for (int q = 0; q < 256; ++q) colours[size_t(q)] = levelColour(levelOf(quint8(q)), _bottom, _top);

  const int rowPixels = std::max(1, int(std::lround(kRowHeight * dpr)));
  const qsizetype stride = _image.bytesPerLine() / qsizetype(sizeof(QRgb));
  QRgb* const bits = reinterpret_cast<QRgb*>(_image.bits());
  for (int r = 0; r < rows; ++r) {
    const int y0 = r * rowPixels;
    if (y0 >= size.height()) break;
    const quint8* levels = _rows[size_t(r)].levels.data();
    QRgb* line = bits + y0 * stride;
    for (int x = 0; x < w; ++x) {
      const auto [i0, i1] = spans[size_t(x)];
      quint8 q = kNoLevel;
      for (int i = i0; i <= i1; ++i) q = std::max(q, levels[i]);
      line[x] = colours[q];
    }
    for (int y = y0 + 1; y < std::min(y0 + rowPixels, size.height()); ++y)
      std::copy(line, line + w, bits + y * stride);
  }
}

void SpectrumWaterfall::paintEvent(QPaintEvent* event) {
  if (!_valid) _render();
  QPainter p(this);
  const QRect area = imageRect();
  p.fillRect(event->rect(), SpectrumPlot::kFrameColor);
  if (!_image.isNull()) p.drawImage(area.topLeft(), _image);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (_rows.empty()) {
    p.setFont(pixelFont(13));
    p.setPen(QColor(0x90, 0xA4, 0xAE));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Waterfall: each pass of a Continuous sweep adds a line here"));
    return;
  }
  _paintAges(p, area);
}

// How long before the newest line each whole minute lies, in the margin at the left; no clock needed.
void SpectrumWaterfall::_paintAges(QPainter& p, const QRect& area) {
  p.setFont(pixelFont(11));
  p.setPen(kTextColor);
  const QFontMetrics fm(p.font());
  const QDateTime newest = _rows.front().at;
  qint64 lastMinute = 0;
  int lastY = area.top() - 100;
  const int rows = shownRows();
  for (int r = 0; r < rows; ++r) {
    const qint64 minute = _rows[size_t(r)].at.secsTo(newest) / 60;
    if (minute <= lastMinute) continue;
    const int y = area.top() + r * kRowHeight;
    if (y > area.bottom() - fm.ascent() / 2) break;
    // Remembered even when the label is skipped below, so a crowded-out minute is not named
    // further down than where it begins.
    lastMinute = minute;
    if (y - lastY < fm.height() + 2) continue;  // too close to the last label: this minute goes unnamed
    lastY = y;
    p.drawText(QRect(0, y - fm.height() / 2, area.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("-%1 min").arg(minute));
    p.fillRect(QRect(area.left() - 3, y, 3, 1), kTextColor);
  }
}
