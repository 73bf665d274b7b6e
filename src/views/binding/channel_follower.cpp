#include "views/binding/channel_follower.h"

#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"

#include <utility>

namespace {
OrvikChannelNotifier* lookUp(ChannelId id) {
  if (id.isNone()) return nullptr;
  ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(id);
  if (!entry) return nullptr;
  OrvikChannelNotifier& holder = entry->read();
  return holder.isDisposed ? nullptr : &holder;
}
}  // namespace

ChannelFollower::ChannelFollower(ChannelId id, QObject* parent) : QObject(parent), _address(id) {
  connect(&OrvikProviders::instance(), &OrvikProviders::channelProvidersChanged, this, &ChannelFollower::refresh);
  _take(lookUp(_address), false);
}

ChannelFollower::~ChannelFollower() = default;

OrvikChannelNotifier* ChannelFollower::holder() const {
  return _holder && !_holder->isDisposed ? _holder.data() : nullptr;
}

bool ChannelFollower::setAddress(ChannelId id) {
  if (id == _address) return false;
  _address = id;
  return refresh();
}

bool ChannelFollower::refresh() {
  _refreshQueued = false;
  OrvikChannelNotifier* next = lookUp(_address);
  // A holder deleted behind our back may have left its memory to the next one: compare only live pointers.
  const bool same = next ? (_holder && _holder.data() == next && !_holder->isDisposed) : !_handedOut;
  if (same) return false;
  _take(next, true);
  return true;
}

void ChannelFollower::_refreshLater() {
  // Channels go while the wireless system clears its map: ask the registry once that is done.
  if (_refreshQueued) return;
  _refreshQueued = true;
  QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ChannelFollower::_take(OrvikChannelNotifier* holder, bool notify) {
  disconnect(_holderGone);
  disconnect(_channelGone);
  if (QObject* old = std::exchange(_scope, new QObject(this)); old) {
    // Later, not now: a binding of the old scope may be what is running.
    if (_holder) disconnect(_holder, nullptr, old, nullptr);
    old->deleteLater();
  }
  _holder = holder;
  _handedOut = holder != nullptr;
  if (holder) {
    _holderGone = connect(holder, &QObject::destroyed, this, &ChannelFollower::_refreshLater);
    if (holder->channelRef)
      _channelGone = connect(holder->channelRef.data(), &QObject::destroyed, this, &ChannelFollower::_refreshLater);
  }
  if (notify) Q_EMIT holderChanged(holder);
}
