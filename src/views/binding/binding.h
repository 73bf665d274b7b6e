#pragma once

// Widgets bind to the one field they show, not to every change of the holder.
//
//   bind(gBusyAddressProvider(), button, [button](int busy) { button->setEnabled(busy == 0); });
//   bindField(holder, bar, [](const OrvikChannelNotifier& h) { return h.afLevel; },
//             [bar](int level) { bar->setLevel(level); });
//
// Both call at once with the current value, then on every change, and stop with `ctx`. A holder emits one
// changed() for all its fields, so bindField remembers what it applied last and skips equal values: a level
// reading that leaves the field as it was never reaches the widget.
//
// A view that shows a channel binds to its address, never to a holder object. It keeps a ChannelFollower for the
// address (channel_follower.h), which hands over whichever holder the registry has (a delete disposes it, a link
// error or a rescan replaces it, or there is none) and drops the old bindings with its scope(); the view binds its
// fields to `follower.scope()` and shows "none" when it gets null. Work the view starts on the holder belongs to a
// handle it keeps as a member, declared after the follower: ScreenPolling (level polling under the view's requester
// tag, on its tab only), SynqWatch (the pairing count-down), a member QTimer for a device check. A handle moves to
// the new holder with the follower and stops what it started in its destructor, so a view that goes leaves the line
// free without anyone calling stop, and a hidden tab polls nothing.

#include "utils/observable.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

template <class T, class F>
QMetaObject::Connection bind(Observable<T>& observable, const QObject* ctx, F apply) {
  apply(observable.value());
  return observable.watch(ctx, std::move(apply));
}

template <class H, class Sel, class Apply>
QMetaObject::Connection bindField(H* holder, const QObject* ctx, Sel sel, Apply apply) {
  using V = std::decay_t<decltype(sel(*holder))>;
  auto last = std::make_shared<std::optional<V>>();
  auto run = [h = QPointer<H>(holder), sel, apply, last] {
    if (!h) return;
    V value = sel(*h);
    if (*last == value) return;
    *last = value;
    apply(value);
  };
  run();
  return QObject::connect(holder, &H::changed, ctx, std::move(run));
}
