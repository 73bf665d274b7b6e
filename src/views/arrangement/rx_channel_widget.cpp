/*
 * Shows one channel slot of a receiver and lets the operator bind, watch and pair its channel. The
 * address provider drives the slot: choosing a channel writes the receiver first and then the
 * provider, whose watcher moves the channel follower to the new address. When the follower has
 * another holder, or the address changes without one, _build() sets the look and binds the meters
 * to the holder's fields. A timer looks for the device while it is absent or offline. Pairing is
 * locked by a busy address shared between slots, and its progress comes back through the synq
 * watch.
 */
#include "views/arrangement/rx_channel_widget.h"

#include "views/alerts/alert_marks.h"

#include "models/rack_manager.h"
#include "my_uikits/orvik_common_ui.h"
#include "my_uikits/vy_blinking_button.h"
#include "my_uikits/vy_fitted_label.h"
#include "my_uikits/vy_snack_bar.h"
#include "my_uikits/vy_vertical_battery_level_bar.h"
#include "my_uikits/vy_vertical_interval_progress_bar.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "utils/vy_log.h"
#include "views/binding/binding.h"
#include "views/binding/channel_follower.h"
#include "views/binding/screen_polling.h"
#include "views/binding/synq_watch.h"
#include "views/home_tabs.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Used to build the RF and AF bars and again to work out their block width, so both have to use
// the same count.
constexpr int kBarBlocks = 6;
constexpr int kNoChannelMessageMs = 2000;
constexpr int kPadding = 8;
constexpr int kLeftSpacing = 4;
// Divided by 3 as an integer for the gap between rows, here 2 pixels. The grid and
// applyWindowWidth() both use that quotient, so they stay in step.
constexpr int kBarSpacing = 6;
constexpr int kSynqMessageMs = 4000;
const QColor kAddressColor = Qt::black;
const QColor kErrorColor = QColor(0xB0, 0x00, 0x20);
const QColor kSlotColor = QColor(0x2A, 0x2F, 0x31);

// The address box opens the channel menu where it was tapped.
class TappableAddressLabel : public OrvikAddressLabel {
 public:
  TappableAddressLabel(std::function<void(QPoint)> onTap, QWidget* parent)
      : OrvikAddressLabel(QStringLiteral("+"), 40, 30, kAddressColor, parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the box before release opens nothing. The global position is
    // passed on because the menu is placed in screen coordinates.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      _onTap(event->globalPosition().toPoint());
  }

 private:
  std::function<void(QPoint)> _onTap;
};

// Narrow columns at the smallest window draw the title smaller rather than cutting a letter.
QLabel* barTitle(const QString& text, QWidget* parent) {
  auto* title = new VyFittedLabel(parent, 8);
  title->setText(text);
  title->setAlignment(Qt::AlignCenter);
  QFont f = title->font();
  f.setPixelSize(12);
  f.setBold(true);
  title->setFont(f);
  return title;
}
}  // namespace

// A quarter of the window's width that remains after the scanner and 70 pixels of margins, as four
// slots stand side by side. The width never goes below 40, which gives a slot of 40 by 26.
QSizeF RxChannelWidget::slotSize(int windowWidth) {
  const qreal width = std::max(40.0, (windowWidth - kScannerWidth - 20 - 50) / 4.0);
  return {width, 0.65 * width};
}

RxChannelWidget::RxChannelWidget(std::weak_ptr<Receiver> receiver, int index, std::function<void()> onEdited,
                                 QWidget* parent)
    : QWidget(parent), _receiver(std::move(receiver)), _index(index), _onEdited(std::move(onEdited)) {
  setObjectName(QStringLiteral("rxChannel_%1").arg(index));
  // Set before the watcher below is connected, so this first value starts no build; the
  // constructor does that itself at its end.
  _rxAddressProvider.set(getAddress());

  _address = new TappableAddressLabel([this](QPoint at) { _openChannelMenu(at); }, this);
  _address->setObjectName(QStringLiteral("slotAddress"));
  _more = new QPushButton(QStringLiteral("..."), this);
  _more->setObjectName(QStringLiteral("slotMore"));
  _more->setCursor(Qt::PointingHandCursor);
  connect(_more, &QPushButton::clicked, this, [this] { Q_EMIT controlDialogRequested(_rxAddressProvider.value()); });
  _synq = new VyBlinkingButton(false, {}, std::nullopt, this);
  _synq->setObjectName(QStringLiteral("slotSynq"));

  _bars = new QWidget(this);
  _rf = new VyVerticalIntervalProgressBar(0, kBarBlocks, 20, _bars);
  _rf->setObjectName(QStringLiteral("slotRf"));
  _af = new VyVerticalIntervalProgressBar(0, kBarBlocks, 20, _bars);
  _af->setObjectName(QStringLiteral("slotAf"));
  _ba = new VyVerticalBatteryLevelBar(0, 12, 20, _bars);
  _ba->setObjectName(QStringLiteral("slotBa"));
  _microphone = new QLabel(_bars);
  _microphone->setAlignment(Qt::AlignCenter);
  // RF and AF take the whole height over their titles; BA shares it between the microphone and the battery.
  auto* grid = new QGridLayout(_bars);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(kBarSpacing);
  grid->setVerticalSpacing(kBarSpacing / 3);
  grid->addWidget(_microphone, 0, 2, Qt::AlignHCenter | Qt::AlignBottom);
  // RF and AF span the two upper rows, and the titles have the third. The microphone and battery
  // take one row each in the last column.
  grid->addWidget(_rf, 0, 0, 2, 1, Qt::AlignHCenter | Qt::AlignBottom);
  grid->addWidget(_af, 0, 1, 2, 1, Qt::AlignHCenter | Qt::AlignBottom);
  grid->addWidget(_ba, 1, 2, Qt::AlignHCenter | Qt::AlignBottom);
  _titles = {barTitle(QStringLiteral("RF"), _bars), barTitle(QStringLiteral("AF"), _bars),
             barTitle(QStringLiteral("BA"), _bars)};
  for (int column = 0; column < 3; ++column) grid->addWidget(_titles[column], 2, column);
  grid->setRowStretch(0, 1);

  auto* left = new QVBoxLayout;
  left->setSpacing(kLeftSpacing);
  left->addWidget(_address);
  left->addWidget(_more);
  left->addWidget(_synq);
  left->addStretch(1);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  row->setSpacing(kPadding);
  row->addLayout(left);
  row->addWidget(_bars, 1);

  _checkTimer.setInterval(kCheckDeviceMs);
  connect(&_checkTimer, &QTimer::timeout, this, &RxChannelWidget::_onCheckTick);
  // Has to come after the bars, titles and buttons exist, since it sizes all of them. A slot
  // without a parent starts from a width of 1400.
  applyWindowWidth(parent && parent->window() ? parent->window()->width() : 1400);

  // The follower is created first because the polling and the synq watch below both take a
  // reference to it.
  _channel = std::make_unique<ChannelFollower>(_rxAddressProvider.value());
  connect(_channel.get(), &ChannelFollower::holderChanged, this, &RxChannelWidget::_build);
  _polling = std::make_unique<ScreenPolling>(*_channel, kRxChannelWidgetRequester, kDeviceArrangementTab);
  _synqWatch = std::make_unique<SynqWatch>(*_channel, [this](const SynqMark& mark) { _showSynqMark(mark); });
  _alertMark = new AlertMarkFrame(this, [this] { return _rxAddressProvider.value(); });
  _rxAddressProvider.watch(this, [this](ChannelId address) {
    // A new holder builds through holderChanged(); the same one (none for both addresses) needs the new label.
    if (!_channel->setAddress(address)) _build();
  });
  bind(gBusyAddressProvider(), this, [this](ChannelId) { _updateSynqButton(); });
  bind(OrvikProviders::instance().lineNamesProvider(), this,
       [this](int) { _address->setToolTip(lineToolTip(_rxAddressProvider.value())); });
  // A second line found or one gone: the slot's address gains or drops the line label, and a slot the document
  // keeps on the first open line may now be on another.
  bind(OrvikProviders::instance().lineCountProvider(), this, [this](int) {
    // Asks the model again instead of trusting the shown address. An unchanged address would not
    // need a new holder, but its label may differ, hence the direct build; a changed one goes
    // through the watcher above.
    const ChannelId now = getAddress();
    if (now == _rxAddressProvider.value())
      _build();
    else
      _rxAddressProvider.set(now);
  });
  _build();
}

// Defined here, where the classes behind the unique pointers are complete, as deleting them
// requires.
RxChannelWidget::~RxChannelWidget() = default;

OrvikChannelNotifier* RxChannelWidget::boundHolder() const { return _channel->holder(); }

const SynqMark& RxChannelWidget::synqMark() const { return _synqWatch->mark(); }

void RxChannelWidget::paintEvent(QPaintEvent*) {
  // Painted, not a style sheet: a sheet on every one of 64 slots costs tens of megabytes.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kSlotColor);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  // An invalid colour means there is nothing to mark, so the outline is left out. The watch is
  // tested because it is null until the constructor has stored it.
  if (const QColor mark = _synqWatch ? synqMarkColor(_synqWatch->mark()) : QColor(); mark.isValid()) {
    painter.setPen(QPen(mark, 3));
    painter.setBrush(Qt::NoBrush);
    // Half the three pixel pen lies on each side of the path; moving in by 1.5 keeps the full
    // stroke inside the slot.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
  }
}

// Reads the binding from the model, not from the provider. A receiver that has gone, or an index
// beyond its channel count, gives the empty address, which the slot shows as "+".
ChannelId RxChannelWidget::getAddress() const {
  const std::shared_ptr<Receiver> receiver = _receiver.lock();
  if (!receiver || _index >= receiver->channelType()) {
    logger().info(QString::number(_index) + QStringLiteral(" getAddress failed."));
    return ChannelId();
  }
  return rackManager().channelOf(*receiver, _index);
}

void RxChannelWidget::applyWindowWidth(int windowWidth) {
  const QSizeF size = slotSize(windowWidth);
  setFixedSize(size.toSize());
  // Every part is sized from the slot's own room, so nothing is squeezed by the layout: at the smallest window the
  // meters get smaller, never cut.
  const qreal unit = 0.24 * size.width();  // componentWidth
  // setFixedSize() has already resized the widget, so height() and width() are the new ones. A
  // slot of 200 by 130 leaves 130 - 16 = 114 inside the padding.
  const qreal inner = height() - 2 * kPadding;
  const qreal leftWidth = 1.5 * unit;
  const qreal leftRoom = inner - 2 * kLeftSpacing;
  // The three parts take 0.4, 0.3 and 0.3 of the room left after two gaps. With 114 that room is
  // 106, giving heights of 42, 32 and 31; with the gaps they make 113. The last height is rounded
  // down so that the sum does not grow past the room.
  _address->setFixedSize(QSizeF(leftWidth, 0.4 * leftRoom).toSize());
  _more->setFixedSize(QSizeF(leftWidth, 0.3 * leftRoom).toSize());
  _synq->setButtonSize(QSizeF(leftWidth, std::floor(0.3 * leftRoom)));
  QFont f = _more->font();
  f.setPixelSize(qMax(10, int(inner * 0.14)));
  _more->setFont(f);

  const int titleHeight = _titles.first()->sizeHint().height();
  const qreal meterRoom = std::floor(inner - titleHeight - kBarSpacing / 3);
  // What remains beside the left column is shared by three meters. For a width of 200: 200 - 24 -
  // 72 - 12 = 92, so each column gets 30.
  const qreal columnWidth = std::floor((width() - 3 * kPadding - std::ceil(leftWidth) - 2 * kBarSpacing) / 3);
  // Six blocks fill the height above the titles; a little slack for rounding up to whole pixels.
  const qreal blockWidth = std::max(4.0, std::min({0.5 * unit, columnWidth, (meterRoom - 1) / (kBarBlocks * 0.695)}));
  // The current level is passed back in, so resizing the window does not blank a reading.
  _rf->setParameters(_rf->level(), kBarBlocks, blockWidth);
  _af->setParameters(_af->level(), kBarBlocks, blockWidth);

  // Battery under the microphone in the same height: a body of five blocks plus its border and contact.
  const qreal batteryWidth = std::max(4.0, std::min(0.8 * blockWidth, (columnWidth - 1) / 1.472));
  const int micSide = int(std::clamp(0.28 * meterRoom, 8.0, columnWidth));
  const qreal padding = 0.118 * batteryWidth;
  const qreal batteryRoom = meterRoom - micSide - kBarSpacing / 3 - 1;
  // The room for the battery is 96 - 26 - 2 - 1 = 67. Ten paddings of 2.15 leave 45.5 for five
  // blocks, so each is 9.1 high, below the other limit of 17.3.
  const qreal blockHeight = std::max(1.0, std::min(0.95 * batteryWidth, (batteryRoom - 10 * padding) / 5));
  _ba->setBlockSize(blockHeight, batteryWidth);
  _microphone->setFixedSize(micSide, micSide);
  _microphone->setPixmap(QPixmap(QStringLiteral(":/assets/images/microphone.png"))
                             .scaled(micSide, micSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Brings the slot in line with its address and holder. There are three cases: no address gives the
// "+" look, an address without a holder gives the error look and starts the check, and a holder
// has its fields bound so that later changes arrive by themselves.
void RxChannelWidget::_build() {
  const ChannelId address = _rxAddressProvider.value();
  if (_alertMark) _alertMark->refresh();
  _address->setText(address.isNone() ? QStringLiteral("+") : channelLabel(address));
  _address->setToolTip(lineToolTip(address));
  if (address.isNone()) {
    // An empty slot has no device to look for, so a check left running by the previous address
    // ends here.
    _stopCheckDeviceChannel();
    _show(false, false);
    return;
  }
  const QString tag = QString::number(_index) + u':' + address.text(true);
  OrvikChannelNotifier* holder = _channel->holder();
  if (!holder) {
    logger().info(tag + QStringLiteral(" build,  channelProvider is null"));
    _show(true, false);
    _startCheckDeviceChannel();
    return;
  }
  // Bound to the follower's scope: a new holder for the address drops these and builds again.
  QObject* scope = _channel->scope();
  // The offline field decides both the look and the timer, so a device that drops out and comes
  // back switches the slot without another build.
  bindField(
      holder, scope, [](const OrvikChannelNotifier& h) { return h.isOffline; },
      [this, tag](bool offline) {
        logger().info(tag + QStringLiteral(" build,  watch - offline : ") + OrvikHelper::boolText(offline));
        _show(true, !offline);
        // Offline, the holder keeps reading every 3 s (while some screen polls it); the check looks again meanwhile.
        if (offline)
          _startCheckDeviceChannel();
        else
          _stopCheckDeviceChannel();
      });
  // One bar stands for both antennas and shows the stronger: levels 2 and 5 give 5.
  bindField(
      holder, scope, [](const OrvikChannelNotifier& h) { return std::max(h.rfLevelA, h.rfLevelB); },
      [this](int level) { _rf->setLevel(level); });
  bindField(
      holder, scope, [](const OrvikChannelNotifier& h) { return h.afLevel; }, [this](int level) { _af->setLevel(level); });
  bindField(
      holder, scope, [](const OrvikChannelNotifier& h) { return h.batteryLevel; },
      [this](int level) { _ba->setLevel(level); });
  bindField(
      holder, scope, [](const OrvikChannelNotifier& h) { return h.isSynqing(); },
      [this](bool synqing) { _synq->setBlinking(synqing); });
}

// Sets the look for three states: unassigned, assigned but not reachable, and online. The bars
// stay visible for an unreachable channel, while the buttons appear only when it is online.
void RxChannelWidget::_show(bool assigned, bool online) {
  _showsError = assigned && !online;
  _address->setColor(_showsError ? kErrorColor : kAddressColor);
  _more->setVisible(assigned && online);
  _synq->setVisible(assigned && online);
  _bars->setVisible(assigned);
  // Without a live device the last readings would stay on the meters and look current, so they are
  // set to zero and the blinking stops.
  if (!assigned || !online) {
    _rf->setLevel(0);
    _af->setLevel(0);
    _ba->setLevel(0);
    _synq->setBlinking(false);
  }
}

// Runs when the busy address or the synq mark changes, since both decide what may be pressed.
// While any channel is busy, "..." is disabled in this slot, even when the pairing is its own.
void RxChannelWidget::_updateSynqButton() {
  const ChannelId busy = gBusyAddressProvider().value();
  _more->setEnabled(busy.isNone());
  // The pairing slot stays lit (a press on a blinking button does nothing), so it stands out from the locked ones.
  const bool pairsHere = _synqWatch && _synqWatch->mark().state == SynqMark::State::pairing;
  if (!busy.isNone() && !pairsHere)
    _synq->setOnPressed({});
  else
    _synq->setOnPressed([this] { _startPairing(); });
}

void RxChannelWidget::_startPairing() {
  OrvikChannelNotifier* holder = _channel->holder();
  // The busy address is checked again at the press, so the lock does not depend on the button's
  // handler alone.
  if (!holder || !gBusyAddressProvider().value().isNone()) return;
  // Set before the call, because a coroutine can run up to its first wait at once and change the
  // mark before synq() returns.
  _startedPairing = true;
  // The continuation is empty because the outcome is read from the synq mark, not from the
  // coroutine's result.
  QCoro::connect(holder->synq(gBusyAddressProvider()), this, [] {});
}

// Receives the marks of the channel's pairing, wherever it was started. Text and outline follow
// each mark, while the message at the end appears only in a slot that started the pairing itself.
void RxChannelWidget::_showSynqMark(const SynqMark& mark) {
  _synq->setText(synqMarkText(mark));
  _synq->setToolTip(mark.state == SynqMark::State::ended ? synqOutcomeText(mark.outcome) : QString());
  if (mark.state == SynqMark::State::ended && _startedPairing) {
    // Cleared before the message, so a further mark in the ended state does not show it again.
    _startedPairing = false;
    VySnackBar::showMessage(
        this, channelLabel(_channel->address()) + QStringLiteral(": ") + synqOutcomeText(mark.outcome), kSynqMessageMs);
  }
  // Going back to idle forgets the request too; otherwise a later pairing started elsewhere would
  // be announced here.
  if (mark.state == SynqMark::State::idle) _startedPairing = false;
  // The mark's state decides whether this slot counts as the pairing one, so the press handler is
  // set again. The repaint after it draws the outline in the mark's colour.
  _updateSynqButton();
  update();
}

// ---- channel menu ---------------------------------------------------------------------------------------------

QList<ChannelId> RxChannelWidget::getAvailableChannelList() const {
  QList<ChannelId> available;
  if (!_rxAddressProvider.value().isNone()) available << ChannelId();
  const QList<ChannelId> bound = rackManager().getSelectedChannelList();
  for (const ChannelId id : OrvikWirelessSystem::instance().getFoundChannelIds())
    if (!bound.contains(id)) available << id;
  return available;
}

void RxChannelWidget::_openChannelMenu(const QPoint& globalPos) {
  if (OrvikWirelessSystem::instance().getFoundChannelCount() == 0) {
    VySnackBar::showMessage(this, QStringLiteral("No channel available."), kNoChannelMessageMs);
    return;
  }
  const QList<ChannelId> values = getAvailableChannelList();
  QStringList texts;
  for (const ChannelId value : values) texts << (value.isNone() ? QStringLiteral("None") : channelLabel(value));
  QMenu* menu = OrvikCommonUI::createPopupMenu(this, texts);
  menu->setObjectName(QStringLiteral("channelMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The values are copied into the handler, so a scan that finds or loses channels while the menu
  // is open cannot shift the choice.
  connect(menu, &QMenu::triggered, this, [this, values](QAction* action) {
    const int position = action->data().toInt();
    // Positions count from 1 and the list from 0: in a menu of None and B, position 2 picks
    // values.at(1), which is B. Anything outside the list is ignored.
    if (position >= 1 && position <= values.size()) doSelectChannel(values.at(position - 1));
  });
  menu->popup(globalPos);
}

// Binds the slot to an address, or empties it when given the empty one. If the receiver has gone
// or setChannel() returns false, the slot keeps its address and no edit is reported.
void RxChannelWidget::doSelectChannel(ChannelId address) {
  const std::shared_ptr<Receiver> receiver = _receiver.lock();
  if (!receiver || !receiver->setChannel(_index, address)) return;
  // The model already has the new address here, so the build that this starts, and getAddress() if
  // it is asked, agree with it.
  _rxAddressProvider.set(address);
  if (_onEdited) _onEdited();
}

// ---- polling and the device check -----------------------------------------------------------------------------

void RxChannelWidget::_startCheckDeviceChannel() {
  // _build() and the offline binding may both ask for the check. Returning here leaves the running
  // interval alone instead of starting it over, and logs the start once.
  if (_checkTimer.isActive()) return;
  logger().info(QString::number(_index) + u':' + _rxAddressProvider.value().text(true) +
                QStringLiteral(" start CheckDeviceChannel"));
  _checkTimer.start();
}

void RxChannelWidget::_stopCheckDeviceChannel() {
  if (!_checkTimer.isActive()) return;
  logger().info(QString::number(_index) + u':' + _rxAddressProvider.value().text(true) +
                QStringLiteral(" stop CheckDeviceChannel"));
  _checkTimer.stop();
}

// Looks for a holder the slot has missed. The timer keeps running through the early returns, so a
// scan in progress or a channel that is not yet known only puts the attempt off to the next tick.
void RxChannelWidget::_onCheckTick() {
  if (OrvikWirelessSystem::instance().isScanning()) return;
  const ChannelId address = _rxAddressProvider.value();
  if (address.isNone() || !OrvikWirelessSystem::instance().getChannel(address)) return;
  // The registry tells the follower of every change; this only catches what slipped past it.
  _channel->refresh();
  // The holder is read after the refresh, which may have brought a new one. The check ends only
  // when that holder is online; an offline one is looked at again on the next tick.
  if (OrvikChannelNotifier* holder = _channel->holder(); holder && !holder->isOffline) _stopCheckDeviceChannel();
}
