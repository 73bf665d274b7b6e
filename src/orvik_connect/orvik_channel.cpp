#include "orvik_connect/orvik_channel.h"

#include "orvik_connect/orvik_helper.h"
#include "utils/vy_log.h"

#include <cmath>
#include <utility>

namespace {
const VyLogger& logger() {
  static const VyLogger instance = VyLog::getLogger();
  return instance;
}

constexpr qint64 kReadTimeout = 80;
constexpr qint64 kGroupChannelTimeout = 350;
constexpr qint64 kGroupChannelDelay = 100;
constexpr qint64 kEqDelay = 200;
constexpr int kMaxEq = 29;
constexpr int kMaxReadGroup = 30;
constexpr int kMaxReadChannel = 60;
constexpr int kMaxWriteGroup = 16;
constexpr int kMaxGroups = 30;
constexpr double kLowestReadFrequency = 400.0;
constexpr int kNameLength = 6;

QString num(double value, int decimals) { return QString::number(value, 'f', decimals); }
QString num(double value) { return QString::number(value); }

QString st(const OrvikCommand& cmd) { return OrvikHelper::statusText(cmd.status); }
bool ok(const OrvikCommand& cmd) { return cmd.status == OrvikCmdStatus::success; }

// Bars from a raw reading: one per fifth of the calibrated span above the base, not clamped.
int levelBars(double value, double base, double span) {
  if (span > 0) return int(std::floor((value - base) / (span / 5.0))) + 1;
  return 0;
}

// The calibration line through (low, 6 dBuV) and (high, 40 dBuV). A receiver whose two points coincide has no
// line: its level is "no level" rather than a division by zero.
double toDbuv(double value, double base, double span) {
  if (span == 0) return OrvikChannel::kNoLevel;
  return (value - base) / span * 34.0 + 6.0;
}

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
  if (raw >= 99) return 2;
  return 0;
}

// The name goes out inside a frame: a control character in it (a CR above all) would end the frame early and
// let the rest pass as a command of its own.
QString lineSafeName(const QString& text) {
  QString name = text.left(kNameLength).leftJustified(kNameLength, u' ');
  for (QChar& c : name)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) c = u'?';
  return name;
}
}  // namespace

OrvikChannel::OrvikChannel(QString address, OrvikConnect* connection, QObject* parent)
    : QObject(parent), address(std::move(address)), connectionRef(connection) {}

QString OrvikChannel::_frame(QChar kind, QChar letter, const QString& data) const {
  return kind + address + letter + data + QChar(kASCII_0x0D);
}

bool OrvikChannel::_hasLink(const char* operation) const {
  if (connectionRef) return true;
  logger().warning(address + u' ' + QLatin1String(operation) + QStringLiteral(" - no link"));
  return false;
}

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
    if (value > 0x7FFFFFF) return std::nullopt;  // more digits than any field has
    value = value * 16 + digit;
  }
  return value;
}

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
  return QString::number(kHz / 25, 16).toUpper();
}

// ---- identity -------------------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikChannel::readModel() {
  if (!_hasLink("readModel")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'A'), kReadTimeout);
  if (!alive) co_return false;
  if (!ok(cmd)) {
    logger().warning(address + QStringLiteral(" readModel failed."));
    co_return false;
  }
  const QString& reply = cmd.recvData;
  if (reply.size() <= 5) {
    logger().warning(address + QStringLiteral(" readModel - Exceeded buffer length."));
    co_return false;
  }

  const QString code = reply.mid(3, 3);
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

  const std::optional<int> lowA = _hexField(reply, 6, 8), lowB = _hexField(reply, 8, 10);
  const std::optional<int> highA = _hexField(reply, 10, 12), highB = _hexField(reply, 12, 14);
  if (!lowA || !lowB || !highA || !highB) {
    logger().warning(address + QStringLiteral(" Model: calibration unreadable: ") + reply);
    co_return false;
  }
  rfLowA = *lowA;
  rfLowB = *lowB;
  rfHighA = *highA;
  rfHighB = *highB;
  logger().info(address + QStringLiteral(" Model: ") + code + QStringLiteral(" (") + st(cmd) + u')');
  logger().info(address + QStringLiteral(" Model: VTA ") + num(rfLowA) + QStringLiteral(" ~ ") + num(rfHighA));
  logger().info(address + QStringLiteral(" Model: VTB ") + num(rfLowB) + QStringLiteral(" ~ ") + num(rfHighB));
  if (rfLowA == 0 || rfLowB == 0 || rfHighA == 0 || rfHighB == 0) {
    logger().warning(address + QStringLiteral(" Model: FAILED!"));
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> OrvikChannel::readFirmwareVersion() {
  if (!_hasLink("readFirmwareVersion")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'B'), kReadTimeout);
  if (!alive) co_return false;
  const QString& reply = cmd.recvData;
  if (!ok(cmd) || reply.size() <= 6) {
    logger().warning(address + QStringLiteral(" FirmwareVer failed: ") + st(cmd) + u' ' + reply);
    co_return false;
  }
  for (int i = 3; i <= 5; ++i) {
    const char16_t c = reply.at(i).unicode();
    if (c < 0x20 || c > 0x7E) {
      logger().warning(address + QStringLiteral(" FirmwareVer unreadable: ") + reply);
      co_return false;
    }
  }

  firmwareVersion = reply.at(3) + QStringLiteral(".") + reply.mid(4, 2);
  logger().info(address + QStringLiteral(" FirmwareVer: ") + firmwareVersion + QStringLiteral(" (") + st(cmd) + u')');

  const int flags = reply.at(6).unicode() & 0xFF;
  const auto bit = [flags](int n) { return ((flags >> n) & 1) == 1; };
  isMute = bit(1);
  isUserDefinedFrequency = bit(0);
  logger().info(address + QStringLiteral(" FirmwareVer TAG: ") +
                QStringLiteral("%1").arg(flags, 8, 2, QLatin1Char('0')));
  logger().info(QStringLiteral("     isMute = ") + OrvikHelper::boolText(isMute));
  logger().info(QStringLiteral("     isUserDefinedFrequency = ") + OrvikHelper::boolText(isUserDefinedFrequency));
  if (orvikHasEncryptionFlags(model)) {
    isEncryption = !bit(5);
    isLocked = bit(3);
    logger().info(QStringLiteral("     isEncryption = ") + OrvikHelper::boolText(isEncryption));
    logger().info(QStringLiteral("     isLocked = ") + OrvikHelper::boolText(isLocked));
  }
  co_return true;
}

// ---- tuning ---------------------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikChannel::readStartFrequency() {
  if (!_hasLink("readStartFrequency")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'I'), kReadTimeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" Read Start Frequency : ") + st(cmd) + u' ' + cmd.recvData);
  if (!ok(cmd)) co_return false;
  const std::optional<int> steps = _hexField(cmd.recvData, 3, 7);
  if (!steps) {
    logger().warning(address + QStringLiteral(" Read Start Frequency - unreadable reply"));
    co_return false;
  }
  startFrequency = _frequencyFromSteps(*steps);
  co_return true;
}

QCoro::Task<bool> OrvikChannel::readMaxUserChannel() {
  if (!_hasLink("readMaxUserChannel")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'J'), kReadTimeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" Read Max User Channel : ") + st(cmd) + u' ' + cmd.recvData);
  if (!ok(cmd)) co_return false;
  const std::optional<int> count = _hexField(cmd.recvData, 3, 7);
  if (!count) {
    logger().warning(address + QStringLiteral(" Read Max User Channel - unreadable reply"));
    co_return false;
  }
  maxUserChannel = *count;
  if (maxUserChannel == 0) {
    logger().warning(address + QStringLiteral(" Read Max User Channel: 0 (") + st(cmd) + u')');
    co_return false;
  }
  endFrequency = startFrequency + _frequencyFromSteps(maxUserChannel);
  logger().info(address + QStringLiteral(" End Frequency = ") + num(endFrequency) + QStringLiteral(" (") + st(cmd) +
                u')');
  co_return true;
}

QCoro::Task<> OrvikChannel::guaranteedGetFrequencyRange() {
  const QPointer<OrvikChannel> alive(this);
  constexpr int kPasses = 5;
  for (int pass = 1; pass <= kPasses; ++pass) {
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
  if (!_hasLink("readFrequency")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'E'), kReadTimeout);
  if (!alive) co_return false;
  if (!ok(cmd)) {
    logger().warning(address + QStringLiteral(" Frequency: ") + st(cmd));
    co_return false;
  }
  const std::optional<int> steps = _hexField(cmd.recvData, 3, 7);
  if (!steps) {
    logger().warning(address + QStringLiteral(" Frequency - unreadable reply: ") + cmd.recvData);
    co_return false;
  }
  const double value = _frequencyFromSteps(*steps);
  if (value < kLowestReadFrequency) {
    logger().warning(address + QStringLiteral(" Strange Frequency: ") + num(frequency) + QStringLiteral(" (") +
                     st(cmd) + u')');
    co_return false;
  }
  frequency = value;
  logger().info(address + QStringLiteral(" Frequency: ") + num(value) + QStringLiteral(" (") + st(cmd) + u')');
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeFrequencyReturnADC(qint64 timeout, double f) {
  // Written as "not inside" so a NaN is refused too.
  if (!(f >= kMinWriteFrequency && f <= kMaxWriteFrequency)) {
    logger().warning(address + QStringLiteral(" write Frequency-E ") + num(f, 3) +
                     QStringLiteral(" - not within reasonable range (") + num(kMinWriteFrequency) +
                     QStringLiteral(" ~ ") + num(kMaxWriteFrequency) + u')');
    co_return false;
  }
  if (!_hasLink("writeFrequencyReturnADC")) co_return false;
  const QString frame = _frame(u'#', u'E', _hexStringFromFrequency(f));
  logger().debug(address + QStringLiteral(" write Frequency-E ") + frame.trimmed());
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(frame, timeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" write Frequency-E ") + num(f, 3) + QStringLiteral(", ") + st(cmd) + u' ' +
                cmd.recvData);
  if (!ok(cmd)) co_return false;
  frequency = f;
  co_return _parseAdcValue(cmd.recvData);
}

QCoro::Task<bool> OrvikChannel::readGroupAndChannel() {
  if (!_hasLink("readGroupAndChannel")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'D'), kReadTimeout);
  if (!alive) co_return false;
  if (!ok(cmd)) {
    logger().warning(address + QStringLiteral(" Group/Channel: ") + st(cmd));
    co_return false;
  }
  const QString& reply = cmd.recvData;
  if (reply.size() > 6) {
    const std::optional<int> g = _hexField(reply, 3, 5), c = _hexField(reply, 5, 7);
    if (!g || !c) {
      logger().warning(address + QStringLiteral(" Group/Channel - unreadable reply: ") + reply);
      co_return false;
    }
    if (*g > kMaxReadGroup || *c > kMaxReadChannel) {
      logger().warning(address + QStringLiteral(" Group:") + num(*g) + QStringLiteral(" Channel:") + num(*c) +
                       QStringLiteral(" (") + st(cmd) + u')');
      co_return false;
    }
    group = *g;
    channel = *c;
  } else {
    // Short form: one character each, only the synq5 family answers so.
    if (model != OrvikModel::synq5 || reply.size() < 5) {
      logger().warning(address + QStringLiteral(" Group/Channel - short reply: ") + reply);
      co_return false;
    }
    const std::optional<int> g = _hexField(reply, 3, 4);
    if (!g) {
      logger().warning(address + QStringLiteral(" Group/Channel - unreadable group: ") + reply);
      co_return false;
    }
    if (*g >= 1 && *g <= 11)
      group = *g;
    else if (*g == 0)
      group = 1;
    const QChar ch = reply.at(4);
    if (ch == u'@') {
      channel = 16;
    } else {
      const int c = ch.unicode() - u'0';  // "1".."9" then ":".."?" for 10..15
      if (c >= 1 && c <= 15) channel = c;
    }
  }
  logger().info(address + QStringLiteral(" Group:") + num(group) + QStringLiteral(" Channel:") + num(channel) +
                QStringLiteral(" (") + st(cmd) + u')');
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
  if (!_hasLink("writeGroupAndChannel")) co_return false;

  QString data;
  if (model == OrvikModel::synq5)
    data = QString::number(g) + (c > 15 ? QStringLiteral("0") : QString::number(c, 16).toUpper());
  else
    data = QStringLiteral("%1%2").arg(g, 2, 16, QLatin1Char('0')).arg(c, 2, 16, QLatin1Char('0')).toUpper();

  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd =
      co_await connectionRef->send(_frame(u'#', u'D', data), kGroupChannelTimeout, kGroupChannelDelay);
  if (!alive) co_return false;
  if (ok(cmd)) {
    group = g;
    channel = c;
  }
  // The receiver answers with the frequency it moved to; callers read it back from here.
  frequency = _frequencyFromSteps(_intFromHexString(cmd.recvData, 3, 7));
  logger().info(address + QStringLiteral(" Write Gr:") + num(g) + QStringLiteral(" Ch:") + num(c) +
                QStringLiteral(" Frequency = ") + num(frequency) + QStringLiteral(", ") + st(cmd) + u' ' +
                cmd.recvData);
  co_return true;
}

QCoro::Task<std::optional<OrvikCommand>> OrvikChannel::_readMaxGroupAndChannel() {
  if (!_hasLink("readMaxGroupAndChannel")) co_return std::nullopt;
  const QPointer<OrvikChannel> alive(this);
  OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'H'), kReadTimeout);
  if (!alive) co_return std::nullopt;
  logger().debug(address + QStringLiteral(" Read Max Group & Channel : ") + st(cmd) + u' ' + cmd.recvData);
  if (!ok(cmd)) co_return std::nullopt;
  co_return cmd;
}

QCoro::Task<bool> OrvikChannel::readMaxGroupOnly(bool readFirstGroup) {
  const QPointer<OrvikChannel> alive(this);
  const std::optional<OrvikCommand> cmd = co_await _readMaxGroupAndChannel();
  if (!alive || !cmd) co_return false;
  const QString& reply = cmd->recvData;

  if (model == OrvikModel::synq5) {
    // One digit for the number of groups, then one per group for its highest channel (0 = 16).
    const std::optional<int> groups = _hexField(reply, 3, 4);
    QList<int> highest;
    for (int i = 0; groups && i < *groups; ++i) {
      const std::optional<int> c = _hexField(reply, 4 + i, 5 + i);
      if (!c) break;
      highest << (*c == 0 ? 16 : *c);
    }
    if (!groups || highest.size() != *groups) {
      logger().warning(address + QStringLiteral(" Read Max Group - unreadable reply: ") + reply);
      co_return false;
    }
    maxGroup = *groups;
    _setMaxGroup();
    for (int i = 0; i < maxChannels.size(); ++i) maxChannels[i] = highest.at(i);
    co_return true;
  }

  const std::optional<int> groups = _hexField(reply, 3, 5);
  if (!groups) {
    logger().warning(address + QStringLiteral(" Read Max Group - unreadable reply: ") + reply);
    co_return false;
  }
  maxGroup = *groups;
  _setMaxGroup();
  if (readFirstGroup) co_await readMaxChannelWithGroup(1, true);
  co_return true;
}

void OrvikChannel::_setMaxGroup() {
  const QString text = address + QStringLiteral(" Read Max Group : ") + num(maxGroup);
  if (maxGroup < kMaxGroups + 1) {
    logger().info(text);
    maxChannels = QList<int>(maxGroup, 0);
  } else {
    logger().warning(text);
    maxGroup = 0;
  }
}

QCoro::Task<bool> OrvikChannel::readMaxChannelWithGroup(int g, bool keepTuning) {
  logger().info(address + QStringLiteral(" readMaxChannelWithGroup : ") + num(g));
  const QPointer<OrvikChannel> alive(this);
  bool restore = keepTuning && !(!isUserDefinedFrequency && group == g && channel == 1);
  if (restore) backupFreqSettings();

  if (g == group) {
    restore = false;
  } else {
    co_await writeGroupAndChannel(g, 1);
    if (!alive) co_return false;
  }

  const std::optional<OrvikCommand> cmd = co_await _readMaxGroupAndChannel();
  if (!alive) co_return false;
  if (restore) {
    co_await restoreFreqSettings();
    if (!alive) co_return false;
  }
  if (!cmd) co_return false;

  const std::optional<int> n = _hexField(cmd->recvData, 5, 7);
  if (!n) {
    logger().warning(address + QStringLiteral(" Gr:") + num(g) +
                     QStringLiteral(" Read Max Channel - unreadable reply: ") + cmd->recvData);
    co_return false;
  }
  logger().info(address + QStringLiteral(" Gr:") + num(g) + QStringLiteral(" Read Max Channel : ") + num(*n));
  if (*n >= 1 && *n <= 98 && g >= 1 && g <= maxChannels.size()) maxChannels[g - 1] = *n;
  co_return true;
}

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
  co_return true;
}

// ---- levels and audio -----------------------------------------------------------------------------------------

QCoro::Task<bool> OrvikChannel::readAdcValue() {
  const QPointer<OrvikChannel> alive(this);
  if (model == OrvikModel::unknown) {
    logger().warning(address + QStringLiteral(" Read ADC - Ignore, Unknown Model"));
    co_await readModel();
    if (!alive) co_return false;
  }
  if (!_hasLink("readAdcValue")) co_return false;
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'N'), kReadTimeout);
  if (!alive) co_return false;
  logger().debug(address + u' ' + orvikModelName(model) + QStringLiteral(" ADC : ") + st(cmd) + u' ' + cmd.recvData);
  if (!ok(cmd)) co_return false;
  co_return _parseAdcValue(cmd.recvData);
}

bool OrvikChannel::_parseAdcValue(const QString& reply) {
  if (reply.size() <= 3) {
    logger().warning(address + QStringLiteral(" ADC - reply too short: ") + reply);
    return false;
  }
  const bool known = model != OrvikModel::unknown;
  const int batteryAt = known ? 9 : 7;
  const std::optional<int> a = _hexField(reply, 3, 5);
  const std::optional<int> rf = known ? _hexField(reply, 5, 7) : std::optional<int>(0);
  const std::optional<int> second = known ? _hexField(reply, 7, 9) : std::optional<int>(0);
  const std::optional<int> c = _hexField(reply, batteryAt, batteryAt + 2);
  if (!a || !rf || !second || !c) {
    logger().warning(address + QStringLiteral(" ADC - unreadable reply: ") + reply);
    return false;
  }

  if (orvikHasTwoAntennaLevels(model)) {
    rfAdcA = *rf;
    rfAdcB = *second;
    logger().debug(QStringLiteral("        ADC antennaRfA: ") + num(rfAdcA) + QStringLiteral(", RfB: ") + num(rfAdcB));
  } else if (orvikHasPhaseLevel(model)) {
    rfAdcA = *rf;
    phase = *second;
    rfAdcB = rfAdcA;
    logger().debug(QStringLiteral("        ADC antennaRf: ") + num(rfAdcA) + QStringLiteral(", Phase: ") + num(phase));
  }

  if (orvikHasTwoAntennaLevels(model)) {
    batteryLevel = synqBattery(*c);
    afLevel = synqAudio(*a);
  } else {
    batteryLevel = *c;
    afLevel = *a;
  }
  logger().debug(QStringLiteral("        ADC AF: ") + num(afLevel) + QStringLiteral(" (") + num(*a) + u')');
  logger().debug(QStringLiteral("        ADC BA: ") + num(batteryLevel) + QStringLiteral(" (") + num(*c) + u')');

  if (orvikHasTwoAntennaLevels(model))
    _calculateAllRF_dBuV_model7();
  else if (orvikHasPhaseLevel(model))
    _calculateAllRF_dBuV_model8();
  return true;
}

void OrvikChannel::_calculateAllRF_dBuV_model7() {
  // Both antennas onto the scale of the one with the higher low point.
  double base, span, valueA, valueB;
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
  const double base = rfLowA, span = rfHighA - rfLowA;
  dBuVA = dBuVB = toDbuv(rfAdcA, base, span);
  rfLevelA = rfLevelB = levelBars(rfAdcA, base, span);
  const QString tag = address + u' ' + orvikModelName(model);
  logger().debug(tag + QStringLiteral(" Calculated Level = ") + num(rfLevelA));
  logger().debug(tag + QStringLiteral("       dBuV = ") + num(dBuVA, 2));
}

QCoro::Task<bool> OrvikChannel::readSquelch() {
  if (!_hasLink("readSquelch")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'F'), kReadTimeout);
  if (!alive) co_return false;
  logger().debug(address + QStringLiteral(" Squelch: ") + st(cmd) + u' ' + cmd.recvData);
  if (!ok(cmd)) co_return false;
  const std::optional<int> max = _hexField(cmd.recvData, 3, 5), level = _hexField(cmd.recvData, 5, 7);
  const std::optional<int> ad = _hexField(cmd.recvData, 7, 9);
  if (!max || !level || !ad) {
    logger().warning(address + QStringLiteral(" Squelch - unreadable reply: ") + cmd.recvData);
    co_return false;
  }
  sqMax = *max;
  sqAd = *ad;
  // These families count from the other end.
  sqLevel = orvikHasInvertedSquelch(model) ? sqMax - *level : *level;
  logger().info(address + QStringLiteral(" SQ: ") + num(sqLevel) + u'/' + num(sqMax) + QStringLiteral(", AD = ") +
                num(sqAd) + QStringLiteral(" (") + st(cmd) + u')');
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeSquelch(int level) {
  if (sqMax == 0) sqMax = 5;
  if (level < 0 || level > sqMax) {
    logger().warning(address + QStringLiteral(" write SQ ") + num(level) +
                     QStringLiteral(" - not within reasonable range (0 ~ ") + num(sqMax) + u')');
    co_return false;
  }
  if (!_hasLink("writeSquelch")) co_return false;
  const int value = orvikHasInvertedSquelch(model) ? sqMax - level : level;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd =
      co_await connectionRef->send(_frame(u'#', u'F', OrvikHelper::toStringAddress(value)), kReadTimeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" write SQ ") + num(level) + QStringLiteral(", ") + st(cmd) + u' ' +
                cmd.recvData);
  if (ok(cmd)) sqLevel = level;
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
  if (!_hasLink("readEQ")) co_return false;
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'G'), kReadTimeout);
  if (!alive) co_return false;
  logger().debug(address + QStringLiteral(" Read EQ : ") + st(cmd) + u' ' + cmd.recvData);
  if (!ok(cmd)) co_return false;
  const std::optional<int> max = _hexField(cmd.recvData, 3, 5), level = _hexField(cmd.recvData, 5, 7);
  if (!max || !level) {
    logger().warning(address + QStringLiteral(" Read EQ - unreadable reply: ") + cmd.recvData);
    co_return false;
  }
  eqMax = *max;
  eqLevel = *level;
  logger().info(address + QStringLiteral(" EQ: ") + num(eqLevel) + u'/' + num(eqMax) + QStringLiteral(" (") + st(cmd) +
                u')');
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeEQ(int level) {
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
  if (!_hasLink("writeEQ")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd =
      co_await connectionRef->send(_frame(u'#', u'G', OrvikHelper::toStringAddress(level)), kReadTimeout, kEqDelay);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" write EQ ") + num(level) + QStringLiteral(", ") + st(cmd) + u' ' +
                cmd.recvData);
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeAntenna(OrvikAntenna antenna) {
  if (!_hasLink("writeAntenna")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd =
      co_await connectionRef->send(_frame(u'#', u'R', QString::number(static_cast<int>(antenna))), kReadTimeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" write Antenna: ") + st(cmd) + u' ' + cmd.recvData);
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeMute(bool on) {
  if (!_hasLink("writeMute")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd =
      co_await connectionRef->send(_frame(u'#', u'B', on ? QStringLiteral("1") : QStringLiteral("0")), kReadTimeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" write Mute: ") + st(cmd) + u' ' + cmd.recvData);
  co_return ok(cmd);
}

QCoro::Task<bool> OrvikChannel::writeEncryption(bool on) {
  if (!_hasLink("writeEncryption")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd =
      co_await connectionRef->send(_frame(u'#', u'Q', on ? QStringLiteral("1") : QStringLiteral("0")), kReadTimeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" write Encryption: ") + st(cmd) + u' ' + cmd.recvData);
  co_return true;
}

QCoro::Task<bool> OrvikChannel::readName() {
  if (!_hasLink("readName")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'C'), kReadTimeout);
  if (!alive) co_return false;
  if (!ok(cmd) || cmd.recvData.size() <= 8) {
    logger().warning(address + QStringLiteral(" Name failed: ") + st(cmd) + u' ' + cmd.recvData);
    co_return false;
  }
  name = cmd.recvData.mid(3, kNameLength).trimmed();
  logger().info(address + QStringLiteral(" Name: ") + name + QStringLiteral(" (") + st(cmd) + u')');
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeName(QString text) {
  if (!_hasLink("writeName")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'#', u'C', lineSafeName(text)), kReadTimeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" write Name '") + text + QStringLiteral("': ") + st(cmd) + u' ' +
                cmd.recvData);
  co_return true;
}

QCoro::Task<bool> OrvikChannel::writeToEEPROM() {
  if (!_hasLink("writeToEEPROM")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'#', u'N'), kReadTimeout);
  if (!alive) co_return false;
  logger().info(address + QStringLiteral(" write To EEPROM : ") + st(cmd) + u' ' + cmd.recvData);
  co_return true;
}

QCoro::Task<bool> OrvikChannel::synq() {
  if (!_hasLink("synq")) co_return false;
  const QPointer<OrvikChannel> alive(this);
  // No reply is awaited: the receiver goes deaf while it pairs.
  const OrvikCommand cmd = co_await connectionRef->send(_frame(u'%', u'O'), -1);
  if (!alive) co_return false;
  if (ok(cmd)) co_return true;
  logger().warning(QStringLiteral("[SYNQ] ") + st(cmd));
  co_return false;
}
