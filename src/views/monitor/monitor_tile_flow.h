#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QScrollArea;

// Tiles of one size in rows that wrap at the width, a 10 px gap to the left of and above each. A tile dragged with
// the left button follows the pointer while the others make room for it; dropping it reports the move, and the
// owner decides the order with setTiles(). Presses that a tile's buttons take start no drag.
class MonitorTileFlow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 10;
  static constexpr int kAutoScrollMargin = 40;
  static constexpr int kAutoScrollMs = 30;

  explicit MonitorTileFlow(QWidget* parent = nullptr);

  // The tiles in display order; they become children of the flow. Tiles left out are neither hidden nor deleted.
  // A drag under way is dropped where it started.
  void setTiles(const QList<QWidget*>& tiles);
  QList<QWidget*> tiles() const { return _tiles; }
  bool isDragging() const { return _dragged != nullptr; }
  // Where the tile at `index` sits at `width`.
  QPoint slotPosition(int index, int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // A tile was dragged from position `from` and dropped at `to` (different positions).
  void reordered(int from, int to);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSize _tileSize() const;
  int _columns(int width) const;
  int _indexAt(const QPoint& flowPos) const;
  void _placeTiles();
  void _beginDrag(QWidget* tile);
  void _dragTo(const QPoint& flowPos);
  void _endDrag(bool drop);
  void _autoScroll();
  QScrollArea* _scrollArea() const;

  QList<QWidget*> _tiles;
  QPointer<QWidget> _pressed;  // the tile the left button went down on
  QPoint _pressGlobal;
  QPointer<QWidget> _dragged;
  int _dragFrom = -1;
  QPoint _grabOffset;  // pointer position within the dragged tile
  QPoint _lastGlobal;
  QTimer _scrollTimer;
};
