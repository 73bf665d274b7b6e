/*
 * Builds the tile of one receiver: a name button with a menu, over a row of channel slots whose
 * number is fixed at construction. Rack and receiver are held weakly, and rename and delete do
 * nothing once what they need has gone. A slot's request for the control dialog is answered here,
 * while a deletion goes through the rack's receiver count, which makes the rack's tile rebuild its
 * list. The edit callback is shared with the slots, so changes at either level reach the same
 * listener.
 */
#include "views/arrangement/receiver_widget.h"

#include "my_uikits/orvik_common_ui.h"
#include "providers/orvik_providers.h"
#include "utils/vy_log.h"
#include "views/arrangement/rx_channel_widget.h"
#include "views/arrangement/tile_actions.h"
#include "views/control_dialog/orvik_channel_control_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

ReceiverWidget::ReceiverWidget(std::weak_ptr<Rack> rack, std::weak_ptr<Receiver> receiver,
                               std::function<void()> onEdited, QWidget* parent)
    : QWidget(parent), _rack(std::move(rack)), _receiver(std::move(receiver)), _onEdited(std::move(onEdited)) {
  const std::shared_ptr<Receiver> rx = _receiver.lock();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  _menuButton = new QPushButton(rx ? rx->name : QString(), this);
  _menuButton->setObjectName(QStringLiteral("receiverMenuButton"));
  _menuButton->setCursor(Qt::PointingHandCursor);
  _menuButton->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 10px; border: none;"
                                            " border-radius: 4px; background: #33393B; font-size: 14px; }"
                                            "QPushButton:hover { background: #3E4548; }"));
  connect(_menuButton, &QPushButton::clicked, this, [this] {
    QMenu* menu = OrvikCommonUI::createPopupMenu(this, {QStringLiteral("Rename"), QStringLiteral("Delete")});
    menu->setObjectName(QStringLiteral("receiverMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { _doMenuAction(action->data().toInt()); });
    menu->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height())));
  });
  column->addWidget(_menuButton, 0, Qt::AlignLeft);

  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  // A receiver that has already gone gets an empty name and four slots, each of which finds no
  // address and shows "+".
  const int slotCount = rx ? rx->channelType() : 4;
  for (int i = 0; i < slotCount; ++i) {
    auto* slot = new RxChannelWidget(_receiver, i, _onEdited, this);
    connect(slot, &RxChannelWidget::controlDialogRequested, this,
            [this](ChannelId address) { OrvikChannelControlDialog::show(this, address); });
    _slots << slot;
    row->addWidget(slot);
  }
  // The stretch takes the spare width, so the slots of a one channel receiver line up at the left
  // with those of a four channel one.
  row->addStretch(1);
  column->addLayout(row);
}

void ReceiverWidget::applyWindowWidth(int windowWidth) {
  for (RxChannelWidget* slot : std::as_const(_slots)) slot->applyWindowWidth(windowWidth);
}

void ReceiverWidget::_doMenuAction(int value) {
  if (value == 1) _rename();
  if (value == 2) _confirmBeforeDelete();
}

void ReceiverWidget::_rename() {
  const std::shared_ptr<Receiver> rx = _receiver.lock();
  if (!rx) return;
  TileActions::rename(this, rx->name, [this](const QString& name) {
    const std::shared_ptr<Receiver> rx = _receiver.lock();
    if (!rx) return;
    logger().info(QStringLiteral("Rename Receiver OLD NAME : ") + rx->name);
    rx->name = name;
    // A rename leaves the receiver count alone, so no rebuild follows and the tile has to set its
    // own text.
    _menuButton->setText(name);
    if (_onEdited) _onEdited();
  });
}

void ReceiverWidget::_confirmBeforeDelete() {
  TileActions::confirmDelete(this, [this] { _deleteMySelf(); });
}

void ReceiverWidget::_deleteMySelf() {
  const std::shared_ptr<Rack> rack = _rack.lock();
  const std::shared_ptr<Receiver> rx = _receiver.lock();
  if (!rack || !rx) return;
  logger().info(QStringLiteral("Delete Receiver: ") + rx->name);
  // The channels are released while the receiver still belongs to the rack. The callback receives
  // a plain number, which onFirstLine() turns into the ChannelId the disposer takes.
  rx->cancelAllChannel([dispose = OrvikProviders::instance().channelDisposer()](int address) {
    dispose(ChannelId::onFirstLine(address));
  });
  rack->removeReceiver(rx);
  const std::function<void()> edited = _onEdited;  // the rack rebuilds on the count: this tile goes
  // Setting the count starts the rebuild from rack->receivers(), so the removal has to come before
  // it. With three receivers, the count goes to 2 and two new tiles are made.
  rack->receiverCountProvider.set(int(rack->receivers().size()));
  if (edited) edited();
}
