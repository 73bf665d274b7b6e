#pragma once

// One receiver channel on the line, known by its bus address, and the last values read from it.
//
//   QPointer<OrvikChannel> ch = OrvikWirelessSystem::instance().getChannel(5);
//   if (!ch) co_return;                                    // gone: new scan, link failure
//   const bool ok = co_await ch->readAdcValue();           // "%05N", 80 ms
//   if (!ch) co_return;                                    // the channel may go while a command waits
//   if (ok) show(ch->dBuVA, ch->rfLevelA, ch->afLevel, ch->batteryLevel);
//   co_await ch->writeFrequencyReturnADC(150, 606.125);    // tunes and measures in one transaction
//
// Channels are made by the scan and owned by OrvikWirelessSystem; everyone else holds a QPointer and checks it
// after every co_await. Commands never throw: a failed, short, malformed or out-of-range reply is logged and comes
// back as false / none / 0 with the fields as they were. A write is true only when the receiver acknowledged it. Commands of one
// channel (and of all channels on the link) run one at a time in call order, serialised by the link.

#include "orvik_connect/orvik_command.h"
#include "orvik_connect/orvik_connect.h"
#include "orvik_connect/orvik_model.h"
#include "utils/channel_id.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// How one command ended: the receiver answered with a usable reply; the frame went out but no usable reply came;
// or nothing was sent (refused before sending, no link, the port failed, the channel went).
enum class OrvikOutcome { done, failed, notSent };

class OrvikChannel : public QObject {
  Q_OBJECT
 public:
  // A level of this many dBuV means "no level" (an uncalibrated receiver).
  static constexpr double kNoLevel = -999.0;
  static constexpr double kMinWriteFrequency = 470.0;
  static constexpr double kMaxWriteFrequency = 952.0;
  static constexpr qint64 kReadTimeoutMs = 80;  // nearly every command's reply

  OrvikChannel(QString address, OrvikConnect* connection, QObject* parent = nullptr);

  // Identity.
  QString address;  // "01".."64"
  int line = 0;      // the line's index among the open lines (0 is "A")
  QPointer<OrvikConnect> connectionRef;
  OrvikModel model = OrvikModel::unknown;
  int rfLowA = 0, rfHighA = 0, rfLowB = 0, rfHighB = 0;  // raw readings that stand for 6 and 40 dBuV
  QString name;
  QString firmwareVersion;
  bool isMute = false;
  bool isUserDefinedFrequency = false;
  bool isEncryption = false;
  bool isLocked = false;

  // Tuning, in MHz.
  double frequency = 0;
  double startFrequency = 0;
  double endFrequency = 0;
  int maxUserChannel = 0;
  int group = 0;
  int channel = 0;
  int maxGroup = 0;
  QList<int> maxChannels;  // entry g-1: highest channel of group g; 0 = not read yet

  // Squelch and equaliser.
  int sqLevel = 0, sqMax = 0, sqAd = 0;
  int eqMax = 0, eqLevel = 0;

  // Tuning saved around a temporary re-tune.
  bool backupIsUserDefined = false;
  double backupFrequency = 0;
  int backupGroup = 0, backupChannel = 0;

  // Last level reading.
  int afLevel = 0, rfAdcA = 0, rfAdcB = 0, phase = 0, batteryLevel = 0;
  int rfLevelA = 0, rfLevelB = 0;  // bars
  double dBuVA = 0, dBuVB = 0;

  int intAddress() const { return address.toInt(); }
  ChannelId id() const { return ChannelId(line, intAddress()); }
  // The link is there and can still carry frames.
  bool canSend() const { return connectionRef && connectionRef->canSend(); }

  // Identity and tuning.
  QCoro::Task<bool> readModel();
  QCoro::Task<bool> readFirmwareVersion();
  QCoro::Task<bool> readStartFrequency();
  QCoro::Task<bool> readMaxUserChannel();
  // Retries (at most 5 passes) until startFrequency and endFrequency are known; callers read the two fields.
  QCoro::Task<> guaranteedGetFrequencyRange();
  QCoro::Task<bool> readFrequency();
  // timeout in ms; frequency in MHz, 470..952. The reply is a level reading at the new frequency.
  QCoro::Task<bool> writeFrequencyReturnADC(qint64 timeout, double frequency);
  // The same write, telling a frame that went unanswered from one that could not be sent at all.
  QCoro::Task<OrvikOutcome> tuneAndMeasure(qint64 timeout, double frequency);
  QCoro::Task<bool> readGroupAndChannel();
  // On the receiver's acknowledgement, group, channel and frequency (as it reports it) are stored.
  QCoro::Task<bool> writeGroupAndChannel(int group, int channel);
  // The reply text when the receiver answered.
  QCoro::Task<std::optional<QString>> _readMaxGroupAndChannel();
  // The number of groups (and for synq5 every group's highest channel).
  QCoro::Task<bool> readMaxGroupOnly();
  void _setMaxGroup();
  // The receiver reports the highest channel only of the group it is tuned to: re-tunes, reads, and with
  // keepTuning restores.
  QCoro::Task<bool> readMaxChannelWithGroup(int group, bool keepTuning);
  QCoro::Task<int> getMaxChannel(int group, bool keepTuning);
  void backupFreqSettings();
  QCoro::Task<bool> restoreFreqSettings();

  // Levels and audio.
  QCoro::Task<bool> readAdcValue();
  QCoro::Task<bool> readSquelch();
  QCoro::Task<bool> writeSquelch(int level);
  QCoro::Task<bool> readEQ();
  QCoro::Task<bool> writeEQ(int level);
  QCoro::Task<bool> writeAntenna(OrvikAntenna antenna);
  QCoro::Task<bool> writeMute(bool on);
  QCoro::Task<bool> writeEncryption(bool on);
  QCoro::Task<bool> readName();
  QCoro::Task<bool> writeName(QString text);
  QCoro::Task<bool> writeToEEPROM();
  // Starts a transmitter pairing; true when the frame was written (no reply is awaited).
  QCoro::Task<bool> synq();

  // Reply parsing; used by the commands above and exposed for their tests.
  // A level reply: false (fields untouched) when it is short, malformed or beyond the family's scales.
  bool _parseAdcValue(const QString& reply);
  void _calculateAllRF_dBuV_model7();
  void _calculateAllRF_dBuV_model8();

  // 470.000 -> "4970": kHz rounded, whole 25 kHz steps, uppercase hex.
  static QString _hexStringFromFrequency(double frequency);
  // Characters start..end-1 as hex; 0 when out of range or not hex (then with a warning).
  static int _intFromHexString(const QString& text, int start, int end);
  // The same, but none when out of range or not hex, so a parser can refuse the reply.
  static std::optional<int> _hexField(const QString& text, int start, int end);
  // Steps of 25 kHz to MHz.
  static double _frequencyFromSteps(int steps) { return steps * 25 / 1000.0; }

 private:
  // What a reply must look like to be taken as the answer: at least `length` characters, hex digits from
  // hexFrom up to (not including) hexTo.
  struct ReplyLayout {
    int length = 3;
    int hexFrom = 0;
    int hexTo = 0;
    bool fits(QStringView reply) const;
  };
  struct Reply {
    OrvikOutcome outcome = OrvikOutcome::notSent;
    QString text;  // the reply, without its CR, when done
    bool ok() const { return outcome == OrvikOutcome::done; }
  };

  // One transaction: link check, send, wait for a reply that fits, log, outcome. When the channel is deleted
  // meanwhile the outcome is notSent, so a caller that stops on anything but done never touches a dead object.
  QCoro::Task<Reply> _transact(QString what, QString frame, ReplyLayout layout, qint64 timeout = kReadTimeoutMs,
                               qint64 delay = 0);
  // Logs a reply that came but cannot be believed; false.
  bool _refuse(const QString& what, const QString& reply) const;
  ReplyLayout _levelLayout() const;
  QString _frame(QChar kind, QChar letter, const QString& data = QString()) const;
  bool _hasLink(const QString& operation) const;
};
