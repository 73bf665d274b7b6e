/*
 * Shows a scrolling flow of channel tiles with two floating buttons and a drawer above it, and
 * keeps them in step with the monitor notifier. A change there rebuilds the tiles at once if the
 * page is visible; otherwise it sets _tilesStale and showEvent() catches up. A drop in the flow
 * travels the other way, through _onReordered() into the notifier. _build() restarts the idle
 * countdown and uses up _openDrawerPending. An application-wide event filter, installed between
 * show and hide, feeds that countdown with mouse movement.
 */
#include "views/monitor/monitor_page.h"

#include "my_uikits/orvik_button_factory.h"
#include "my_uikits/vy_floating_action_button.h"
#include "my_uikits/vy_repaint_pacer.h"
#include "my_uikits/vy_theme.h"
#include "providers/monitor_notifier.h"
#include "utils/vy_log.h"
#include "views/monitor/monitor_channel_widget.h"
#include "views/monitor/monitor_drawer.h"
#include "views/monitor/monitor_tile_flow.h"
#include "views/scanner/receiver_scanner_view.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Distances from the page's right and bottom edges. A 56 px round button with a 16 px margin
// covers 16 to 72 px from the right, so the sort button ending at 90 leaves 18 px between them.
constexpr int kSortButtonRight = 90;
constexpr int kSortButtonBottom = 28;
constexpr int kFabSize = 56;
constexpr int kFabMargin = 16;

QIcon checkBoxIcon(bool ticked, const QColor& color) {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(8, 8, 32, 32);
  if (ticked) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(15, 24.5), QPointF(21.5, 31), QPointF(33.5, 18)}));
  } else {
    painter.setPen(QPen(color, 4));
    painter.setBrush(Qt::NoBrush);
    // The 4-unit stroke is centred on its path, so the inset of 2 puts its outer edge at 8 to 40,
    // the same outline as the ticked box.
    painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 3, 3);
  }
  return QIcon(pixmap);
}

// A ballot: ticked boxes with lines beside them.
QIcon ballotIcon(const QColor& color) {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 3));
  painter.drawRoundedRect(QRectF(6, 4, 36, 40), 3, 3);
  for (int row = 0; row < 2; ++row) {
    // The two rows start at y 12 and 28; the line at y + 4.5 runs through the middle of the 9-unit
    // box.
    const qreal y = 12 + row * 16;
    painter.setPen(QPen(color, 2.5));
    painter.drawRect(QRectF(12, y, 9, 9));
    painter.drawLine(QPointF(25, y + 4.5), QPointF(36, y + 4.5));
  }
  return QIcon(pixmap);
}
}  // namespace

MonitorPage::MonitorPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("monitorPage"));
  logger().info(QStringLiteral("MonitorPage initState"));
  _meterPacer = new VyRepaintPacer(this);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("monitorScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  // Resizable makes the scroll area give the flow the viewport's width and ask for the height that
  // goes with it; the tiles wrap by that width, so no horizontal bar is needed.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _flow = new MonitorTileFlow;
  _scroll->setWidget(_flow);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_scroll);
  connect(_flow, &MonitorTileFlow::reordered, this, &MonitorPage::_onReordered);

  _sort = OrvikButtonFactory::buildOutlinedButton(this, QStringLiteral("Sort By Address"), {},
                                                  [] { gMonitorProvider().setSortBy(MonitorSortBy::address); });
  _sort->setObjectName(QStringLiteral("sortByAddressButton"));
  _sort->setIconSize(QSize(22, 22));
  // The button takes ownership of the effect, which stays installed for good; _setButtonVisible()
  // just changes its opacity and switches it on or off.
  _sortOpacity = new QGraphicsOpacityEffect(_sort);
  _sortOpacity->setOpacity(1.0);
  _sortOpacity->setEnabled(false);
  _sort->setGraphicsEffect(_sortOpacity);

  _drawerButton = OrvikButtonFactory::buildIconFAB(
      ballotIcon(VyTheme::onPrimaryContainer()), [this] { openDrawer(); }, kFabSize, this);
  _drawerButton->setObjectName(QStringLiteral("drawerButton"));
  _drawerButtonOpacity = new QGraphicsOpacityEffect(_drawerButton);
  _drawerButtonOpacity->setOpacity(1.0);
  _drawerButtonOpacity->setEnabled(false);
  _drawerButton->setGraphicsEffect(_drawerButtonOpacity);

  _scanner = new ReceiverScannerView(ReceiverScannerMode::multiSelect);
  _drawer = new MonitorDrawer(_scanner, kDrawerWidth, this);

  _hideButtonTimer.setSingleShot(true);
  _hideButtonTimer.setInterval(kHideButtonsMs);
  connect(&_hideButtonTimer, &QTimer::timeout, this, [this] { _setButtonVisible(false); });
  _openDrawerTimer.setSingleShot(true);
  _openDrawerTimer.setInterval(kOpenDrawerDelayMs);
  connect(&_openDrawerTimer, &QTimer::timeout, this, &MonitorPage::openDrawer);

  MonitorNotifier& monitor = gMonitorProvider();
  connect(&monitor, &MonitorNotifier::changed, this, [this] {
    _showSortBy();
    // Tiles are made when the tab is shown: 64 of them for a tab the operator may never open cost megabytes.
    if (!isVisible()) {
      _tilesStale = true;
      return;
    }
    _buildReorderableChannelWidgets();
    _build();
  });
  OrvikProviders& providers = OrvikProviders::instance();
  providers.chInfoListProvider().listen(this, [this](const RxChannelInfoList& previous, const RxChannelInfoList& next) {
    _onChannelListChanged(previous, next);
  });
  // The end of a scan is when the page would be built anew with the found channels.
  providers.scanProgressProvider().watch(this, [this](const OrvikScanStatus& status) {
    // Channels found by a scan may have set _openDrawerPending, which takes effect at the next
    // _build(). If the page is hidden now, showEvent() makes that call.
    if (status.progress == 1 && isVisible()) _build();
  });
  // Comes after the drawer is made, because the first call ends in _placeButtons(), which raises
  // the drawer.
  _showSortBy();
}

MonitorPage::~MonitorPage() {
  // The override cursor belongs to the whole application, so a page destroyed while the pointer is
  // hidden must give it back.
  _setPointerHidden(false);
  if (_filterInstalled) qApp->removeEventFilter(this);
}

QList<MonitorChannelWidget*> MonitorPage::tiles() const {
  QList<MonitorChannelWidget*> ordered;
  // The order comes from the flow, since the _tiles hash has none; during a drag it is the
  // provisional order. The cast holds because the page hands the flow nothing but
  // MonitorChannelWidget objects.
  for (QWidget* w : _flow->tiles()) ordered << static_cast<MonitorChannelWidget*>(w);
  return ordered;
}

// ---- building -------------------------------------------------------------------------------------------------

void MonitorPage::_build() {
  // The drawer request is used up here, so further calls restart the idle countdown without
  // opening the drawer again.
  _startHideButtonTimer();
  if (_openDrawerPending) {
    _openDrawerPending = false;
    _openDrawerTimer.start();
  }
}

// Takes each wanted tile out of _tiles, so what remains there afterwards belongs to channels no
// longer listed. With tiles A, B, C and the list C, A, D, the tiles C and A are reused, D is made
// and B is left over.
void MonitorPage::_buildReorderableChannelWidgets() {
  // Tiles keep their identity by channel: a new order moves them, it does not make them anew.
  QHash<ChannelId, MonitorChannelWidget*> kept;
  QList<QWidget*> ordered;
  for (const ChannelId address : gMonitorProvider().addressList) {
    // A channel listed twice gets one tile; a second pass would find nothing in _tiles and make
    // another.
    if (kept.contains(address)) continue;
    MonitorChannelWidget* tile = _tiles.take(address);
    if (!tile) tile = new MonitorChannelWidget(kTileWidth, address, _flow, _meterPacer);
    kept.insert(address, tile);
    ordered << tile;
  }
  const QList<MonitorChannelWidget*> gone = _tiles.values();
  _tiles = kept;
  // The flow lets go of the leftover tiles before they are deleted below. An unchanged order skips
  // the call, which would otherwise cancel a drag under way.
  if (ordered != _flow->tiles()) _flow->setTiles(ordered);
  for (MonitorChannelWidget* tile : gone) {
    tile->hide();
    tile->deleteLater();
  }
}

void MonitorPage::_showSortBy() {
  const bool ticked = gMonitorProvider().sortBy == MonitorSortBy::address;
  // _sortTicked starts out true, so the icon test is what lets the first call draw the box when
  // the order is by address from the start.
  if (ticked == _sortTicked && !_sort->icon().isNull()) return;
  _sortTicked = ticked;
  _sort->setIcon(checkBoxIcon(ticked, VyTheme::primaryContainer()));
  _placeButtons();
}

void MonitorPage::_onReordered(int from, int to) {
  const QList<QWidget*> shown = _flow->tiles();
  if (to < 0 || to >= shown.size()) return;
  // The flow reports the order after the drop; the tile now at `to` is the one that moved.
  const ChannelId address = static_cast<MonitorChannelWidget*>(shown.at(to))->address();
  Q_UNUSED(from);
  MonitorNotifier& monitor = gMonitorProvider();
  if (monitor.sortBy != MonitorSortBy::manual) monitor.setSortBy(MonitorSortBy::manual);
  // The list is copied after the switch to manual, so it starts from the notifier's current order.
  // Dragging A to position 2 in A, B, C, D leaves B, C, D after the removal, and the insertion
  // gives B, C, A, D. The clamp covers a list shorter than the flow.
  QList<ChannelId> list = monitor.addressList;
  list.removeOne(address);
  list.insert(std::clamp<qsizetype>(to, 0, list.size()), address);
  monitor.setSelectedAddressList(list);
}

void MonitorPage::_onChannelListChanged(const RxChannelInfoList& previous, const RxChannelInfoList& next) {
  // Works in two steps over separate calls: going from some channels to none sets
  // _channelsCleared, and the next non-empty list turns that into a drawer request. Growing from
  // one channel to two requests nothing.
  if (_channelsCleared && !next.isEmpty()) {
    _channelsCleared = false;
    _openDrawerPending = true;
  }
  if (!previous.isEmpty() && next.isEmpty()) _channelsCleared = true;
}

void MonitorPage::openDrawer() { _drawer->open(); }

// ---- the buttons and the pointer ------------------------------------------------------------------------------

void MonitorPage::_startHideButtonTimer() {
  // Once the buttons are dimmed the countdown stays stopped; the next movement over the tiles
  // shows them again and restarts it.
  _hideButtonTimer.stop();
  if (_isButtonVisible) _hideButtonTimer.start();
}

void MonitorPage::_onBodyMouseMove() {
  if (!_isButtonVisible) _setButtonVisible(true);
  _startHideButtonTimer();
}

// Buttons and pointer change together here. Since this is the one place that hides the pointer, a
// hidden pointer implies dimmed buttons, though the pointer alone can return through
// eventFilter().
void MonitorPage::_setButtonVisible(bool visible) {
  _isButtonVisible = visible;
  const qreal opacity = visible ? 1.0 : kDimmedOpacity;
  _sortOpacity->setOpacity(opacity);
  _drawerButtonOpacity->setOpacity(opacity);
  // Fully opaque needs no off-screen pass.
  _sortOpacity->setEnabled(!visible);
  _drawerButtonOpacity->setEnabled(!visible);
  _setPointerHidden(!visible);
}

void MonitorPage::_setPointerHidden(bool hidden) {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. This test keeps
  // at most one entry of the page's own on it.
  if (hidden == _pointerHidden) return;
  _pointerHidden = hidden;
  if (hidden)
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

bool MonitorPage::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application also sees events sent to objects that are not widgets, such as
  // windows, so the type is tested before the cast. The event is observed and passed on, not
  // consumed.
  if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == _scroll || _scroll->isAncestorOf(widget))
      _onBodyMouseMove();
    else
      _setPointerHidden(false);  // the pointer shows again wherever else it moves
  }
  return QWidget::eventFilter(watched, event);
}

void MonitorPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Mouse movement over any part of the tiles counts, and most of their parts do not track the mouse themselves.
  if (!_filterInstalled) {
    qApp->installEventFilter(this);
    _filterInstalled = true;
  }
  if (_tilesStale) {
    _tilesStale = false;
    _buildReorderableChannelWidgets();
  }
  _placeButtons();
  // The buttons must be marked visible before _build(), because _startHideButtonTimer() starts
  // nothing while they are dimmed.
  _setButtonVisible(true);
  _build();
}

void MonitorPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (_filterInstalled) {
    qApp->removeEventFilter(this);
    _filterInstalled = false;
  }
  // Stopped so that the countdown cannot hide the pointer while another page is in front.
  _hideButtonTimer.stop();
  _setPointerHidden(false);
}

void MonitorPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeButtons();
  if (_drawer->isVisible()) _drawer->setGeometry(rect());
}

void MonitorPage::_placeButtons() {
  // Sizes are settled first, as both positions are measured back from the right and bottom edges.
  _sort->adjustSize();
  _sort->move(width() - kSortButtonRight - _sort->width(), height() - kSortButtonBottom - _sort->height());
  _drawerButton->resize(_drawerButton->sizeHint());
  _drawerButton->move(width() - kFabMargin - _drawerButton->width(), height() - kFabMargin - _drawerButton->height());
  _sort->raise();
  _drawerButton->raise();
  // Raised last, so an open drawer covers both buttons.
  _drawer->raise();
}
