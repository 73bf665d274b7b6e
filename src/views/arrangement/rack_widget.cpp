/*
 * Builds the tile of one rack and turns its menu choices into changes of the rack model. The tile
 * holds the rack weakly and locks it for each action, so an action on a rack that has gone does
 * nothing. Adding a receiver changes the model first and then sets the receiver count; the watch
 * on that count replaces the list of receiver tiles. Renaming leaves the count alone, so it
 * updates the label itself. Add, rename and delete end by calling the edit callback given to the
 * constructor.
 */
#include "views/arrangement/rack_widget.h"

#include "models/rack_manager.h"
#include "my_uikits/orvik_common_ui.h"
#include "providers/orvik_providers.h"
#include "utils/vy_log.h"
#include "views/arrangement/receiver_widget.h"
#include "views/arrangement/tile_actions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

RackWidget::RackWidget(std::shared_ptr<Rack> rack, std::function<void()> onEdited, QWidget* parent)
    : QWidget(parent), _rack(rack), _onEdited(std::move(onEdited)) {
  setObjectName(QStringLiteral("rackWidget"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(8, 6, 8, 8);
  _column->setSpacing(8);

  auto* header = new QHBoxLayout;
  _name = new QLabel(rack ? rack->name : QString(), this);
  _name->setObjectName(QStringLiteral("rackName"));
  QFont f = _name->font();
  f.setPixelSize(18);
  f.setBold(true);
  _name->setFont(f);
  header->addWidget(_name);
  header->addStretch(1);
  _menuButton = new QToolButton(this);
  _menuButton->setObjectName(QStringLiteral("rackMenuButton"));
  _menuButton->setText(QStringLiteral("\u22EE"));
  _menuButton->setCursor(Qt::PointingHandCursor);
  _menuButton->setAutoRaise(true);
  QFont mf = _menuButton->font();
  mf.setPixelSize(20);
  _menuButton->setFont(mf);
  // A new menu is built for each click and deletes itself on closing. _doMenuAction() relies on
  // the order of these texts, counted from 1, so the list and the switch have to change together.
  connect(_menuButton, &QToolButton::clicked, this, [this] {
    QMenu* menu = OrvikCommonUI::createPopupMenu(
        this, {QStringLiteral("+ 4CH Receiver"), QStringLiteral("+ 2CH Receiver"), QStringLiteral("+ 1CH Receiver"),
               QStringLiteral("Rename"), QStringLiteral("Delete")});
    menu->setObjectName(QStringLiteral("rackMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { _doMenuAction(action->data().toInt()); });
    // The button sits at the rack's right edge: the menu opens towards the page, not off the window.
    menu->popup(_menuButton->mapToGlobal(QPoint(_menuButton->width() - menu->sizeHint().width(), _menuButton->height())));
  });
  header->addWidget(_menuButton);
  _column->addLayout(header);

  if (rack) rack->receiverCountProvider.watch(this, [this](int) { _rebuildReceivers(); });
  _rebuildReceivers();
}

// Replaces the whole body with one tile per receiver, in the rack's order, instead of matching old
// tiles to the model. New slots take their size from the window's width as they are constructed,
// so applyWindowWidth() need not be called here.
void RackWidget::_rebuildReceivers() {
  // Later, not now: the tile asking for the rebuild may be one of those that go.
  if (_body) {
    // Deletion waits for the event loop, so the old body is hidden at once; otherwise it would
    // take room in the column beside the new one.
    _body->hide();
    _body->deleteLater();
  }
  // The old tiles still exist at this point. Clearing the list keeps applyWindowWidth() and
  // receiverWidgets() from reaching widgets that are about to go.
  _receivers.clear();
  _body = new QWidget(this);
  auto* list = new QVBoxLayout(_body);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(10);
  const std::shared_ptr<Rack> rack = _rack.lock();
  if (!rack || rack->receiverCountProvider.value() < 1) {
    _body->setFixedHeight(8);  // an empty strip
  } else {
    for (const std::shared_ptr<Receiver>& receiver : rack->receivers()) {
      auto* tile = new ReceiverWidget(rack, receiver, _onEdited, _body);
      tile->setObjectName(QStringLiteral("receiver_%1").arg(_receivers.size()));
      _receivers << tile;
      list->addWidget(tile);
    }
  }
  _column->addWidget(_body);
}

void RackWidget::applyWindowWidth(int windowWidth) {
  for (ReceiverWidget* tile : std::as_const(_receivers)) tile->applyWindowWidth(windowWidth);
}

void RackWidget::_doMenuAction(int value) {
  switch (value) {
    case 1: _addReceiver(4); break;
    case 2: _addReceiver(2); break;
    case 3: _addReceiver(1); break;
    case 4: _rename(); break;
    case 5: _confirmBeforeDelete(); break;
    default: break;
  }
}

void RackWidget::_addReceiver(int channelType) {
  const std::shared_ptr<Rack> rack = _rack.lock();
  if (!rack) return;
  // The receiver has to be in the rack before the count is set, because the count's watcher
  // rebuilds the tiles from rack->receivers(). A rack with two receivers names the next one RX3.
  rack->addReceiver(QStringLiteral("RX") + QString::number(rack->receivers().size() + 1), channelType);
  rack->receiverCountProvider.set(int(rack->receivers().size()));
  if (_onEdited) _onEdited();
}

void RackWidget::_rename() {
  const std::shared_ptr<Rack> rack = _rack.lock();
  if (!rack) return;
  TileActions::rename(this, rack->name, [this](const QString& name) {
    // Locked afresh instead of capturing the outer pointer, so an open rename question does not
    // keep the rack alive.
    const std::shared_ptr<Rack> rack = _rack.lock();
    if (!rack) return;
    logger().info(QStringLiteral("Rename RACK OLD NAME : ") + rack->name);
    logger().info(QStringLiteral("Rename RACK NEW NAME : ") + name);
    rack->name = name;
    _name->setText(name);
    if (_onEdited) _onEdited();
  });
}

void RackWidget::_confirmBeforeDelete() {
  TileActions::confirmDelete(this, [this] { _deleteMySelf(); });
}

void RackWidget::_deleteMySelf() {
  const std::shared_ptr<Rack> rack = _rack.lock();
  if (!rack) return;
  logger().info(QStringLiteral("Delete RACK: ") + rack->name);
  const std::function<void()> edited = _onEdited;  // the page rebuilds on the count: this tile goes
  rackManager().deleteRack(rack, [dispose = OrvikProviders::instance().channelDisposer()](int address) {
    dispose(ChannelId::onFirstLine(address));
  });
  if (edited) edited();
}

// Painted rather than styled: a style sheet here would give every widget of the rack its own style rules.
void RackWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x3A, 0x41, 0x43), 1));
  painter.setBrush(QColor(0x22, 0x27, 0x28));
  // Moving in by half the one pixel pen keeps the whole outline inside the widget, where its edges
  // are not clipped.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
