// The control operations of the channel state holder: what the control dialog, the channel controls and the tables
// call to change a channel.

#include "providers/orvik_channel_notifier.h"

#include "providers/global_provider.h"
#include "show_log/show_log.h"
#include "utils/vy_log.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr qint64 kFrequencyWriteTimeout = 150;
// At most four mute writes with a 100 ms pause between two of them, so a receiver that refuses
// every one adds three pauses, 300 ms, to the time of the writes.
constexpr int kMuteWriteAttempts = 4;
constexpr int kMuteReadAttempts = 4;
constexpr int kRenameAttempts = 3;
// Divided by kSynqCheckSecs this gives the number of answer checks: 15 / 3 = 5. The text for
// noAnswer in synqOutcomeText spells out the 15 s, so the two must change together.
constexpr int kSynqCountDownSecs = 15;
constexpr int kSynqCheckSecs = 3;
constexpr qint64 kCheckLocationMs = 5000;
constexpr int kCheckLocationHigh = 5;
constexpr int kCheckLocationLow = 0;

// Ten significant digits hide the rounding noise of repeated 0.025 steps and drop trailing zeros:
// 606.125 stays "606.125", 606.1 stays "606.1".
QString num(double value) { return QString::number(value, 'g', 10); }

// Three decimals show a 25 kHz step exactly, and the fixed width keeps the zeros: 606.1 gives
// "606.100 MHz".
QString mhzWithUnit(double value) { return QString::number(value, 'f', 3) + QStringLiteral(" MHz"); }
QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }
QString antennaText(OrvikAntenna antenna) {
  switch (antenna) {
    case OrvikAntenna::a: return QStringLiteral("A");
    case OrvikAntenna::b: return QStringLiteral("B");
    case OrvikAntenna::phase: return QStringLiteral("diversity");
  }
  // Reached only by a value outside the cases above; the text is then empty.
  return {};
}
QString synqOutcomeText(SynqOutcome outcome) {
  switch (outcome) {
    case SynqOutcome::paired: return QStringLiteral("paired");
    case SynqOutcome::noAnswer: return QStringLiteral("no answer within 15 s");
    case SynqOutcome::lost: return QStringLiteral("channel lost while pairing");
    case SynqOutcome::none: break;
  }
  return QStringLiteral("not run");
}

// The count-downs and the squelch alternation follow the clock the operator watches, not a coarse timer's 5 %.
QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  // The timeout is delivered by the event loop, so it cannot fire between this start and the
  // co_await below. The timer lives in the coroutine's frame and therefore survives the wait.
  timer.start(duration);
  co_await timer;
}

// Holds a class-wide slot and the busy address for one long operation and frees both however the operation ends,
// also when the holder is deleted while it waits: a slot left set would hold back every channel's polling. Both are
// guarded: the session may end while the operation still waits.
class ClassWideClaim {
 public:
  // Overwrites whatever the slot holds, so the caller must have found it free, with no co_await
  // between that test and this claim; otherwise two operations could both believe they own it.
  ClassWideClaim(Observable<ChannelId>& slot, ChannelId id, QPointer<Observable<ChannelId>> busy)
      : _slot(&slot), _busy(busy) {
    _slot->set(id);
    if (_busy) _busy->set(id);
  }
  ~ClassWideClaim() { release(); }
  ClassWideClaim(const ClassWideClaim&) = delete;
  ClassWideClaim& operator=(const ClassWideClaim&) = delete;

  // Callers release early when the slot must be free before their next step; the destructor then
  // finds nothing to do. Without _held, that second pass could clear a slot another channel has
  // claimed in the meantime.
  void release() {
    if (!_held) return;
    _held = false;
    if (_busy) _busy->set(ChannelId());
    if (_slot) _slot->set(ChannelId());
  }

 private:
  QPointer<Observable<ChannelId>> _slot;
  QPointer<Observable<ChannelId>> _busy;
  bool _held = true;
};
}  // namespace

// Lives in the frame of a write's coroutine, so every way out of it, early returns included, takes
// the count back. The guarded pointer covers a holder deleted while the write waits.
class OrvikChannelNotifier::PendingWrite {
 public:
  explicit PendingWrite(OrvikChannelNotifier* holder) : _holder(holder) { ++holder->_pendingWrites; }
  ~PendingWrite() {
    if (_holder) --_holder->_pendingWrites;
  }
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;

 private:
  QPointer<OrvikChannelNotifier> _holder;
};

void OrvikChannelNotifier::_recordChange(const QString& field, const QString& before, const QString& after,
                                         bool acknowledged) {
  // Uses the line and address stored at construction, so a change can still be recorded after the
  // channel has gone. toInt reads decimal, so "05" becomes 5; text that is no number would give 0.
  ShowLog::instance().recordChange(ChannelId(_line, _channelAddress.toInt()), knownName(), field, before, after,
                                   acknowledged);
}

QString OrvikChannelNotifier::knownName() const {
  const QPointer<OrvikChannel> ch = channelRef;
  // Empty when no name was read for the screens and the channel has gone or has none either.
  return !name.isEmpty() ? name : (ch ? ch->name : QString());
}

void OrvikChannelNotifier::_recordTuning(bool measuring, const QString& field, const QString& before,
                                         const QString& after, bool acknowledged) {
  if (!measuring) _recordChange(field, before, after, acknowledged);
}

OrvikChannelNotifier::MeasuringHold::MeasuringHold(OrvikChannelNotifier* holder) : _holder(holder) {
  // A count rather than a flag, so that holds may overlap: with two open, the end of the first
  // leaves 1 and isMeasuring() stays true.
  if (_holder) ++_holder->_measuringHolds;
}

OrvikChannelNotifier::MeasuringHold::~MeasuringHold() {
  if (_holder) --_holder->_measuringHolds;
}

QString OrvikChannelNotifier::tuningText() const {
  // Group 0 is the starting value before a preset is known, so it is shown by frequency alone,
  // like a tuning off the presets.
  if (isUserDefinedFrequency || group < 1) return mhzWithUnit(frequency);
  return QStringLiteral("group %1 channel %2 (%3)")
      .arg(group, 2, 10, QLatin1Char('0'))
      .arg(channel, 2, 10, QLatin1Char('0'))
      .arg(mhzWithUnit(frequency));
}

// ---- frequency ------------------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikChannelNotifier::setFrequency(double f) {
  // The pattern of every coroutine here: the guarded copies live in the frame, and after each
  // co_await self is tested before a member is touched and ch before the channel is used, because
  // either may have been deleted during the wait.
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (isBusy || !ch) co_return false;

  // A value past one end lands exactly on the other, however far it overshoots: in a band of 470
  // to 694 MHz, 694.025 becomes 470. The bounds must have been read before; while both are 0, any
  // positive value would wrap to 0.
  bool wrapped = true;
  if (f > maxFrequency)
    f = minFrequency;
  else if (f < minFrequency)
    f = maxFrequency;
  else
    wrapped = false;
  // An unchanged frequency counts as success without a write, and listeners are told so that an
  // edited field can be redrawn. A wrapped value is written even if it equals the current one. The
  // comparison is exact, so the tiniest difference between doubles counts as a change.
  if (!wrapped && f == frequency) {
    _logger().info(QStringLiteral("Set Frequency = ") + num(f));
    _notifyListenersIfNotDisposed();
    co_return true;
  }

  _logger().info(QStringLiteral("Set Frequency = ") + num(f) + QStringLiteral(", write to device."));
  // Taken before the wait, as the tuning fields may have changed by the time the reply is in.
  const QString before = tuningText();
  // Sampled now because the measuring run may have dropped its hold before the write returns; its
  // step would then be recorded as the operator's change.
  const bool measuring = isMeasuring();
  const bool written = co_await ch->writeFrequencyReturnADC(kFrequencyWriteTimeout, f);
  if (!self) co_return false;
  _recordTuning(measuring, QStringLiteral("Frequency"), before, mhzWithUnit(f), written);
  if (!written) co_return false;
  // The fields follow only an acknowledged write, so a refused frequency leaves the previous
  // tuning on show.
  isUserDefinedFrequency = true;
  frequency = f;
  _correctFrequencyAfter();
  _notifyListenersIfNotDisposed();
  co_return true;
}

// The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on without
// it. The step past the band's end is left to the wrap in setFrequency.
void OrvikChannelNotifier::frequencyUp() { setFrequency(frequency + kFrequencyStep); }
void OrvikChannelNotifier::frequencyDown() { setFrequency(frequency - kFrequencyStep); }

void OrvikChannelNotifier::_correctFrequencyAfter() {
  // Starting afresh after each write moves the read-back behind the last of a quick series of
  // steps, instead of reading between them.
  _cancelCorrectionTimer();
  _correctionTimer.start();
}

void OrvikChannelNotifier::_cancelCorrectionTimer() { _correctionTimer.stop(); }

// The receiver tunes in 25 kHz steps: what it reports is what it is on.
QCoro::Task<> OrvikChannelNotifier::_corretFrequency() {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) co_return;
  // Takes over from the timer, which no longer runs once it has fired: isCorrectionPending() and
  // pendingWrites() keep counting the read-back until it is done.
  _correcting = true;
  co_await ch->readFirmwareVersion();
  if (!self) co_return;
  bool read = false;
  if (ch) read = co_await ch->readFrequency();
  if (!self) co_return;
  // Cleared before the tests below, so a failed read or a lost channel does not leave the
  // read-back pending for good.
  _correcting = false;
  if (!read || !ch || ch->frequency == frequency) co_return;
  // If 606.130 was written and the receiver reports 606.125, the field becomes 606.125. Nothing is
  // recorded, since this is not a change by the operator, and the tuning stays marked as
  // user-defined.
  frequency = ch->frequency;
  _logger().info(QStringLiteral("Correction Frequency = ") + num(frequency));
  _notifyListenersIfNotDisposed();
}

// ---- group and channel ----------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikChannelNotifier::setGroupAndChannel(int g, int c) {
  // Unlike the stepping in _setGroup and _setChannel, this changes no field until the receiver has
  // confirmed, so a failure leaves the earlier preset in place.
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (isBusy || !ch) co_return false;
  const QString before = tuningText();
  const bool measuring = isMeasuring();
  const bool written = co_await ch->writeGroupAndChannel(g, c);
  if (!self) co_return false;
  // The write reports true even when no reply came; then it carries no frequency.
  if (!written || !ch || ch->frequency <= 0) {
    // The frequency of the refused preset is unknown, so the record names the group and channel
    // alone.
    _recordTuning(measuring, QStringLiteral("Group/channel"), before,
                  QStringLiteral("group %1 channel %2").arg(g, 2, 10, QLatin1Char('0')).arg(c, 2, 10, QLatin1Char('0')),
                  false);
    co_return false;
  }
  isUserDefinedFrequency = false;
  group = g;
  channel = c;
  frequency = ch->frequency;
  // tuningText() reads the fields set just above, so the record has to come after them.
  _recordTuning(measuring, QStringLiteral("Group/channel"), before, tuningText(), true);
  _notifyListenersIfNotDisposed();
  co_return true;
}

void OrvikChannelNotifier::groupUp() { _setGroup(group + 1); }
void OrvikChannelNotifier::groupDown() { _setGroup(group - 1); }
void OrvikChannelNotifier::channelUp() { _setChannel(channel + 1); }
void OrvikChannelNotifier::channelDown() { _setChannel(channel - 1); }

QCoro::Task<> OrvikChannelNotifier::_setGroup(int g) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (isBusy || !ch) co_return;
  const QString before = tuningText();
  // Groups count from 1. With 6 groups, a step up from 6 asks for 7 and gets 1, and a step down
  // from 1 asks for 0 and gets 6.
  const int groups = ch->maxGroup;
  if (g > groups)
    g = 1;
  else if (g < 1)
    g = groups;
  group = g;
  // Channel counts differ from group to group, so the old channel number may not exist in the new
  // one; the write below asks for channel 1 as well.
  channel = 1;
  _logger().info(QStringLiteral("Set Group = ") + QString::number(g));
  isUserDefinedFrequency = false;
  // Group and channel are shown at once; only the frequency has to wait for the receiver's reply.
  _notifyListenersIfNotDisposed();

  const bool written = co_await ch->writeGroupAndChannel(g, 1);
  if (!self || !ch) co_return;
  const bool tuned = written && ch->frequency > 0;
  if (tuned) {
    frequency = ch->frequency;
    _notifyListenersIfNotDisposed();
  }
  _recordChange(QStringLiteral("Group/channel"), before, tuningText(), tuned);
  co_await ch->getMaxChannel(g, false);
}

QCoro::Task<> OrvikChannelNotifier::_setChannel(int c) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (isBusy || !ch) co_return;
  // Copied because the group may be stepped on while the write waits; bound, write and log line
  // must all speak of the same group.
  const int g = group;
  // Groups count from 1 and the list from 0. Group 0, meaning no preset yet, and a group beyond
  // the list are turned away here, before at() would be called out of range.
  if (g < 1 || g > ch->maxChannels.size()) co_return;
  const int channels = ch->maxChannels.at(g - 1);
  if (channels < 1) co_return;  // the group's bound is not known yet
  const QString before = tuningText();
  if (c > channels)
    c = 1;
  else if (c < 1)
    c = channels;
  channel = c;
  _logger().info(QStringLiteral("Set Group & Channel = ") + QString::number(g) + QStringLiteral(" : ") +
                 QString::number(c));
  isUserDefinedFrequency = false;
  _notifyListenersIfNotDisposed();

  const bool written = co_await ch->writeGroupAndChannel(g, c);
  if (!self || !ch) co_return;
  const bool tuned = written && ch->frequency > 0;
  if (tuned) {
    frequency = ch->frequency;
    _notifyListenersIfNotDisposed();
  }
  _recordChange(QStringLiteral("Group/channel"), before, tuningText(), tuned);
}

// ---- squelch, antenna, mute, encryption, equaliser ------------------------------------------------------------

QCoro::Task<> OrvikChannelNotifier::setSqLevel(int level, bool write) {
  const QPointer<OrvikChannelNotifier> self(this);
  if (isBusy || level < 0 || level > kMaxSqLevel) co_return;
  // The current level is not written again, but listeners are still told below. With `write` false
  // only the field changes and nothing is recorded.
  if (level != sqLevel) {
    const int before = sqLevel;
    sqLevel = level;
    const QPointer<OrvikChannel> ch = channelRef;
    if (write && ch) {
      const bool written = co_await ch->writeSquelch(level);
      if (!self) co_return;
      _recordChange(QStringLiteral("Squelch"), before < 0 ? QStringLiteral("unknown") : QString::number(before),
                    QString::number(level), written);
    }
  }
  _notifyListenersIfNotDisposed();
}

// The squelch does not wrap: from 5 this asks for 6, from 0 reduceSQ asks for -1, and setSqLevel
// ignores both. From the unread level -1 a step up writes 0, while a step down does nothing.
void OrvikChannelNotifier::increaseSQ() { setSqLevel(sqLevel + 1, true); }
void OrvikChannelNotifier::reduceSQ() { setSqLevel(sqLevel - 1, true); }

void OrvikChannelNotifier::setAntenna(OrvikAntenna next) {
  if (isBusy || next == antenna) return;
  const OrvikAntenna previous = antenna;
  // Stored before the write starts: a write that fails at once must find the new value to revert.
  antenna = next;
  _setAntenna(next, previous);
  _notifyListenersIfNotDisposed();
}

QCoro::Task<> OrvikChannelNotifier::_setAntenna(OrvikAntenna next, OrvikAntenna previous) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) co_return;
  PendingWrite pending(this);
  const bool measuring = isMeasuring();
  const bool written = co_await ch->writeAntenna(next);
  if (!self) co_return;
  // Recorded before the outcome is looked at, so a refused choice is logged too, marked as not
  // acknowledged.
  _recordTuning(measuring, QStringLiteral("Antenna"), antennaText(previous), antennaText(next), written);
  if (written) co_return;
  // A later choice already on its way is not undone.
  if (antenna != next) co_return;
  antenna = previous;
  _notifyListenersIfNotDisposed();
}

void OrvikChannelNotifier::toggleMute() {
  if (isBusy) return;
  // The wanted value is handed over as an argument, so another toggle during the retries does not
  // alter what this run writes.
  isMute = !isMute;
  _setMute(isMute);
  _notifyListenersIfNotDisposed();
}

QCoro::Task<> OrvikChannelNotifier::_setMute(bool value) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) co_return;
  PendingWrite pending(this);
  bool acknowledged = false;
  for (int attempt = 1; attempt <= kMuteWriteAttempts; ++attempt) {
    const bool written = co_await ch->writeMute(value);
    if (!self || !ch) co_return;
    acknowledged = written;
    if (written) break;
    // No pause after the last attempt, as nothing is left to wait for.
    if (attempt < kMuteWriteAttempts) {
      co_await sleepPrecisely(100ms);
      if (!self || !ch) co_return;
    }
  }
  _recordChange(QStringLiteral("Mute"), onOff(!value), onOff(value), acknowledged);
  // Done after refused writes too: the shown state was flipped in advance and must settle on the
  // receiver's own.
  co_await _syncMuteStatus(ch);
}

// Shows what the receiver says, whatever the writes did.
QCoro::Task<> OrvikChannelNotifier::_syncMuteStatus(QPointer<OrvikChannel> ch) {
  const QPointer<OrvikChannelNotifier> self(this);
  for (int attempt = 1; attempt <= kMuteReadAttempts; ++attempt) {
    const bool read = co_await ch->readFirmwareVersion();
    if (!self || !ch) co_return;
    if (read) break;
  }
  // The firmware-version reply carries the mute flag. If all four reads fail, this takes the value
  // the channel object already held.
  isMute = ch->isMute;
  _notifyListenersIfNotDisposed();
}

void OrvikChannelNotifier::toggleEncryption() {
  if (isBusy) return;
  isEncryption = !isEncryption;
  _setEncryption(isEncryption);
  _notifyListenersIfNotDisposed();
}

QCoro::Task<> OrvikChannelNotifier::_setEncryption(bool value) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) co_return;
  PendingWrite pending(this);
  const bool written = co_await ch->writeEncryption(value);
  if (!self) co_return;
  _recordChange(QStringLiteral("Encryption"), onOff(!value), onOff(value), written);
  if (written) co_return;
  // Written once with no read-back, unlike mute, so a refusal is undone here by going back to the
  // opposite value.
  isEncryption = !value;
  _notifyListenersIfNotDisposed();
}

void OrvikChannelNotifier::eqUp() { setEQ(eqLevel + 1); }
void OrvikChannelNotifier::eqDown() { setEQ(eqLevel - 1); }

QCoro::Task<> OrvikChannelNotifier::setEQ(int level) {
  const QPointer<OrvikChannelNotifier> self(this);
  // Without a known bound a wrap would write 0 over the receiver's setting.
  if (isBusy || eqMax < 1) co_return;
  PendingWrite pending(this);
  // Both ends are valid levels. With eqMax 5, a step up from 5 gives 0 and a step down from 0
  // gives 5.
  if (level > eqMax)
    level = 0;
  else if (level < 0)
    level = eqMax;
  const int before = eqLevel;
  eqLevel = level;
  _notifyListenersIfNotDisposed();
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) co_return;
  const bool written = co_await ch->writeEQ(level);
  if (!self) co_return;
  _recordChange(QStringLiteral("EQ"), QString::number(before), QString::number(level), written);
  // An acknowledged level stands as shown. After a refusal the receiver is asked, and its answer
  // replaces the level shown in advance.
  if (!ch || written) co_return;
  co_await _refreshEQ(ch);
}

QCoro::Task<> OrvikChannelNotifier::_refreshEQ(QPointer<OrvikChannel> ch) {
  const QPointer<OrvikChannelNotifier> self(this);
  const bool read = co_await ch->readEQ();
  // After a failed read the shown level stays, as there is nothing better to replace it with.
  if (!self || !ch || !read) co_return;
  eqLevel = ch->eqLevel;
  _notifyListenersIfNotDisposed();
}

// ---- name -----------------------------------------------------------------------------------------------------

QCoro::Task<> OrvikChannelNotifier::rename(QString text) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QPointer<OrvikChannel> ch = channelRef;
  if (isBusy || !ch) co_return;
  bool written = false;
  // Up to three writes directly after one another, ending at the first that is acknowledged.
  for (int attempt = 1; attempt <= kRenameAttempts && !written; ++attempt) {
    written = co_await ch->writeName(text);
    if (!self || !ch) co_return;
  }
  // Must precede the assignment below: both the old value and the name the record is filed under
  // come from `name`, with the channel's own name standing in when it is empty.
  _recordChange(QStringLiteral("Name"), name.isEmpty() && ch ? ch->name : name, text, written);
  if (!written) co_return;
  name = text;
  // So the receiver keeps the name over a power cycle.
  co_await ch->writeToEEPROM();
}

// ---- Synq pairing ---------------------------------------------------------------------------------------------

QCoro::Task<> OrvikChannelNotifier::synq(QPointer<Observable<ChannelId>> busyController) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QString tag = _tag();
  _logger().info(tag + QStringLiteral(" synq..."));
  if (isBusy) {
    _logger().info(tag + QStringLiteral(" SKIP synq, busy right now..."));
    co_return;
  }
  // The slot is shared by all holders, so a pairing on another line also turns this one away.
  // Nothing waits between this test and the claim, so two calls cannot both pass.
  if (!synqingAddress().value().isNone()) {
    _logger().info(tag + QStringLiteral(" SKIP synq, ") + synqingAddress().value().text(true) +
                   QStringLiteral(" doing SYNQ..."));
    co_return;
  }
  const QPointer<OrvikChannel> ch = channelRef;
  if (!ch) co_return;
  {
    synqOutcome = SynqOutcome::none;
    // Set before the claim, because setting the slot notifies the screens and they may read the
    // deadline and outcome right then. _doSynq restarts it once the command has gone out.
    synqDeadline.setRemainingTime(std::chrono::seconds(kSynqCountDownSecs));
    ClassWideClaim claim(synqingAddress(), ch->id(), busyController);
    _startBusy();
    co_await _doSynq(ch);
    // Leaving the block ends the claim, so even with the holder deleted the slot and the busy
    // address are freed. In the normal case they are free before the result is recorded and the
    // busy state ends.
    if (!self) co_return;
  }
  _recordChange(QStringLiteral("Pairing"), QStringLiteral("started"), synqOutcomeText(synqOutcome),
                synqOutcome == SynqOutcome::paired);
  _stopBusy();
}

QCoro::Task<> OrvikChannelNotifier::_doSynq(QPointer<OrvikChannel> ch) {
  const QPointer<OrvikChannelNotifier> self(this);
  const QString tag = _tag();
  // Not answered: the receiver goes deaf while it pairs.
  co_await ch->synq();
  if (!self) co_return;
  if (!ch) {
    synqOutcome = SynqOutcome::lost;
    co_return;
  }

  // Counts rounds of three seconds, not real time: 15, 12, 9, 6, 3, 0 makes five checks. The time
  // each read takes comes on top, so the loop can outlast synqDeadline.
  int count = kSynqCountDownSecs;
  synqDeadline.setRemainingTime(std::chrono::seconds(count));
  _notifyListenersIfNotDisposed();  // the screens' count-down starts now
  _logger().info(tag + QStringLiteral(" [SYNQ] Start Count Down : ") + QString::number(count) +
                 QStringLiteral(", Check Per ") + QString::number(kSynqCheckSecs) + QStringLiteral(" secs."));
  SynqOutcome outcome = SynqOutcome::noAnswer;
  while (count >= 1) {
    // The wait comes first, so a pairing is noticed after three seconds at the earliest.
    co_await sleepPrecisely(std::chrono::seconds(kSynqCheckSecs));
    if (!self) co_return;
    if (!ch) {
      synqOutcome = SynqOutcome::lost;
      co_return;
    }
    count -= kSynqCheckSecs;
    _logger().info(tag + QStringLiteral(" [SYNQ] Count Down : ") + QString::number(count) +
                   QStringLiteral(", Read AD"));
    // The first answer means the pairing is over.
    const bool answered = co_await ch->readAdcValue();
    if (!self) co_return;
    if (!ch) {
      synqOutcome = SynqOutcome::lost;
      co_return;
    }
    if (answered) {
      // Ends the loop at once: an answer to the second check, with the count at 9, skips the
      // remaining three.
      count = 0;
      outcome = SynqOutcome::paired;
    }
  }
  // Set before the last write, so a channel lost during that write does not change the result. The
  // write is made after noAnswer as well as after paired.
  synqOutcome = outcome;
  if (isEncryption && isUserDefinedFrequency) {
    co_await ch->writeFrequencyReturnADC(kFrequencyWriteTimeout, frequency);
    if (!self || !ch) co_return;
  }
  _logger().info(tag + QStringLiteral(" [SYNQ] complete"));
}

// ---- location check -------------------------------------------------------------------------------------------

QCoro::Task<> OrvikChannelNotifier::checkLocation() {
  const QPointer<OrvikChannelNotifier> self(this);
  const QString tag = _tag();
  if (isBusy) {
    _logger().info(tag + QStringLiteral(" SKIP checkLocation, busy right now..."));
    co_return;
  }
  QPointer<OrvikChannel> ch = channelRef;
  if (!ch) {
    _logger().warning(tag + QStringLiteral(" checkLocation - no channel"));
    co_return;
  }
  if (!checkingLocationAddress().value().isNone()) {
    _logger().info(tag + QStringLiteral(" SKIP checkLocation, ") + checkingLocationAddress().value().text(true) +
                   QStringLiteral(" doing checkLocation..."));
    co_return;
  }

  ClassWideClaim claim(checkingLocationAddress(), ch->id(), &gBusyAddressProvider());
  _startBusy();
  // A copy in the frame, so the level to restore outlives the holder. The alternation never
  // touches the sqLevel field, and screens go on showing the operator's level.
  int saved = sqLevel;
  if (saved == -1) {
    const bool read = co_await ch->readSquelch();
    if (read && ch) saved = ch->sqLevel;
    // Kept in the holder as well, so the next check need not read it again.
    if (self && saved >= 0) sqLevel = saved;
  }
  if (saved < 0 || !ch) {
    // Without the level there is nothing to restore, and the receiver would be left at 5 or 0.
    _logger().warning(tag + QStringLiteral(" checkLocation - squelch level unknown, not checked"));
    // Freed by hand, as the claim would otherwise last to the end of the coroutine, past
    // _stopBusy(). The normal end below keeps the same order.
    claim.release();
    if (self) _stopBusy();
    co_return;
  }

  // From here on the receiver is driven through `ch` alone, so its level is restored even when the holder goes.
  QElapsedTimer started;
  started.start();
  bool high = true;
  while (ch) {
    // The result is not looked at: a missed write is followed by the opposite level half a second
    // later. Each round takes 500 ms plus the write, so five seconds hold about ten rounds at
    // most.
    co_await ch->writeSquelch(high ? kCheckLocationHigh : kCheckLocationLow);
    high = !high;
    co_await sleepPrecisely(500ms);
    // Tested after the pause, so the last level also stands for its half second before the saved
    // one is written back.
    if (started.elapsed() >= kCheckLocationMs) break;
  }
  if (ch) {
    _logger().info(QStringLiteral("checkLocation over, restore SQ = ") + QString::number(saved));
    co_await ch->writeSquelch(saved);
  }
  claim.release();
  if (self) _stopBusy();
}
