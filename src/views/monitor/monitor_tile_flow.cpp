/*
 * Lays out equally sized child tiles in a wrapping grid and lets the user reorder them by
 * dragging. Positions follow from the order of _tiles: _columns() and slotPosition() turn an index
 * into a place, and _indexAt() does the reverse. An event filter on the tiles runs the drag from
 * press to _beginDrag(), _dragTo() and _endDrag(). _tiles is already rearranged while the tile
 * moves, and reordered is emitted after the drop. Near the viewport's edges a timer scrolls and
 * repeats _dragTo() with the last pointer position.
 */
#include "views/monitor/monitor_tile_flow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

MonitorTileFlow::MonitorTileFlow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tileFlow"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // QScrollArea asks a widget without a layout for heightForWidth() if its size policy says so;
  // overriding hasHeightForWidth() alone does not bring that about.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _scrollTimer.setInterval(kAutoScrollMs);
  connect(&_scrollTimer, &QTimer::timeout, this, &MonitorTileFlow::_autoScroll);
}

void MonitorTileFlow::setTiles(const QList<QWidget*>& tiles) {
  // Ended while _tiles still holds the old order, so the tile can go back to its slot; no
  // reordered signal is sent.
  if (_dragged) _endDrag(false);
  // Forgetting the press means a button still held down cannot start a drag in the new order.
  _pressed = nullptr;
  for (QWidget* tile : std::as_const(_tiles))
    if (!tiles.contains(tile)) tile->removeEventFilter(this);
  for (QWidget* tile : tiles) {
    if (_tiles.contains(tile)) continue;
    tile->setParent(this);
    tile->installEventFilter(this);
    // A widget given a new parent, or created under a parent already on screen, stays hidden until
    // it is shown.
    tile->show();
  }
  _tiles = tiles;
  updateGeometry();
  // The scroll area sizes the flow by its height for the width, but only hears of a change when asked.
  if (QScrollArea* area = _scrollArea()) QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
  _placeTiles();
}

// The first tile's size stands for all of them; without tiles the result is an invalid size, which
// callers test with isEmpty().
QSize MonitorTileFlow::_tileSize() const { return _tiles.isEmpty() ? QSize() : _tiles.first()->size(); }

int MonitorTileFlow::_columns(int width) const {
  const QSize tile = _tileSize();
  if (tile.isEmpty()) return 1;
  // Each column takes a tile and the gap before it, plus one last gap at the right. Tiles 160 wide
  // in 700 px give 690 / 170 = 4 columns. A width too small for one tile still gives 1, which
  // keeps the divisions by this count valid.
  return std::max(1, (width - kGap) / (tile.width() + kGap));
}

QPoint MonitorTileFlow::slotPosition(int index, int width) const {
  const QSize tile = _tileSize();
  const int columns = _columns(width);
  return {kGap + (index % columns) * (tile.width() + kGap), kGap + (index / columns) * (tile.height() + kGap)};
}

int MonitorTileFlow::heightForWidth(int width) const {
  if (_tiles.isEmpty()) return 0;
  const int columns = _columns(width);
  // Rounds up, so a part-filled row counts: 9 tiles in 4 columns make (9 + 3) / 4 = 3 rows.
  const int rows = (int(_tiles.size()) + columns - 1) / columns;
  return kGap + rows * (_tileSize().height() + kGap);
}

QSize MonitorTileFlow::sizeHint() const {
  const QSize tile = _tileSize();
  // Just wide enough for one column, so the hinted height is that of all tiles stacked.
  const int width = tile.isEmpty() ? 0 : kGap + tile.width() + kGap;
  return {width, heightForWidth(width)};
}

QSize MonitorTileFlow::minimumSizeHint() const {
  const QSize tile = _tileSize();
  return tile.isEmpty() ? QSize() : QSize(kGap + tile.width() + kGap, kGap + tile.height() + kGap);
}

void MonitorTileFlow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeTiles();
}

void MonitorTileFlow::_placeTiles() {
  for (int i = 0; i < _tiles.size(); ++i)
    if (_tiles.at(i) != _dragged) _tiles.at(i)->move(slotPosition(i, width()));
}

int MonitorTileFlow::_indexAt(const QPoint& flowPos) const {
  const QSize tile = _tileSize();
  if (tile.isEmpty()) return -1;
  const int columns = _columns(width());
  // Taking off half a gap puts the border between slots in the middle of the gap. With 160 px
  // tiles, x = 174 gives column 0 and x = 175 gives column 1. Points outside the grid are clamped
  // to the nearest column, and those past the last tile to the last index.
  const int column = std::clamp((flowPos.x() - kGap / 2) / (tile.width() + kGap), 0, columns - 1);
  const int row = std::max(0, (flowPos.y() - kGap / 2) / (tile.height() + kGap));
  return std::clamp(row * columns + column, 0, int(_tiles.size()) - 1);
}

bool MonitorTileFlow::eventFilter(QObject* watched, QEvent* event) {
  auto* tile = qobject_cast<QWidget*>(watched);
  if (!tile || !_tiles.contains(tile)) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      // Only presses no button of the tile took arrive here.
      _pressed = tile;
      _pressGlobal = mouse->globalPosition().toPoint();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton)) break;
      const QPoint global = mouse->globalPosition().toPoint();
      // Small movements during a click stay below the drag distance. With a distance of 10, 6 px
      // right and 4 px down are just enough.
      if (!_dragged && _pressed == tile &&
          (global - _pressGlobal).manhattanLength() >= QApplication::startDragDistance())
        _beginDrag(tile);
      if (_dragged != tile) break;
      _lastGlobal = global;
      _dragTo(mapFromGlobal(global));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      _pressed = nullptr;
      if (_dragged != tile) break;
      _lastGlobal = mouse->globalPosition().toPoint();
      // Moves to the release point first, so the drop counts where the button came up, not where
      // the last move event was.
      _dragTo(mapFromGlobal(_lastGlobal));
      _endDrag(true);
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void MonitorTileFlow::_beginDrag(QWidget* tile) {
  _dragged = tile;
  _dragFrom = int(_tiles.indexOf(tile));
  // Measured from the press point, not the current one, so the tile stays held where it was
  // grabbed despite the distance moved before the drag began.
  _grabOffset = tile->mapFromGlobal(_pressGlobal);
  tile->raise();
  if (_scrollArea()) _scrollTimer.start();
}

void MonitorTileFlow::_dragTo(const QPoint& flowPos) {
  if (!_dragged) return;
  _dragged->move(flowPos - _grabOffset);
  // The slot under the tile's centre is where it would land; the others close up around it.
  const QPoint centre = flowPos - _grabOffset + QPoint(_dragged->width() / 2, _dragged->height() / 2);
  const int target = _indexAt(centre);
  const int current = int(_tiles.indexOf(_dragged));
  if (target >= 0 && target != current) {
    // Moves one entry and shifts those between: with A, B, C, D, taking A to slot 2 gives B, C, A,
    // D.
    _tiles.move(current, target);
    _placeTiles();
  }
}

void MonitorTileFlow::_endDrag(bool drop) {
  QWidget* tile = _dragged;
  const int from = _dragFrom;
  // Cleared before anything else: _placeTiles() skips _dragged, and a receiver of reordered may
  // call setTiles(), which would otherwise find a drag under way.
  _dragged = nullptr;
  _dragFrom = -1;
  _scrollTimer.stop();
  if (!tile) return;
  int to = int(_tiles.indexOf(tile));
  if (!drop && to != from && from >= 0) {
    _tiles.move(to, from);
    to = from;
  }
  _placeTiles();
  if (drop && from >= 0 && to >= 0 && from != to) Q_EMIT reordered(from, to);
}

QScrollArea* MonitorTileFlow::_scrollArea() const {
  // The flow sits in a scroll area's viewport.
  QWidget* viewport = parentWidget();
  return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

void MonitorTileFlow::_autoScroll() {
  QScrollArea* area = _scrollArea();
  if (!_dragged || !area) return;
  const QPoint inViewport = area->viewport()->mapFromGlobal(_lastGlobal);
  const int height = area->viewport()->height();
  // The step grows with the depth into the 40 px edge zone. At y = 10 it is -15 px per tick, at y
  // = 38 the minimum of -2, and above the viewport it keeps growing.
  int step = 0;
  if (inViewport.y() < kAutoScrollMargin)
    step = -std::max(4, kAutoScrollMargin - inViewport.y()) / 2;
  else if (inViewport.y() > height - kAutoScrollMargin)
    step = std::max(4, inViewport.y() - (height - kAutoScrollMargin)) / 2;
  if (step == 0) return;
  QScrollBar* bar = area->verticalScrollBar();
  const int before = bar->value();
  bar->setValue(before + step);
  // The flow has moved under a pointer that may be still, so its position is mapped again to keep
  // the tile there and find the new slot. At the end of the bar nothing moved and this is skipped.
  if (bar->value() != before) _dragTo(mapFromGlobal(_lastGlobal));
}
