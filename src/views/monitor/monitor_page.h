#pragma once

#include "providers/orvik_providers.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class MonitorChannelWidget;
class MonitorDrawer;
class MonitorTileFlow;
class QGraphicsOpacityEffect;
class QPushButton;
class QScrollArea;
class ReceiverScannerView;
class VyFloatingActionButton;
class VyRepaintPacer;

// The Monitor tab: a tile per channel of the Monitor list in the list's order, wrapping left to right; a tile
// dragged to a new place switches the list to manual order. "Sort By Address" puts it back in address order; the
// floating button opens the drawer with the scanner, where the channels are ticked. The drawer opens by itself
// 200 ms after the first visit, and again once channels are found after the list had emptied. After 5 s without
// mouse movement over the tiles the two buttons dim and the pointer hides.
//
// The page follows only the Monitor list and its order; each tile follows its own channel.
class MonitorPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTileWidth = 160;
  static constexpr int kDrawerWidth = 386;
  static constexpr int kOpenDrawerDelayMs = 200;
  static constexpr int kHideButtonsMs = 5000;
  static constexpr qreal kDimmedOpacity = 0.2;

  explicit MonitorPage(QWidget* parent = nullptr);
  ~MonitorPage() override;

  // In display order.
  QList<MonitorChannelWidget*> tiles() const;
  MonitorChannelWidget* tile(ChannelId id) const { return _tiles.value(id); }
  MonitorTileFlow* flow() const { return _flow; }
  QScrollArea* scrollArea() const { return _scroll; }
  QPushButton* sortButton() const { return _sort; }
  VyFloatingActionButton* drawerButton() const { return _drawerButton; }
  MonitorDrawer* drawer() const { return _drawer; }
  ReceiverScannerView* scanner() const { return _scanner; }
  bool isButtonVisible() const { return _isButtonVisible; }
  bool isPointerHidden() const { return _pointerHidden; }
  // The sort button shows the ticked box.
  bool sortBoxTicked() const { return _sortTicked; }

  void openDrawer();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _build();
  void _buildReorderableChannelWidgets();
  void _showSortBy();
  void _onReordered(int from, int to);
  void _onChannelListChanged(const RxChannelInfoList& previous, const RxChannelInfoList& next);
  void _startHideButtonTimer();
  void _onBodyMouseMove();
  void _setButtonVisible(bool visible);
  void _setPointerHidden(bool hidden);
  void _placeButtons();

  QScrollArea* _scroll;
  MonitorTileFlow* _flow;
  QHash<ChannelId, MonitorChannelWidget*> _tiles;
  VyRepaintPacer* _meterPacer;  // the tiles' meters repaint together
  QPushButton* _sort;
  VyFloatingActionButton* _drawerButton;
  QGraphicsOpacityEffect* _sortOpacity;
  QGraphicsOpacityEffect* _drawerButtonOpacity;
  MonitorDrawer* _drawer;
  ReceiverScannerView* _scanner;

  bool _openDrawerPending = true;
  bool _channelsCleared = false;
  QTimer _hideButtonTimer;
  QTimer _openDrawerTimer;
  bool _isButtonVisible = true;
  bool _pointerHidden = false;
  bool _sortTicked = true;
  bool _filterInstalled = false;
  bool _tilesStale = true;  // the monitor list changed while the tab was not shown
};
