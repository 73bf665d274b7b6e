#include "my_uikits/vy_repaint_pacer.h"

#include <QWidget>

#include <utility>

VyRepaintPacer::VyRepaintPacer(QObject* parent) : QObject(parent) {
  _timer.setSingleShot(true);
  _timer.setInterval(kIntervalMs);
  _timer.setTimerType(Qt::PreciseTimer);
  connect(&_timer, &QTimer::timeout, this, &VyRepaintPacer::_pass);
}

void VyRepaintPacer::update(VyRepaintPacer* pacer, QWidget* widget) {
  if (pacer)
    pacer->request(widget);
  else
    widget->update();
}

void VyRepaintPacer::request(QWidget* widget) {
  // One that waits already keeps its place: what it paints is what it shows when its turn comes.
  if (!_queued.contains(widget)) {
    _queued.insert(widget);
    _queue.append(widget);
  }
  if (!_timer.isActive()) _timer.start();
}

namespace {
// Whether any of the widget shows inside its ancestors (a scroll area's viewport, say). Rectangles only: with
// hundreds of meters a pass cannot afford QWidget::visibleRegion(), which subtracts every sibling.
bool inView(const QWidget* widget) {
  if (!widget->isVisible()) return false;  // also when on a hidden tab
  QRect shown = widget->rect();
  for (const QWidget* w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    shown = shown.translated(w->pos()) & w->parentWidget()->rect();
    if (shown.isEmpty()) return false;
  }
  return true;
}
}  // namespace

void VyRepaintPacer::_pass() {
  // The first in line, up to a pass's worth; the rest wait for the next pass, in order.
  int painted = 0;
  while (!_queue.isEmpty() && painted < kMaxPerPass) {
    const QPointer<QWidget> widget = _queue.takeFirst();
    _queued.remove(widget.data());
    // Scrolled out: nothing to paint now, and what comes into view is painted then.
    if (!widget || !inView(widget)) continue;
    widget->update();
    ++painted;
  }
  if (!_queue.isEmpty()) _timer.start();
}
