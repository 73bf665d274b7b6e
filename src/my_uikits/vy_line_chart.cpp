/*
 * Draws a line chart from two cached pixmaps and reports pointer activity to the data's callback.
 * _frame holds background, grid and labels; _layer holds a copy of it with the series on top;
 * touch marks go straight onto the widget, so moving the pointer redraws neither cache. setData
 * and margin changes clear the valid flags, and the next paint rebuilds what is stale. Mouse
 * events go through _handlePointer, which updates the touched spots and then runs the callback,
 * which may call setData again.
 */
#include "my_uikits/vy_line_chart.h"

#include "my_uikits/vy_chart_math.h"
#include "my_uikits/vy_line_chart_painter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Compares only whether a label is set, not which one; titlesRevision in sameFrame has to change
// when a label does.
bool sameTitles(const VyAxisTitles& a, const VyAxisTitles& b) {
  return a.show == b.show && a.reservedSize == b.reservedSize && a.interval == b.interval &&
         bool(a.label) == bool(b.label);
}

bool sameGrid(const VyGridData& a, const VyGridData& b) {
  return a.show == b.show && a.horizontal == b.horizontal && a.vertical == b.vertical &&
         a.horizontalInterval == b.horizontalInterval && a.verticalInterval == b.verticalInterval &&
         a.color == b.color && a.width == b.width && a.dashPattern == b.dashPattern;
}

// Whether the cached frame (background, grid, labels) still shows what `b` asks for.
bool sameFrame(const VyLineChartData& a, const VyLineChartData& b) {
  // The series are not compared: new points on unchanged axes cost a new _layer but keep _frame.
  return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY && a.background == b.background &&
         a.titlesRevision == b.titlesRevision && sameGrid(a.grid, b.grid) && sameTitles(a.titles.left, b.titles.left) &&
         sameTitles(a.titles.top, b.titles.top) && sameTitles(a.titles.right, b.titles.right) &&
         sameTitles(a.titles.bottom, b.titles.bottom);
}
}  // namespace

VyLineChart::VyLineChart(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VyLineChart::setData(VyLineChartData data) {
  // Must run before the move below, as it needs the old data.
  if (!sameFrame(_data, data)) _frameValid = false;
  _layerValid = false;
  _data = std::move(data);
  // One flag per series, worked out once here so that pointer moves can use the faster search
  // without scanning the spots.
  _sortedByX.clear();
  _sortedByX.reserve(_data.series.size());
  for (const VyLineSeries& series : _data.series) _sortedByX.append(VyChartTouch::isSortedByX(series.spots));
  // Keep the touched points in step with the new data under a pointer that has not moved.
  _touched = (_pointer && _data.touch.enabled) ? _touchAt(*_pointer) : QList<VyTouchedSpot>{};
  update();
}

QRectF VyLineChart::plotRect() const { return VyLineChartPainter::plotRect(_data, QRectF(contentsRect())); }

bool VyLineChart::event(QEvent* event) {
  // A new size is caught when the layers are next drawn; new margins move the plot without changing the size.
  if (event->type() == QEvent::ContentsRectChange) {
    _frameValid = false;
    _layerValid = false;
    update();
  }
  return QWidget::event(event);
}

// A new size or pixel ratio makes the frame stale, and a redrawn frame makes the layer stale,
// since the layer contains a copy of it; the checks must keep this order.
void VyLineChart::_ensureLayers() {
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (_frame.size() != pixels || _frame.devicePixelRatio() != dpr) {
    _frame = QPixmap(pixels);
    _layer = QPixmap(pixels);
    _frame.setDevicePixelRatio(dpr);
    _layer.setDevicePixelRatio(dpr);
    // A new pixmap may have no alpha channel (X11); filling it with transparency gives it one.
    _layer.fill(Qt::transparent);
    _frameValid = false;
  }
  if (!_frameValid) {
    _frame.fill(Qt::transparent);
    QPainter p(&_frame);
    VyLineChartPainter::paintFrame(p, _data, QRectF(contentsRect()), QRectF(rect()));
    _frameValid = true;
    _layerValid = false;
  }
  if (!_layerValid) {
    QPainter p(&_layer);
    // Source mode overwrites the old layer, transparent pixels included; blending would let the
    // previous lines show through.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(0, 0, _frame);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    VyLineChartPainter::paintSeries(p, _data, QRectF(contentsRect()), _sortedByX);
    _layerValid = true;
  }
}

void VyLineChart::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  _ensureLayers();
  QPainter painter(this);
  const QRect plot = plotRect().toAlignedRect().intersected(rect());
  if (_data.background.alpha() == 255 && !plot.isEmpty()) {
    // The plot is opaque: copied as it is, which is much cheaper than blending; only the label strips blend.
    const auto copy = [&](const QRect& part) {
      if (part.isEmpty()) return;
      const qreal dpr = _layer.devicePixelRatio();
      // The source rectangle is in device pixels: at ratio 2, a part at (40, 10) is read from (80,
      // 20).
      painter.drawPixmap(part, _layer, QRectF(QPointF(part.topLeft()) * dpr, QSizeF(part.size()) * dpr));
    };
    // The four strips around the plot do not overlap, so no pixel is blended twice. QRect::right()
    // is the last column inside: in a width of 300, a plot ending at 289 leaves a right strip from
    // 290, 10 wide.
    copy(QRect(0, 0, width(), plot.top()));
    copy(QRect(0, plot.bottom() + 1, width(), height() - plot.bottom() - 1));
    copy(QRect(0, plot.top(), plot.left(), plot.height()));
    copy(QRect(plot.right() + 1, plot.top(), width() - plot.right() - 1, plot.height()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    copy(plot);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    painter.drawPixmap(0, 0, _layer);
  }
  if (!_touched.isEmpty())
    VyLineChartPainter::paintTouch(painter, _data, QRectF(contentsRect()), QRectF(rect()), _touched);
}

QList<VyTouchedSpot> VyLineChart::_touchAt(const QPointF& pos) const {
  QList<VyTouchedSpot> out;
  const QRectF plot = plotRect();
  const qreal threshold = qMax<qreal>(0, _data.touch.threshold);
  // The reach extends sideways only, so a pointer just left or right of the plot can still touch
  // the outermost spots.
  if (!plot.adjusted(-threshold, 0, threshold, 0).contains(pos)) return out;
  const VyChartMapping map(plot, _data.minX, _data.maxX, _data.minY, _data.maxY);
  // Turns pixels into x units: 0 to 100 over 500 px is 0.2 per pixel, so a threshold of 10 becomes
  // 2.
  const double maxDistance = threshold * map.valuePerPixelX();
  // The negated test also refuses NaN, which "<= 0" would let through.
  if (!(maxDistance > 0)) return out;
  const double x = map.valueX(pos.x());
  for (int i = 0; i < _data.series.size(); ++i) {
    const QList<QPointF>& spots = _data.series[i].spots;
    const bool sorted = i < _sortedByX.size() && _sortedByX[i];
    const int index = VyChartTouch::nearestSpotIndex(spots, x, maxDistance, sorted);
    if (index >= 0) out.append({i, index, spots[index]});
  }
  return out;
}

void VyLineChart::_handlePointer(VyTouchEvent event, const QPointF& pos) {
  if (!_data.touch.enabled) {
    if (!_touched.isEmpty()) {
      _touched.clear();
      update();
    }
    return;
  }
  _touched = event == VyTouchEvent::exit ? QList<VyTouchedSpot>{} : _touchAt(pos);
  update();
  // The owner usually answers with new data, which replaces the callback being run: call a copy.
  const auto onTouch = _data.touch.onTouch;
  if (onTouch) onTouch(event, _touched);
}

void VyLineChart::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  // Stored first, because setData called from the callback looks the touch up again at _pointer.
  _pointer = pos;
  // _dragging decides only how the release is reported; moves with the button down are sent as
  // drag from the start. With a drag distance of 10, 6 across and 5 down make 11 and pass.
  if (_pressed && !_dragging && (pos - _pressPos).manhattanLength() > QApplication::startDragDistance())
    _dragging = true;
  _handlePointer(_pressed ? VyTouchEvent::drag : VyTouchEvent::hover, pos);
}

void VyLineChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pointer = event->position();
  _pressPos = event->position();
  _pressed = true;
  _dragging = false;
  _handlePointer(VyTouchEvent::press, event->position());
}

void VyLineChart::mouseReleaseEvent(QMouseEvent* event) {
  // leaveEvent clears _pressed, so a release that follows it is not reported as a tap or drag end.
  if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  _pointer = event->position();
  _handlePointer(_dragging ? VyTouchEvent::dragEnd : VyTouchEvent::tapUp, event->position());
}

void VyLineChart::leaveEvent(QEvent* event) {
  // Cleared before the callback, or a setData call from it would bring the touched spots back.
  _pointer.reset();
  _pressed = false;
  _dragging = false;
  _handlePointer(VyTouchEvent::exit, {});
  QWidget::leaveEvent(event);
}
