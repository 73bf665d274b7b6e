/*
 * Derives a pairing mark from the holder that the follower currently gives, and passes it to the
 * view. Holder changes, the shared pairing address and a one-second tick all lead to _update(),
 * which recomputes the mark from scratch, and _set() drops results that change nothing. A second
 * timer returns an ended mark to idle.
 */
#include "views/binding/synq_watch.h"

#include "views/binding/channel_follower.h"

#include <cmath>

QString synqMarkText(const SynqMark& mark) {
  switch (mark.state) {
    case SynqMark::State::idle: break;
    case SynqMark::State::pairing: return QStringLiteral("%1 s").arg(mark.secondsLeft);
    case SynqMark::State::ended:
      switch (mark.outcome) {
        case SynqOutcome::paired: return QStringLiteral("Paired");
        case SynqOutcome::noAnswer: return QStringLiteral("No answer");
        case SynqOutcome::lost: return QStringLiteral("Lost");
        case SynqOutcome::none: break;
      }
      break;
  }
  // Reached when idle, and also for an ended mark without an outcome.
  return QStringLiteral("SYNQ");
}

QString synqOutcomeText(SynqOutcome outcome) {
  switch (outcome) {
    case SynqOutcome::paired: return QStringLiteral("Paired");
    case SynqOutcome::noAnswer: return QStringLiteral("Not paired: the receiver did not answer within 15 s");
    case SynqOutcome::lost: return QStringLiteral("Not paired: the channel was lost while pairing");
    case SynqOutcome::none: break;
  }
  return QString();
}

QColor synqMarkColor(const SynqMark& mark) {
  if (mark.state == SynqMark::State::pairing) return QColor(0xFF, 0xB3, 0x00);
  if (mark.state == SynqMark::State::ended)
    return mark.outcome == SynqOutcome::paired ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36);
  return QColor();
}

SynqWatch::SynqWatch(ChannelFollower& channel, std::function<void(const SynqMark&)> show, QObject* parent)
    : QObject(parent), _channel(&channel), _show(std::move(show)) {
  _tick.setInterval(kTickMs);
  connect(&_tick, &QTimer::timeout, this, &SynqWatch::_update);
  _outcomeTimer.setSingleShot(true);
  _outcomeTimer.setInterval(kOutcomeMs);
  connect(&_outcomeTimer, &QTimer::timeout, this, [this] { _set(SynqMark{}); });
  OrvikChannelNotifier::synqingAddress().watch(this, [this](ChannelId) { _update(); });
  connect(&channel, &ChannelFollower::holderChanged, this, &SynqWatch::_follow);
  // No signal announces the holder that is already there. If it is pairing, `show` runs inside
  // this constructor, so whatever it touches must exist by then.
  _follow(channel.holder());
}

SynqWatch::~SynqWatch() = default;

void SynqWatch::_follow(OrvikChannelNotifier* holder) {
  disconnect(_holderChanged);
  // The count-down starts when the receiver took the pairing command; the holder says so with changed().
  if (holder) _holderChanged = connect(holder, &OrvikChannelNotifier::changed, this, &SynqWatch::_update);
  _update();
}

void SynqWatch::_update() {
  OrvikChannelNotifier* holder = _channel ? _channel->holder() : nullptr;
  if (holder && holder->isSynqing()) {
    _pairing = holder;
    // A new pairing can begin while the last result is still up; its timer would otherwise wipe
    // the count-down.
    _outcomeTimer.stop();
    if (!_tick.isActive()) _tick.start();
    // The seconds are rounded up: 11200 ms left shows 12, and 0 appears only once no time is left.
    const qint64 leftMs = std::max<qint64>(0, holder->synqDeadline.remainingTime());
    _set(SynqMark{SynqMark::State::pairing, int(std::ceil(leftMs / 1000.0)), SynqOutcome::none});
    return;
  }
  _tick.stop();
  // Only a mark that was counting down can end; later updates leave a shown result to its timer.
  if (_mark.state != SynqMark::State::pairing) return;
  // It ended, or the holder went: a holder replaced mid-way cannot say how its pairing ended.
  SynqOutcome outcome = SynqOutcome::lost;
  // The outcome counts only if the holder that was pairing is still the current one; otherwise it
  // stays `lost`.
  if (_pairing && _pairing == holder) outcome = holder->synqOutcome;
  _pairing = nullptr;
  if (outcome == SynqOutcome::none) {
    _set(SynqMark{});
    return;
  }
  _set(SynqMark{SynqMark::State::ended, 0, outcome});
  _outcomeTimer.start();
}

void SynqWatch::_set(const SynqMark& mark) {
  // The holder's changed() covers unrelated fields too, so the view is called only when the state,
  // second or outcome differs.
  if (mark == _mark) return;
  _mark = mark;
  if (_show) _show(_mark);
}
