#pragma once

#include "providers/orvik_channel_notifier.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class ChannelFollower;

// What a view shows of its channel's Synq pairing: a count-down while the channel pairs, then for a while how it
// ended. While one channel pairs every SYNQ button of the program is locked; the mark tells which one it is.
struct SynqMark {
  enum class State { idle, pairing, ended };
  State state = State::idle;
  int secondsLeft = 0;                      // pairing
  SynqOutcome outcome = SynqOutcome::none;  // ended
  bool operator==(const SynqMark&) const = default;
};

// "12 s", "Paired", "No answer", "Lost": short enough for a button.
QString synqMarkText(const SynqMark& mark);
// The whole sentence for a message or a tooltip: "Paired", or why not.
QString synqOutcomeText(SynqOutcome outcome);
// The outline of a slot or tile while the mark is up: amber while pairing, green when paired, red when not; invalid
// when idle.
QColor synqMarkColor(const SynqMark& mark);

// The pairing watch of one view, on the channel it follows: calls `show` whenever the mark changes. Its timers are
// its own and stop with it.
//
//   SynqWatch _synqWatch{_channel, [this](const SynqMark& m) { _synq->setText(synqMarkText(m)); }};
class SynqWatch : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 1000;
  static constexpr int kOutcomeMs = 6000;  // how long the end stays up

  SynqWatch(ChannelFollower& channel, std::function<void(const SynqMark&)> show, QObject* parent = nullptr);
  ~SynqWatch() override;

  const SynqMark& mark() const { return _mark; }

 private:
  void _follow(OrvikChannelNotifier* holder);
  void _update();
  void _set(const SynqMark& mark);

  QPointer<ChannelFollower> _channel;
  std::function<void(const SynqMark&)> _show;
  QPointer<OrvikChannelNotifier> _pairing;  // the holder whose pairing is shown
  QMetaObject::Connection _holderChanged;
  QTimer _tick;
  QTimer _outcomeTimer;
  SynqMark _mark;
};
