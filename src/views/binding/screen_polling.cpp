#include "views/binding/screen_polling.h"

#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "views/binding/channel_follower.h"

#include <QList>

#include <utility>

namespace {
// Every live element, so a tag shared by two of them on one holder outlives the first to go. UI thread only.
QList<const ScreenPolling*>& liveElements() {
  static QList<const ScreenPolling*> elements;
  return elements;
}
}  // namespace

ScreenPolling::ScreenPolling(ChannelFollower& channel, QString tag, int tab, QObject* parent)
    : QObject(parent), _channel(&channel), _tag(std::move(tag)), _tab(tab) {
  liveElements().append(this);
  gHomeTabProvider().watch(this, [this](int) { update(); });
  gCtrlDialogAddressProvider().watch(this, [this](ChannelId) { update(); });
  connect(&channel, &ChannelFollower::holderChanged, this, &ScreenPolling::update);
  update();
}

ScreenPolling::~ScreenPolling() {
  _release();
  liveElements().removeOne(this);
}

bool ScreenPolling::isWanted() const {
  if (!_enabled || !_channel) return false;
  if (_tab != kAnyTab && gHomeTabProvider().value() != _tab) return false;
  // An open control dialog has its line's wire to itself; other lines share no wire with it.
  const ChannelId dialog = gCtrlDialogAddressProvider().value();
  return dialog.isNone() || dialog.line != _channel->address().line || dialog == _channel->address();
}

void ScreenPolling::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  update();
}

void ScreenPolling::update() {
  OrvikChannelNotifier* holder = _channel ? _channel->holder() : nullptr;
  if (_polled != holder) _release();
  if (!holder || !isWanted()) {
    _release();
    return;
  }
  _polled = holder;
  holder->startMonitoring(_tag);
}

void ScreenPolling::_release() {
  const QPointer<OrvikChannelNotifier> holder = std::exchange(_polled, nullptr);
  if (!holder || holder->isDisposed) return;
  for (const ScreenPolling* other : std::as_const(liveElements()))
    if (other != this && other->_polled == holder && other->_tag == _tag) return;
  holder->stopMonitoring(_tag);
}
