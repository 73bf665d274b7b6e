#pragma once

// Where a receiver is tuned: a preset (group and channel) or a frequency of its own. A measuring run (a sweep, a
// free-channel analysis, an RF monitor run) takes it at its start and puts the receiver back at its end: a receiver
// left on the last swept frequency silences its microphone.
//
//   const std::optional<ReceiverTuning> before = co_await ReceiverTuning::read(holder);
//   ... sweep ...
//   if (before) co_await ReceiverTuning::restore(holder, *before);

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class OrvikChannelNotifier;

struct ReceiverTuning {
  bool userDefined = false;
  double frequency = 0;  // MHz
  int group = 0, channel = 0;

  bool operator==(const ReceiverTuning&) const = default;

  // Read from the receiver; where a read fails, what the program last knew. None without a channel or a
  // frequency to go back to.
  static QCoro::Task<std::optional<ReceiverTuning>> read(QPointer<OrvikChannelNotifier> holder);
  // Puts the receiver back on `tuning` through its holder (so every view shows it), unless it is there already.
  // True when it is back.
  static QCoro::Task<bool> restore(QPointer<OrvikChannelNotifier> holder, ReceiverTuning tuning);

  // The run's line in the show log, with where the receiver is now: `what` it did, then "back on <tuning>" or,
  // when it could not be put back, "left on <tuning>".
  static void recordRun(int address, const OrvikChannelNotifier& holder, const QString& run, const QString& what, bool back);
};
