/*
 * Sends text commands to one receiver and keeps its last known state in the channel's fields. Each
 * command is built by _frame and awaited in _transact, which hands back a reply text only when the
 * link reported success and the channel still exists; the caller then decodes fixed character
 * positions and, where a range is known, checks it before storing. Later steps lean on earlier
 * ones: the model decides reply layouts and scales, the calibration points turn raw levels into
 * dBuV, and the start frequency must be known before the band's end. Methods that await more than
 * one step guard themselves with a QPointer.
 */
#include "orvik_connect/orvik_channel.h"

#include "orvik_connect/orvik_helper.h"
#include "utils/vy_log.h"

#include <cmath>
#include <utility>

namespace {
constexpr qint64 kReadTimeout = OrvikChannel::kReadTimeoutMs;
constexpr qint64 kGroupChannelTimeout = 350;
constexpr qint64 kGroupChannelDelay = 100;
constexpr qint64 kEqDelay = 200;
constexpr int kMaxEq = 29;
// Reading is more lenient than writing: a receiver may report a group up to 30, but
// writeGroupAndChannel sends only groups 1 to 16.
constexpr int kMaxReadGroup = 30;
constexpr int kMaxReadChannel = 60;
constexpr int kMaxWriteGroup = 16;
constexpr int kMaxGroups = 30;
// What a receiver can be tuned to at all; anything else on the line is garbage.
constexpr double kLowestFrequency = 400.0;
constexpr double kHighestFrequency = 1000.0;
// Serves both as the highest maximum accepted from a receiver and as the assumed maximum before
// one has been read.
constexpr int kSquelchScale = 5;
constexpr int kMaxAfLevel = 6;
constexpr int kMaxBatteryLevel = 5;
constexpr int kMaxChannelCount = 98;
constexpr int kNameLength = 6;

QString num(double value, int decimals) { return QString::number(value, 'f', decimals); }
// Qt's default format drops trailing zeros: 500.0 prints as 500. Integers passed here are
// converted to double first.
QString num(double value) { return QString::number(value); }

QString st(const OrvikCommand& cmd) { return OrvikHelper::statusText(cmd.status); }

// Bars from a raw reading: one per fifth of the calibrated span above the base, not clamped.
int levelBars(double value, double base, double span) {
  // With base 50 and span 100 a bar is 20 wide: 50 gives 1, 89 gives 2, 150 gives 6 and 40 gives
  // 0. The floor matters below the base, where a plain cast would round towards zero and show a
  // bar too many.
  if (span > 0) return int(std::floor((value - base) / (span / 5.0))) + 1;
  return 0;
}

// The calibration line through (low, 6 dBuV) and (high, 40 dBuV). A receiver whose two points coincide has no
// line: its level is "no level" rather than a division by zero.
double toDbuv(double value, double base, double span) {
  if (span == 0) return OrvikChannel::kNoLevel;
  return (value - base) / span * 34.0 + 6.0;
}

// The raw scale runs backwards: a smaller reading means more bars. 20 gives 4 bars, and anything
// above 36 gives none.
int synqBattery(int raw) {
  if (raw <= 18) return 5;
  if (raw <= 23) return 4;
  if (raw <= 28) return 3;
  if (raw <= 32) return 2;
  if (raw <= 36) return 1;
  return 0;
}

int synqAudio(int raw) {
  if (raw >= 158) return 6;
  if (raw >= 130) return 5;
  if (raw >= 115) return 4;
  if (raw >= 102) return 3;
  // The scale has no step 1: 99 to 101 give 2, and 98 already gives 0.
  if (raw >= 99) return 2;
  return 0;
}

// The name goes out inside a frame: a control character in it (a CR above all) would end the frame early and
// let the rest pass as a command of its own.
QString lineSafeName(const QString& text) {
  // Cut and padded to exactly six characters, so "AB" goes out with four spaces behind it and the
  // frame's length stays fixed.
  QString name = text.left(kNameLength).leftJustified(kNameLength, u' ');
  for (QChar& c : name)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) c = u'?';
  return name;
}
}  // namespace

OrvikChannel::OrvikChannel(QString address, OrvikConnect* connection, QObject* parent)
    : QObject(parent), address(std::move(address)), connectionRef(connection) {}

// Puts kind, address, letter and data together and closes with the ending character. For address
// "01", tuning to 500 MHz gives "#01E4E20" plus the ending.
QString OrvikChannel::_frame(QChar kind, QChar letter, const QString& data) const {
  return kind + address + letter + data + QChar(kEnding);
}

bool OrvikChannel::_hasLink(const QString& operation) const {
  if (connectionRef) return true;
  logger().warning(address + u' ' + operation + QStringLiteral(" - no link"));
  return false;
}

// Checks the shape only: at least `length` characters, with hex digits from hexFrom up to but not
// including hexTo. Callers dereference _hexField without a test inside that range, so narrowing a
// layout means adding tests there. The length is checked first because at() needs a valid index,
// so hexTo must not exceed `length`.
bool OrvikChannel::ReplyLayout::fits(QStringView reply) const {
  if (reply.size() < length) return false;
  for (int i = hexFrom; i < hexTo; ++i) {
    const char16_t c = reply.at(i).unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

// The one place a command meets the link. Fields are never touched here: the caller changes them from the reply,
// and only when this says the receiver answered.
QCoro::Task<OrvikChannel::Reply> OrvikChannel::_transact(QString what, QString frame, ReplyLayout layout,
                                                         qint64 timeout, qint64 delay) {
  Reply reply;
  if (!_hasLink(what)) co_return reply;
  // The coroutine can outlive the channel while it waits. The pointer turns null when the object
  // is destroyed, and until it has been tested after the wait only locals may be used.
  const QPointer<OrvikChannel> alive(this);
  const QString tag = address + u' ' + what;  // this channel may be gone when the reply is due
  // Read now, because the frame is moved away in the next statement.
  const bool write = frame.startsWith(u'#');
  // The layout is captured by value, so the check does not depend on this coroutine's locals while
  // the link holds it.
  const OrvikCommand cmd = co_await connectionRef->send(std::move(frame), timeout, delay,
                                                        [layout](QStringView text) { return layout.fits(text); });
  switch (cmd.status) {
    case OrvikCmdStatus::success: reply.outcome = OrvikOutcome::done; break;
    case OrvikCmdStatus::timeout: reply.outcome = OrvikOutcome::failed; break;
    case OrvikCmdStatus::unknown: reply.outcome = OrvikOutcome::notSent; break;
  }
  const QString line = tag + QStringLiteral(": ") + st(cmd) + u' ' + cmd.recvData;
  // Failures are logged as warnings, successful writes as info and successful reads as debug, so
  // frequent polling does not fill the log.
  if (reply.outcome != OrvikOutcome::done)
    logger().warning(line);
  else if (write)
    logger().info(line);
  else
    logger().debug(line);
  // Reported as notSent even if the receiver did answer, which makes the caller leave before it
  // touches a field of the dead channel. That is why methods with a single command need no guard
  // of their own.
  if (!alive) {
    reply.outcome = OrvikOutcome::notSent;
    co_return reply;
  }
  reply.text = cmd.recvData;
  co_return reply;
}

// Always false, so that a caller can log and leave in one statement.
bool OrvikChannel::_refuse(const QString& what, const QString& reply) const {
  logger().warning(address + u' ' + what + QStringLiteral(" - refused: ") + reply);
  return false;
}

OrvikChannel::ReplyLayout OrvikChannel::_levelLayout() const {
  // Replies from a known model carry four two-digit fields, those from an unknown one three, hence
  // 11 or 9 characters.
  return model == OrvikModel::unknown ? ReplyLayout{9, 3, 9} : ReplyLayout{11, 3, 11};
}

// Reads the digits from `start` up to but not including `end`, in either case. Nothing comes back
// for an empty or negative range, a text that is too short or a character that is not hex, so a
// real 0 stays distinct from a bad field.
std::optional<int> OrvikChannel::_hexField(const QString& text, int start, int end) {
  if (start < 0 || end <= start || text.size() < end) return std::nullopt;
  int value = 0;
  for (int i = start; i < end; ++i) {
    const char16_t c = text.at(i).unicode();
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return std::nullopt;
    // Tested before multiplying: 0x7FFFFFF * 16 + 15 is exactly the largest 32-bit int, so a value
    // that passes cannot overflow.
    if (value > 0x7FFFFFF) return std::nullopt;  // more digits than any field has
    value = value * 16 + digit;
  }
  return value;
}

// Returns 0 for a bad field as well as for a real 0; where the difference matters, use _hexField.
int OrvikChannel::_intFromHexString(const QString& text, int start, int end) {
  if (start < 0 || end <= start || text.size() < end) return 0;
  const std::optional<int> value = _hexField(text, start, end);
  if (!value) {
    logger().warning(QStringLiteral("intFromHexString - not hex: ") + text.mid(start, end - start));
    return 0;
  }
  return *value;
}

QString OrvikChannel::_hexStringFromFrequency(double frequency) {
  const qint64 kHz = std::llround(frequency * 1000.0);  // halves away from zero
  // One step is 25 kHz: 500 MHz is 500000 kHz, or 20000 steps, sent as "4E20". The division drops
  // the remainder, so 500.030 MHz goes out as 20001 steps, which is 500.025 MHz.
  return QString::number(kHz / 25, 16).toUpper();
}

// ---- identity -------------------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikChannel::readModel() {
  const Reply reply = co_await _transact(QStringLiteral("readModel"), _frame(u'%', u'A'), {14, 6, 14});
  if (!reply.ok()) co_return false;
  const QString& r = reply.text;

  const std::optional<int> lowA = _hexField(r, 6, 8), lowB = _hexField(r, 8, 10);
  const std::optional<int> highA = _hexField(r, 10, 12), highB = _hexField(r, 12, 14);
  if (!lowA || !lowB || !highA || !highB) co_return _refuse(QStringLiteral("readModel"), r);
  // A calibration point of 0 is taken as a failed reading. Returning before anything is stored
  // keeps the previous model and calibration together.
  if (*lowA == 0 || *lowB == 0 || *highA == 0 || *highB == 0) {
    logger().warning(address + QStringLiteral(" Model: FAILED! ") + r);
    co_return false;
  }

  // The family is told by the first character of the code, and for "A" by the second one too. An
  // unrecognised code leaves `model` as it was, but the calibration is still stored and the read
  // counts as done.
  const QString code = r.mid(3, 3);
  if (code.at(0) == u'8')
    model = OrvikModel::synq8;
  else if (code.at(0) == u'7')
    model = OrvikModel::synq7;
  else if (code.at(0) == u'A') {
    if (code.at(1) == u'6') model = OrvikModel::synq6;
  } else if (code.at(0) == u'5')
    model = OrvikModel::synq5;
  else
    logger().warning(address + QStringLiteral(" Unknown Model"));
  rfLowA = *lowA;
  rfLowB = *lowB;
  rfHighA = *highA;
  rfHighB = *highB;
  logger().info(address + QStringLiteral(" Model: ") + code + QStringLiteral(", VTA ") + num(rfLowA) +
                QStringLiteral(" ~ ") + num(rfHighA) + QStringLiteral(", VTB ") + num(rfLowB) + QStringLiteral(" ~ ") +
                num(rfHighB));
  co_return true;
}

QCoro::Task<bool> OrvikChannel::readFirmwareVersion() {
  const Reply reply = co_await _transact(QStringLiteral("FirmwareVer"), _frame(u'%', u'B'), {7});
  if (!reply.ok()) co_return false;
  const QString& r = reply.text;
  // The layout asked only for the length, so the three version characters are checked here; the
  // flags at index 6 may be any character.
  for (int i = 3; i <= 5; ++i) {
    const char16_t c = r.at(i).unicode();
    if (c < 0x20 || c > 0x7E) co_return _refuse(QStringLiteral("FirmwareVer"), r);
  }

  // The characters "123" become "1.23".
  firmwareVersion = r.at(3) + QStringLiteral(".") + r.mid(4, 2);
  const int flags = r.at(6).unicode() & 0xFF;
  const auto bit = [flags](int n) { return ((flags >> n) & 1) == 1; };
  isMute = bit(1);
  isUserDefinedFrequency = bit(0);
  if (orvikHasEncryptionFlags(model)) {
    // The encryption bit is inverted: set means off. Flags of 0x02 therefore mean muted, not
    // user-defined, encrypted and not locked. For families without these flags both fields keep
    // their values.
    isEncryption = !bit(5);
    isLocked = bit(3);
  }
  logger().info(address + QStringLiteral(" FirmwareVer: ") + firmwareVersion + QStringLiteral(", TAG: ") +
                QStringLiteral("%1").arg(flags, 8, 2, QLatin1Char('0')) + QStringLiteral(", isMute = ") +
                OrvikHelper::boolText(isMute) + QStringLiteral(", isUserDefinedFrequency = ") +
                OrvikHelper::boolText(isUserDefinedFrequency) + QStringLiteral(", isEncryption = ") +
                OrvikHelper::boolText(isEncryption) + QStringLiteral(", isLocked = ") + OrvikHelper::boolText(isLocked));
  co_return true;
}

// ---- tuning ---------------------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikChannel::readStartFrequency() {
  const Reply reply = co_await _transact(QStringLiteral("Read Start Frequency"), _frame(u'%', u'I'), {7, 3, 7});
  if (!reply.ok()) co_return false;
  // The layout has already vouched for these four digits, so the field can be dereferenced without
  // a test.
  const double start = _frequencyFromSteps(*_hexField(reply.text, 3, 7));
  // The band's end lies above its start, and both within what a receiver tunes.
  if (!(start >= kLowestFrequency && start < kHighestFrequency))
    co_return _refuse(QStringLiteral("Read Start Frequency"), reply.text);
  startFrequency = start;
  co_return true;
}

QCoro::Task<bool> OrvikChannel::readMaxUserChannel() {
  const Reply reply = co_await _transact(QStringLiteral("Read Max User Channel"), _frame(u'%', u'J'), {7, 3, 7});
  if (!reply.ok()) co_return false;
  const int count = *_hexField(reply.text, 3, 7);
  // Without a start read there is no band: the size alone would give one beginning at 0.
  const double end = startFrequency + _frequencyFromSteps(count);
  // An unread start is 0 and fails the second test, which is why readStartFrequency has to succeed
  // first.
  if (count == 0 || !(startFrequency >= kLowestFrequency) || end > kHighestFrequency)
    co_return _refuse(QStringLiteral("Read Max User Channel"), reply.text);
  maxUserChannel = count;
  endFrequency = end;
  logger().info(address + QStringLiteral(" End Frequency = ") + num(endFrequency));
  co_return true;
}

// Reads whichever end of the band is still missing, in up to five passes. It can give up without a
// range, so callers must still look at both fields.
QCoro::Task<> OrvikChannel::guaranteedGetFrequencyRange() {
  const QPointer<OrvikChannel> alive(this);
  constexpr int kPasses = 5;
  for (int pass = 1; pass <= kPasses; ++pass) {
    // The start comes first in every pass, because readMaxUserChannel refuses its reply without
    // one.
    if (startFrequency == 0) {
      co_await readStartFrequency();
      if (!alive) co_return;
    }
    if (endFrequency == 0 || endFrequency < startFrequency) {
      co_await readMaxUserChannel();
      if (!alive) co_return;
    }
    if (startFrequency != 0 && endFrequency != 0) break;
  }
}

QCoro::Task<bool> OrvikChannel::readFrequency() {
  const Reply reply = co_await _transact(QStringLiteral("Frequency"), _frame(u'%', u'E'), {7, 3, 7});
  if (!reply.ok()) co_return false;
  const double value = _frequencyFromSteps(*_hexField(reply.text, 3, 7));
  // A reading out of range keeps the old frequency instead of replacing it with line noise.
  if (value < kLowestFrequency || value > kHighestFrequency) {
    logger().warning(address + QStringLiteral(" Strange Frequency: ") + num(value) + QStringLiteral(", kept ") +
                     num(frequency));
    co_return false;
  }
  frequency = value;
  co_return true;
}

// The reply to this tuning command carries a level reading in the same form as readAdcValue gets,
// so one exchange both tunes and measures. notSent means nothing usable happened; failed covers a
// missing or unreadable answer.
QCoro::Task<OrvikOutcome> OrvikChannel::tuneAndMeasure(qint64 timeout, double f) {
  // Written as "not inside" so a NaN is refused too.
  if (!(f >= kMinWriteFrequency && f <= kMaxWriteFrequency)) {
    logger().warning(address + QStringLiteral(" write Frequency-E ") + num(f, 3) +
                     QStringLiteral(" - not within reasonable range (") + num(kMinWriteFrequency) +
                     QStringLiteral(" ~ ") + num(kMaxWriteFrequency) + u')');
    co_return OrvikOutcome::notSent;
  }
  const Reply reply = co_await _transact(QStringLiteral("write Frequency-E ") + num(f, 3),
                                         _frame(u'#', u'E', _hexStringFromFrequency(f)), _levelLayout(), timeout);
  if (!reply.ok()) co_return reply.outcome;
  // An unreadable measurement leaves `frequency` as it was, although the receiver has answered the
  // command.
  if (!_parseAdcValue(reply.text)) co_return OrvikOutcome::failed;
  frequency = f;  // as asked, not as rounded to the step
  isUserDefinedFrequency = true;
  co_return OrvikOutcome::done;
}

QCoro::Task<bool> OrvikChannel::writeFrequencyReturnADC(qint64 timeout, double f) {
  const OrvikOutcome outcome = co_await tuneAndMeasure(timeout, f);
  co_return outcome == OrvikOutcome::done;
}

QCoro::Task<bool> OrvikChannel::readGroupAndChannel() {
  // The layout is chosen by model, but the decoding below goes by the reply's real length, so a
  // synq5 that answers in the long form is understood too.
  const bool shortForm = model == OrvikModel::synq5;
  const ReplyLayout layout = shortForm ? ReplyLayout{5, 3, 4} : ReplyLayout{7, 3, 7};
  const Reply reply = co_await _transact(QStringLiteral("Group/Channel"), _frame(u'%', u'D'), layout);
  if (!reply.ok()) co_return false;
  const QString& r = reply.text;
  if (r.size() > 6) {
    const std::optional<int> g = _hexField(r, 3, 5), c = _hexField(r, 5, 7);
    if (!g || !c || *g > kMaxReadGroup || *c > kMaxReadChannel) co_return _refuse(QStringLiteral("Group/Channel"), r);
    group = *g;
    channel = *c;
  } else {
    // Short form: one character each, only the synq5 family answers so.
    const int g = *_hexField(r, 3, 4);
    // 0 counts as group 1, while 12 to 15 leave the stored group alone.
    if (g >= 1 && g <= 11)
      group = g;
    else if (g == 0)
      group = 1;
    const QChar ch = r.at(4);
    if (ch == u'@') {
      channel = 16;
    } else {
      // ':' follows '9' in the character table, so ':' minus '0' is 10 and '?' minus '0' is 15.
      // Any other character keeps the stored channel.
      const int c = ch.unicode() - u'0';  // "1".."9" then ":".."?" for 10..15
      if (c >= 1 && c <= 15) channel = c;
    }
  }
  logger().info(address + QStringLiteral(" Group:") + num(group) + QStringLiteral(" Channel:") + num(channel));
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeGroupAndChannel(int g, int c) {
  if (g < 1 || g > kMaxWriteGroup) {
    logger().warning(address + QStringLiteral(" write group ") + num(g) +
                     QStringLiteral(" - not within reasonable range"));
    co_return false;
  }
  // The data field has room for two hex digits; anything else would shift the frame.
  if (c < 0 || c > 0xFF) {
    logger().warning(address + QStringLiteral(" write channel ") + num(c) +
                     QStringLiteral(" - not within reasonable range"));
    co_return false;
  }
  // In the four-digit form, group 10 with channel 18 goes out as "0A12".
  QString data;
  if (model == OrvikModel::synq5)
    data = QString::number(g) + (c > 15 ? QStringLiteral("0") : QString::number(c, 16).toUpper());
  else
    data = QStringLiteral("%1%2").arg(g, 2, 16, QLatin1Char('0')).arg(c, 2, 16, QLatin1Char('0')).toUpper();

  const QString what = QStringLiteral("Write Gr:") + num(g) + QStringLiteral(" Ch:") + num(c);
  const Reply reply =
      co_await _transact(what, _frame(u'#', u'D', data), {7, 3, 7}, kGroupChannelTimeout, kGroupChannelDelay);
  if (!reply.ok()) co_return false;
  // The receiver answers with the frequency it moved to.
  const double moved = _frequencyFromSteps(*_hexField(reply.text, 3, 7));
  // Checked before any field changes, so group, channel and frequency move together or not at all.
  if (moved < kLowestFrequency || moved > kHighestFrequency) co_return _refuse(what, reply.text);
  group = g;
  channel = c;
  frequency = moved;
  // The receiver now follows its group table, so a later backupFreqSettings will save group and
  // channel rather than a frequency.
  isUserDefinedFrequency = false;
  co_return true;
}

QCoro::Task<std::optional<QString>> OrvikChannel::_readMaxGroupAndChannel() {
  // A synq5 reply varies in length with its number of groups, so only the count digit is required
  // here; the digits after it are checked by the caller.
  const ReplyLayout layout = model == OrvikModel::synq5 ? ReplyLayout{4, 3, 4} : ReplyLayout{7, 3, 7};
  Reply reply = co_await _transact(QStringLiteral("Read Max Group & Channel"), _frame(u'%', u'H'), layout);
  if (!reply.ok()) co_return std::nullopt;
  co_return std::move(reply.text);
}

QCoro::Task<bool> OrvikChannel::readMaxGroupOnly() {
  const std::optional<QString> reply = co_await _readMaxGroupAndChannel();
  if (!reply) co_return false;
  const QString& r = *reply;

  if (model == OrvikModel::synq5) {
    // One digit for the number of groups, then one per group for its highest channel (0 = 16).
    const int groups = *_hexField(r, 3, 4);
    // Collected in a local list first, so a short or damaged reply leaves the old bounds in place.
    // After the prefix, "380F" means three groups with 8, 16 and 15 channels.
    QList<int> highest;
    for (int i = 0; i < groups; ++i) {
      const std::optional<int> c = _hexField(r, 4 + i, 5 + i);
      if (!c) co_return _refuse(QStringLiteral("Read Max Group"), r);
      highest << (*c == 0 ? 16 : *c);
    }
    maxGroup = groups;
    _setMaxGroup();
    // Has to follow _setMaxGroup, which fills maxChannels with zeros.
    maxChannels = highest;
    co_return true;
  }

  // Digits 5 and 6 hold the channel bound of the group the receiver is on now. They are ignored
  // here and read by readMaxChannelWithGroup.
  const int groups = *_hexField(r, 3, 5);
  if (groups > kMaxGroups) co_return _refuse(QStringLiteral("Read Max Group"), r);
  maxGroup = groups;
  _setMaxGroup();
  co_return true;
}

void OrvikChannel::_setMaxGroup() {
  const QString text = address + QStringLiteral(" Read Max Group : ") + num(maxGroup);
  if (maxGroup < kMaxGroups + 1) {
    logger().info(text);
    // 0 marks a bound not read yet; getMaxChannel fetches it when it is first needed.
    maxChannels = QList<int>(maxGroup, 0);
  } else {
    logger().warning(text);
    maxGroup = 0;
  }
}

// The receiver reports the channel bound only for its current group, so this moves it to channel 1
// of group g, asks, and moves it back if keepTuning is set. Without keepTuning the receiver stays
// on that group.
QCoro::Task<bool> OrvikChannel::readMaxChannelWithGroup(int g, bool keepTuning) {
  logger().info(address + QStringLiteral(" readMaxChannelWithGroup : ") + num(g));
  const QPointer<OrvikChannel> alive(this);
  // Nothing needs restoring if the receiver already sits on channel 1 of this group by its table,
  // since the move would lead to the same place.
  bool restore = keepTuning && !(!isUserDefinedFrequency && group == g && channel == 1);
  if (restore) backupFreqSettings();

  bool tuned = true;
  if (g == group) {
    // Already in the group: no move is made, so there is nothing to undo.
    restore = false;
  } else {
    tuned = co_await writeGroupAndChannel(g, 1);
    if (!alive) co_return false;
  }

  // Off the group, the receiver would report another group's bound.
  std::optional<QString> reply;
  if (tuned) {
    reply = co_await _readMaxGroupAndChannel();
    if (!alive) co_return false;
  }
  // Runs even if the move or the read failed, since a command without an answer may still have
  // moved the receiver.
  if (restore) {
    co_await restoreFreqSettings();
    if (!alive) co_return false;
  }
  if (!reply) co_return false;

  const std::optional<int> n = _hexField(*reply, 5, 7);
  // Also protects the index below: the list may have changed size during the waits.
  if (!n || *n < 1 || *n > kMaxChannelCount || g < 1 || g > maxChannels.size())
    co_return _refuse(QStringLiteral("Gr:") + num(g) + QStringLiteral(" Read Max Channel"), *reply);
  logger().info(address + QStringLiteral(" Gr:") + num(g) + QStringLiteral(" Read Max Channel : ") + num(*n));
  maxChannels[g - 1] = *n;
  co_return true;
}

// Returns the stored bound, or asks the receiver up to three times while it is 0. A result of 0
// means a group out of range, a bound that could not be read, or a channel destroyed meanwhile.
// Asking retunes the receiver, so pass keepTuning when its present setting matters.
QCoro::Task<int> OrvikChannel::getMaxChannel(int g, bool keepTuning) {
  if (g < 1 || g > maxChannels.size()) co_return 0;
  const QPointer<OrvikChannel> alive(this);
  int d = maxChannels.at(g - 1);
  for (int attempt = 0; d == 0 && attempt < 3; ++attempt) {
    const bool read = co_await readMaxChannelWithGroup(g, keepTuning);
    if (!alive) co_return 0;
    // A reply may have changed how many groups there are.
    if (read && g <= maxChannels.size()) {
      d = maxChannels.at(g - 1);
      logger().debug(address + QStringLiteral(" > ") + num(g) + QStringLiteral(" Update Total Channels = ") + num(d));
    }
  }
  co_return d;
}

// There is a single slot: a second backup overwrites the first. The half that does not apply is
// set to 0, which restoreFreqSettings takes as nothing to restore for group and channel.
void OrvikChannel::backupFreqSettings() {
  backupIsUserDefined = isUserDefinedFrequency;
  if (backupIsUserDefined) {
    backupFrequency = frequency;
    backupGroup = backupChannel = 0;
    logger().debug(address + QStringLiteral(" backupFreqSettings - User Defined Frequency:") + num(frequency));
  } else {
    backupFrequency = 0;
    backupGroup = group;
    backupChannel = channel;
    logger().debug(address + QStringLiteral(" backupFreqSettings - Gr:") + num(group) + QStringLiteral(", Ch:") +
                   num(channel));
  }
}

QCoro::Task<bool> OrvikChannel::restoreFreqSettings() {
  const QPointer<OrvikChannel> alive(this);
  if (backupIsUserDefined) {
    // The band has to be known to judge the saved frequency. If it stays unread, both ends are 0,
    // the test below fails and nothing is written.
    co_await guaranteedGetFrequencyRange();
    if (!alive) co_return true;
    logger().debug(address + QStringLiteral(" restoreFreqSettings - User Defined Frequency:") + num(backupFrequency) +
                   QStringLiteral(" (") + num(startFrequency) + QStringLiteral(" ~ ") + num(endFrequency) + u')');
    if (startFrequency <= backupFrequency && backupFrequency <= endFrequency)
      co_await writeFrequencyReturnADC(150, backupFrequency);
  } else if (backupGroup > 0 && backupChannel > 0) {
    logger().debug(address + QStringLiteral(" restoreFreqSettings - Gr:") + num(backupGroup) + QStringLiteral(", Ch:") +
                   num(backupChannel));
    co_await writeGroupAndChannel(backupGroup, backupChannel);
  }
  // Says only that the attempt was made: the outcome of the write is not passed on. No field is
  // touched after that last wait, so no further guard is needed.
  co_return true;
}

// ---- levels and audio -----------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikChannel::readAdcValue() {
  const QPointer<OrvikChannel> alive(this);
  // The reply's length depends on the model, so it is asked for first. If it stays unknown, the
  // short layout is used.
  if (model == OrvikModel::unknown) {
    logger().warning(address + QStringLiteral(" Read ADC - Ignore, Unknown Model"));
    co_await readModel();
    if (!alive) co_return false;
  }
  const Reply reply = co_await _transact(QStringLiteral("ADC"), _frame(u'%', u'N'), _levelLayout());
  if (!reply.ok()) co_return false;
  co_return _parseAdcValue(reply.text);
}

// Decodes and checks the whole reply before it stores anything. With two antenna levels, the
// digits "78503C14" give audio 120, RF 80 and 60 and battery 20, which become audio step 4 and
// battery step 4.
bool OrvikChannel::_parseAdcValue(const QString& reply) {
  const bool known = model != OrvikModel::unknown;
  const int batteryAt = known ? 9 : 7;
  const std::optional<int> a = _hexField(reply, 3, 5);
  // An unknown family has no field here that can be named, so 0 stands in for it. The RF fields
  // are then left as they were and no dBuV is worked out.
  const std::optional<int> rf = known ? _hexField(reply, 5, 7) : std::optional<int>(0);
  const std::optional<int> second = known ? _hexField(reply, 7, 9) : std::optional<int>(0);
  const std::optional<int> c = _hexField(reply, batteryAt, batteryAt + 2);
  if (!a || !rf || !second || !c) return _refuse(QStringLiteral("ADC"), reply);

  const bool stepped = orvikHasTwoAntennaLevels(model);
  const int af = stepped ? synqAudio(*a) : *a;
  const int battery = stepped ? synqBattery(*c) : *c;
  // synq8 and synq6 report their steps directly; anything beyond the scale is not a reading. An unknown family's
  // scale is not known.
  if (orvikHasPhaseLevel(model) && (af > kMaxAfLevel || battery > kMaxBatteryLevel))
    return _refuse(QStringLiteral("ADC"), reply);

  if (stepped) {
    rfAdcA = *rf;
    rfAdcB = *second;
  } else if (orvikHasPhaseLevel(model)) {
    rfAdcA = *rf;
    phase = *second;
    // These families report one RF level and a phase, so the B side mirrors A for readers that
    // expect two.
    rfAdcB = rfAdcA;
  }
  afLevel = af;
  batteryLevel = battery;
  logger().debug(QStringLiteral("        ADC RF: ") + num(*rf) + QStringLiteral(", ") + num(*second) +
                 QStringLiteral(", AF: ") + num(afLevel) + QStringLiteral(" (") + num(*a) + QStringLiteral("), BA: ") +
                 num(batteryLevel) + QStringLiteral(" (") + num(*c) + u')');

  if (stepped)
    _calculateAllRF_dBuV_model7();
  else if (orvikHasPhaseLevel(model))
    _calculateAllRF_dBuV_model8();
  return true;
}

void OrvikChannel::_calculateAllRF_dBuV_model7() {
  // Both antennas onto the scale of the one with the higher low point.
  double base, span, valueA, valueB;
  // With low points A = 40 and B = 30 and a high point A = 140, a raw B of 60 is shifted by 10 to
  // 70. On the span of 100 that is 30 above the base: 16.2 dBuV and 2 bars.
  if (rfLowB < rfLowA) {
    base = rfLowA;
    span = rfHighA - rfLowA;
    valueA = rfAdcA;
    valueB = rfAdcB + (rfLowA - rfLowB);
  } else {
    base = rfLowB;
    span = rfHighB - rfLowB;
    valueA = rfAdcA + (rfLowB - rfLowA);
    valueB = rfAdcB;
  }
  dBuVA = toDbuv(valueA, base, span);
  dBuVB = toDbuv(valueB, base, span);
  rfLevelA = levelBars(valueA, base, span);
  rfLevelB = levelBars(valueB, base, span);
  const QString tag = address + u' ' + orvikModelName(model);
  logger().debug(tag + QStringLiteral(" Calculated Level A = ") + num(rfLevelA) + QStringLiteral(", B = ") +
                 num(rfLevelB));
  logger().debug(tag + QStringLiteral("       dBuV A = ") + num(dBuVA, 2) + QStringLiteral(", B = ") + num(dBuVB, 2));
}

void OrvikChannel::_calculateAllRF_dBuV_model8() {
  // Only calibration pair A is used, and both sides get the same result.
  const double base = rfLowA, span = rfHighA - rfLowA;
  dBuVA = dBuVB = toDbuv(rfAdcA, base, span);
  rfLevelA = rfLevelB = levelBars(rfAdcA, base, span);
  const QString tag = address + u' ' + orvikModelName(model);
  logger().debug(tag + QStringLiteral(" Calculated Level = ") + num(rfLevelA));
  logger().debug(tag + QStringLiteral("       dBuV = ") + num(dBuVA, 2));
}

QCoro::Task<bool> OrvikChannel::readSquelch() {
  const Reply reply = co_await _transact(QStringLiteral("Squelch"), _frame(u'%', u'F'), {9, 3, 9});
  if (!reply.ok()) co_return false;
  const QString& r = reply.text;
  const int max = *_hexField(r, 3, 5), level = *_hexField(r, 5, 7), ad = *_hexField(r, 7, 9);
  // The receiver's own maximum bounds the level, so the subtraction below cannot go negative.
  if (max < 1 || max > kSquelchScale || level > max) co_return _refuse(QStringLiteral("Squelch"), r);
  sqMax = max;
  sqAd = ad;
  // These families count from the other end.
  sqLevel = orvikHasInvertedSquelch(model) ? sqMax - level : level;
  logger().info(address + QStringLiteral(" SQ: ") + num(sqLevel) + u'/' + num(sqMax) + QStringLiteral(", AD = ") +
                num(sqAd));
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeSquelch(int level) {
  // Lets a level be written before readSquelch has succeeded. The assumed maximum stays in the
  // field until a read replaces it.
  if (sqMax == 0) sqMax = kSquelchScale;
  if (level < 0 || level > sqMax) {
    logger().warning(address + QStringLiteral(" write SQ ") + num(level) +
                     QStringLiteral(" - not within reasonable range (0 ~ ") + num(sqMax) + u')');
    co_return false;
  }
  const int value = orvikHasInvertedSquelch(model) ? sqMax - level : level;
  const Reply reply = co_await _transact(QStringLiteral("write SQ ") + num(level),
                                         _frame(u'#', u'F', OrvikHelper::toStringAddress(value)), {3});
  if (!reply.ok()) co_return false;
  sqLevel = level;
  co_return true;
}

QCoro::Task<bool> OrvikChannel::readEQ() {
  const QPointer<OrvikChannel> alive(this);
  if (model == OrvikModel::unknown) {
    logger().warning(address + QStringLiteral(" Read EQ - Ignore, No Model Name"));
    co_await readModel();
    if (!alive) co_return false;
  }
  if (!orvikHasEqualiser(model)) {
    logger().debug(address + QStringLiteral(" Read EQ - Not Support"));
    co_return false;
  }
  const Reply reply = co_await _transact(QStringLiteral("Read EQ"), _frame(u'%', u'G'), {7, 3, 7});
  if (!reply.ok()) co_return false;
  const int max = *_hexField(reply.text, 3, 5), level = *_hexField(reply.text, 5, 7);
  // A maximum of 0 would leave no scale, so it is refused along with levels above the maximum.
  if (max < 1 || max > kMaxEq || level > max) co_return _refuse(QStringLiteral("Read EQ"), reply.text);
  eqMax = max;
  eqLevel = level;
  logger().info(address + QStringLiteral(" EQ: ") + num(eqLevel) + u'/' + num(eqMax));
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeEQ(int level) {
  // Checked against the fixed ceiling rather than eqMax, so it works before readEQ. Unlike readEQ,
  // this does not ask for the model itself; the model has to be known beforehand.
  if (level < 0 || level > kMaxEq) {
    logger().warning(address + QStringLiteral(" write EQ ") + num(level) +
                     QStringLiteral(" - not within reasonable range (0 ~ ") + num(kMaxEq) + u')');
    co_return false;
  }
  if (model == OrvikModel::unknown) {
    logger().warning(address + QStringLiteral(" write EQ - Ignore, No Model Name"));
    co_return false;
  }
  if (!orvikHasEqualiser(model)) {
    logger().debug(address + QStringLiteral(" write EQ - Not Support"));
    co_return false;
  }
  // eqLevel stays: the caller keeps its own copy and re-reads when the write is refused.
  const Reply reply = co_await _transact(QStringLiteral("write EQ ") + num(level),
                                         _frame(u'#', u'G', OrvikHelper::toStringAddress(level)), {3}, kReadTimeout,
                                         kEqDelay);
  co_return reply.ok();
}

QCoro::Task<bool> OrvikChannel::writeAntenna(OrvikAntenna antenna) {
  const Reply reply = co_await _transact(QStringLiteral("write Antenna"),
                                         _frame(u'#', u'R', QString::number(static_cast<int>(antenna))), {3});
  co_return reply.ok();
}

// isMute is not changed here; it follows with the next readFirmwareVersion, which decodes the
// receiver's own flags.
QCoro::Task<bool> OrvikChannel::writeMute(bool on) {
  const Reply reply = co_await _transact(QStringLiteral("write Mute"),
                                         _frame(u'#', u'B', on ? QStringLiteral("1") : QStringLiteral("0")), {3});
  co_return reply.ok();
}

// As with mute, isEncryption changes only when the flags are read again.
QCoro::Task<bool> OrvikChannel::writeEncryption(bool on) {
  const Reply reply = co_await _transact(QStringLiteral("write Encryption"),
                                         _frame(u'#', u'Q', on ? QStringLiteral("1") : QStringLiteral("0")), {3});
  co_return reply.ok();
}

QCoro::Task<bool> OrvikChannel::readName() {
  const Reply reply = co_await _transact(QStringLiteral("Name"), _frame(u'%', u'C'), {9});
  if (!reply.ok()) co_return false;
  // Drops the spaces that pad a short name to six characters, as lineSafeName does on the way out.
  name = reply.text.mid(3, kNameLength).trimmed();
  logger().info(address + QStringLiteral(" Name: ") + name);
  co_return true;
}

// `name` stays: the caller takes the text once the receiver has acknowledged it.
QCoro::Task<bool> OrvikChannel::writeName(QString text) {
  const Reply reply =
      co_await _transact(QStringLiteral("write Name '") + text + u'\'', _frame(u'#', u'C', lineSafeName(text)), {3});
  co_return reply.ok();
}

QCoro::Task<bool> OrvikChannel::writeToEEPROM() {
  const Reply reply = co_await _transact(QStringLiteral("write To EEPROM"), _frame(u'#', u'N'), {3});
  co_return reply.ok();
}

QCoro::Task<bool> OrvikChannel::synq() {
  // No reply is awaited: the receiver goes deaf while it pairs.
  const Reply reply = co_await _transact(QStringLiteral("[SYNQ]"), _frame(u'%', u'O'), {3}, -1);
  co_return reply.ok();
}
