#pragma once

#include "utils/channel_id.h"

#include <QObject>
#include <QPointer>

class OrvikChannelNotifier;

// Follows the channel state holder the registry has for one channel (line and address), through the whole life of
// holders: a delete disposes it, a link error or a new scan clears them all, a scan makes new ones. The view keeps the
// follower as a member and binds its widgets to `scope()`; when the holder is replaced, disposed or gone, the scope
// (and every binding on it) is dropped and holderChanged() hands over the new holder, or null for "none".
//
//   ChannelFollower _channel{id};                        // a member: it goes before the widgets it feeds
//   connect(&_channel, &ChannelFollower::holderChanged, this, &Tile::_bind);
//   _bind(_channel.holder());
//   void Tile::_bind(OrvikChannelNotifier* h) {
//     if (!h) return _showNone();
//     bindField(h, _channel.scope(), [](const auto& h) { return h.afLevel; }, [this](int v) { _af->setLevel(v); });
//   }
//
// A disposed holder counts as none. Polling and other work on the holder belong to handles that take the follower
// (ScreenPolling, SynqWatch), so they move to the new holder by themselves.
class ChannelFollower : public QObject {
  Q_OBJECT
 public:
  explicit ChannelFollower(ChannelId id = ChannelId(), QObject* parent = nullptr);
  ~ChannelFollower() override;

  ChannelId address() const { return _address; }
  // Follows another channel (none: none); rebinds at once when the holder differs. True when holderChanged() went
  // out.
  bool setAddress(ChannelId id);
  // The live holder of the address; null when there is none, or the one followed was disposed.
  OrvikChannelNotifier* holder() const;
  // Context for bindings to the current holder; replaced on every holder change.
  QObject* scope() const { return _scope; }
  // Asks the registry again; holderChanged() only when the answer differs (then true).
  bool refresh();

 Q_SIGNALS:
  void holderChanged(OrvikChannelNotifier* holder);

 private:
  void _refreshLater();
  void _take(OrvikChannelNotifier* holder, bool notify);

  ChannelId _address;
  QPointer<OrvikChannelNotifier> _holder;
  bool _handedOut = false;  // the last holderChanged() (or the start) handed out a holder, not none
  QObject* _scope = nullptr;
  QMetaObject::Connection _holderGone;
  QMetaObject::Connection _channelGone;
  bool _refreshQueued = false;
};
