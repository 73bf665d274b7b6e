/*
 * Takes a snapshot of what a receiver is tuned to and later puts the receiver back on it. The
 * reading half asks the channel for its flags, preset and frequency, and falls back on remembered
 * values where a read fails. The restoring half uses that same reading to see whether a write is
 * needed at all, and writes through the state holder. The outcome can then be recorded in the show
 * log as one line.
 */
#include "providers/receiver_tuning.h"

#include "orvik_connect/orvik_channel.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/spectrum_grid.h"
#include "show_log/show_log.h"
#include "utils/vy_log.h"

namespace {
constexpr int kRestoreAttempts = 2;
}  // namespace

QCoro::Task<std::optional<ReceiverTuning>> ReceiverTuning::read(QPointer<OrvikChannelNotifier> holder) {
  QPointer<OrvikChannel> ch = holder ? holder->channelRef : nullptr;
  if (!ch) co_return std::nullopt;
  // One read at a time, each into a variable: no co_await inside a condition.
  const bool flags = co_await ch->readFirmwareVersion();
  // The channel may be deleted while a read is suspended; the QPointer then turns null, so it is
  // tested after each wait.
  if (!ch) co_return std::nullopt;
  const bool preset = co_await ch->readGroupAndChannel();
  if (!ch) co_return std::nullopt;
  const bool frequency = co_await ch->readFrequency();
  if (!ch || !holder) co_return std::nullopt;
  ReceiverTuning t;
  t.userDefined = flags ? ch->isUserDefinedFrequency : holder->isUserDefinedFrequency;
  // A failed read falls back first on the holder's value if positive, then on the channel's: with
  // holder group 0 and channel group 3, the result is 3.
  t.group = preset ? ch->group : (holder->group > 0 ? holder->group : ch->group);
  t.channel = preset ? ch->channel : (holder->channel > 0 ? holder->channel : ch->channel);
  t.frequency = frequency ? ch->frequency : (holder->frequency > 0 ? holder->frequency : ch->frequency);
  // Without a positive frequency there is no snapshot, even if the preset was read.
  if (t.frequency <= 0) co_return std::nullopt;
  if (!t.userDefined && (t.group < 1 || t.channel < 1)) t.userDefined = true;  // no preset known: by frequency
  co_return t;
}

QCoro::Task<bool> ReceiverTuning::restore(QPointer<OrvikChannelNotifier> holder, ReceiverTuning tuning) {
  // Each attempt reads before it writes, so if the first write took effect but reported failure,
  // the second attempt finds the receiver there and does not write again.
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    const std::optional<ReceiverTuning> now = co_await read(holder);
    if (!holder) co_return false;
    // On the same preset, or on the same frequency when it was tuned by frequency.
    const bool there = now && now->userDefined == tuning.userDefined &&
                       (tuning.userDefined ? SpectrumGrid::toKHz(now->frequency) == SpectrumGrid::toKHz(tuning.frequency)
                                           : now->group == tuning.group && now->channel == tuning.channel);
    if (there) {
      // What the holder shows follows the receiver.
      if (holder->frequency != now->frequency || holder->isUserDefinedFrequency != now->userDefined) {
        holder->frequency = now->frequency;
        holder->isUserDefinedFrequency = now->userDefined;
        if (!now->userDefined) {
          holder->group = now->group;
          holder->channel = now->channel;
        }
        if (!holder->isDisposed) Q_EMIT holder->changed();
      }
      co_return true;
    }
    // The holder's idea of the frequency decides whether a write is needed: give it what was just read.
    if (now) holder->frequency = now->frequency;
    // Also reached when the read gave nothing: the write is then tried blind.
    bool done = false;
    if (tuning.userDefined)
      done = co_await holder->setFrequency(tuning.frequency);
    else
      done = co_await holder->setGroupAndChannel(tuning.group, tuning.channel);
    if (!holder) co_return false;
    if (done) {
      logger().info(holder->address + QStringLiteral(" back on ") +
                    (tuning.userDefined ? QString::number(tuning.frequency, 'f', 3) + QStringLiteral(" MHz")
                                        : QStringLiteral("Gr:%1 Ch:%2").arg(tuning.group).arg(tuning.channel)));
      co_return true;
    }
  }
  logger().warning(QStringLiteral("could not put the receiver back on its tuning"));
  co_return false;
}

void ReceiverTuning::recordRun(int address, const OrvikChannelNotifier& holder, const QString& run,
                               const QString& what, bool back) {
  // With `what` "done" and `back` false, the entry reads "done; left on " plus the holder's tuning
  // text.
  const QString where = (back ? QStringLiteral("back on ") : QStringLiteral("left on ")) + holder.tuningText();
  ShowLog::instance().recordAction(ChannelId(holder.line(), address), holder.knownName(), run,
                                   what + QStringLiteral("; ") + where);
}
