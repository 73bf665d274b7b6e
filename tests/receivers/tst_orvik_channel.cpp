/*
 * Runs the commands of OrvikChannel against ScriptedLink and checks the frames written, the result
 * returned and the fields changed. A typical table row gives a reply; the test scripts it, builds
 * a channel at address 01, presets its fields with marker values such as 7, 500 or "Old", and runs
 * the coroutine to its end. A marker that survives shows that a refused reply changed nothing.
 * Frames carry % for a query or # for a write, then the two-digit address and a command letter,
 * and replies start with $ and the address. The link is created before the channel that points to
 * it, and the last tests destroy one or the other early on purpose.
 */
#include "models/rx_channel_info.h"
#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_helper.h"
#include "scripted_link.h"

#include <QCoro/QCoroTask>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {
template <typename T>
T run(QCoro::Task<T>&& task) {
  // waitFor runs the event loop until the task ends. ScriptedLink delivers its replies from a zero
  // timer, so without a running loop no reply would ever arrive.
  return QCoro::waitFor(std::move(task));
}

// A typical pair of calibrations: A 40..200, B 50..210.
void calibrate(OrvikChannel& ch, OrvikModel model, int lowA = 40, int highA = 200, int lowB = 50, int highB = 210) {
  // Fills in what readModel() would otherwise fetch, so a level test can start without a %01A
  // exchange. Both default spans are 160 wide, with B lying 10 above A.
  ch.model = model;
  ch.rfLowA = lowA;
  ch.rfHighA = highA;
  ch.rfLowB = lowB;
  ch.rfHighB = highB;
}

// It has to be null, not merely empty: ScriptedLink would send an empty reply as a lone CR.
const QString kNoReply;  // null: the receiver stays silent
}  // namespace

// Makes the enum usable as a column type in the data tables and in QFETCH.
Q_DECLARE_METATYPE(OrvikModel)
Q_DECLARE_METATYPE(OrvikAntenna)

class TstOrvikChannel : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void hexFields_data();
  void hexFields();
  void hexStringFromFrequency_data();
  void hexStringFromFrequency();

  void readModel_data();
  void readModel();
  void readFirmwareVersion_data();
  void readFirmwareVersion();
  void readFrequency_data();
  void readFrequency();
  void readGroupAndChannel_data();
  void readGroupAndChannel();
  void writeGroupAndChannel_data();
  void writeGroupAndChannel();
  void writeFrequencyReturnADC_data();
  void writeFrequencyReturnADC();
  void readMaxGroupOnly_data();
  void readMaxGroupOnly();
  void maxChannelRetunesAndRestores_data();
  void maxChannelRetunesAndRestores();
  void frequencyRange();
  void bandIsChecked_data();
  void bandIsChecked();
  void maxChannelNeedsTheRetune();

  void parseAdcValue_data();
  void parseAdcValue();
  void readAdcValueReadsAnUnknownModelFirst();
  void readSquelch_data();
  void readSquelch();
  void writeSquelch_data();
  void writeSquelch();
  void readEQ_data();
  void readEQ();
  void writeEQ_data();
  void writeEQ();
  void readName_data();
  void readName();
  void writeName_data();
  void writeName();
  void simpleWrites_data();
  void simpleWrites();

  void withoutLinkNothingIsSent();
  void channelGoneWhileItsCommandWaits();

  void helperTexts_data();
  void helperTexts();
  void rxChannelInfo();
};

// ---- hex and frequency encoding -------------------------------------------------------------------------------

void TstOrvikChannel::hexFields_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("end");
  QTest::addColumn<int>("expected");  // -1: refused (and 0 from _intFromHexString)
  // The start is included and the end is not: characters 3 to 6 of "$014C2C" are 4C2C.
  QTest::newRow("four digits") << "$014C2C" << 3 << 7 << 0x4C2C;
  QTest::newRow("lower case") << "$014c2c" << 3 << 7 << 0x4C2C;
  // Three digits are there, but a partial field must not be read as 0x4C2.
  QTest::newRow("text shorter than end") << "$014C2" << 3 << 7 << -1;
  QTest::newRow("not hex") << "$01ZZ" << 3 << 5 << -1;
  // Qt's own base-16 conversion accepts a 0x prefix, a sign and leading spaces. This row and the
  // next two require real hex digits in every place.
  QTest::newRow("0x prefix is not a number") << "0x1F" << 0 << 4 << -1;
  QTest::newRow("sign") << "+1" << 0 << 2 << -1;
  QTest::newRow("space") << " 1" << 0 << 2 << -1;
  // A range that starts before the text or holds no characters is refused, not clamped.
  QTest::newRow("negative start") << "12" << -1 << 1 << -1;
  QTest::newRow("empty range") << "12" << 1 << 1 << -1;
}

void TstOrvikChannel::hexFields() {
  QFETCH(QString, text);
  QFETCH(int, start);
  QFETCH(int, end);
  QFETCH(int, expected);
  const std::optional<int> field = OrvikChannel::_hexField(text, start, end);
  QCOMPARE(field.value_or(-1), expected);
  // _intFromHexString folds a refusal into 0, so its caller cannot tell it from a real zero;
  // _hexField keeps the two apart.
  QCOMPARE(OrvikChannel::_intFromHexString(text, start, end), std::max(expected, 0));
}

void TstOrvikChannel::hexStringFromFrequency_data() {
  QTest::addColumn<double>("mhz");
  QTest::addColumn<QString>("hex");
  // The value counts 25 kHz steps from zero: 470000 / 25 = 18800 = 0x4970.
  QTest::newRow("470.000") << 470.0 << "4970";
  QTest::newRow("952.000") << 952.0 << "94C0";
  QTest::newRow("one step up") << 470.025 << "4971";
  // 606124.9 kHz rounds to 606125, and 606125 / 25 = 24245 = 0x5EB5. Cutting to whole kHz instead
  // would give 24244, one step too low.
  QTest::newRow("kHz rounded first") << 606.1249 << "5EB5";  // 606125 kHz
  // 606140 / 25 = 24245.6, and the fraction is cut off rather than rounded up.
  QTest::newRow("partial step dropped") << 606.140 << "5EB5";
}

void TstOrvikChannel::hexStringFromFrequency() {
  QFETCH(double, mhz);
  QFETCH(QString, hex);
  QCOMPARE(OrvikChannel::_hexStringFromFrequency(mhz), hex);
}

// ---- identity -------------------------------------------------------------------------------------------------

void TstOrvikChannel::readModel_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<OrvikModel>("model");
  // The reply carries both low points before both high points, which is not the argument order of
  // calibrate().
  QTest::addColumn<QList<int>>("calibration");  // lowA, lowB, highA, highB
  // The eight digits 2A3BC0D0 from position 6 on: A runs from 42 to 192 and B from 59 to 208.
  const QList<int> example{0x2A, 0x3B, 0xC0, 0xD0};
  const QList<int> none{0, 0, 0, 0};
  QTest::newRow("synq7") << "$017002A3BC0D0" << true << OrvikModel::synq7 << example;
  QTest::newRow("synq8") << "$018002A3BC0D0" << true << OrvikModel::synq8 << example;
  // The letter A alone does not settle the model; the 6 after it does. The row with A7 below
  // therefore stays unknown.
  QTest::newRow("synq6") << "$01A602A3BC0D0" << true << OrvikModel::synq6 << example;
  QTest::newRow("synq5") << "$015002A3BC0D0" << true << OrvikModel::synq5 << example;
  QTest::newRow("lower-case hex") << "$018002a3bc0d0" << true << OrvikModel::synq8 << example;
  QTest::newRow("A without 6 leaves the model") << "$01A702A3BC0D0" << true << OrvikModel::unknown << example;
  // An unrecognised code is still a successful read: the calibration is stored and only the model
  // stays unknown.
  QTest::newRow("unknown code") << "$01X002A3BC0D0" << true << OrvikModel::unknown << example;
  // A reply that fails its checks changes nothing, the model included.
  QTest::newRow("a calibration point at 00") << "$017002A00C0D0" << false << OrvikModel::unknown << none;
  QTest::newRow("calibration cut short") << "$017002A3B" << false << OrvikModel::unknown << none;
  QTest::newRow("calibration not hex") << "$01700ZZ3BC0D0" << false << OrvikModel::unknown << none;
  // Too short even for the first calibration point, although the model digit is there. The model
  // must not be set from it.
  QTest::newRow("five characters") << "$0170" << false << OrvikModel::unknown << none;
  QTest::newRow("no reply") << kNoReply << false << OrvikModel::unknown << none;
}

void TstOrvikChannel::readModel() {
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(OrvikModel, model);
  QFETCH(QList<int>, calibration);
  ScriptedLink link;
  link.answer(QStringLiteral("%01A"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  QCOMPARE(run(ch.readModel()), ok);
  // One frame also when the reply is bad or missing: readModel() does not ask again by itself.
  QCOMPARE(link.written, QStringList{QStringLiteral("%01A")});
  QCOMPARE(ch.model, model);
  QCOMPARE((QList<int>{ch.rfLowA, ch.rfLowB, ch.rfHighA, ch.rfHighB}), calibration);
}

void TstOrvikChannel::readFirmwareVersion_data() {
  QTest::addColumn<OrvikModel>("model");
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("version");
  QTest::addColumn<QList<bool>>("flags");  // mute, user-defined, encryption, locked; before: all false but locked
  // In 105C the digits 105 become 1.05 and the character C, 0100 0011, carries the flags. On a
  // synq8 it turns on the first three and clears the lock that the test had preset.
  QTest::newRow("synq8, flag C") << OrvikModel::synq8 << "$01105C" << true << "1.05"
                                 << QList<bool>{true, true, true, false};
  // The same reply on a synq7 sets only mute and user-defined; encryption and lock keep their
  // earlier values.
  QTest::newRow("synq7 keeps encryption and lock")
      << OrvikModel::synq7 << "$01105C" << true << "1.05" << QList<bool>{true, true, false, true};
  QTest::newRow("synq6, flag ( = 0010 1000")
      << OrvikModel::synq6 << "$01213(" << true << "2.13" << QList<bool>{false, false, false, true};
  // The version digits are complete, yet nothing is stored: version and flags are taken together
  // or not at all.
  QTest::newRow("flag missing") << OrvikModel::synq8 << "$01105" << false << ""
                                << QList<bool>{false, false, false, true};
  // The literal is split because 0, 5 and C are hex digits too and would otherwise be read as part
  // of the \x escape.
  QTest::newRow("control character in the version")
      << OrvikModel::synq8 << QStringLiteral("$01\x01") + QStringLiteral("05C") << false << ""
      << QList<bool>{false, false, false, true};
  QTest::newRow("no reply") << OrvikModel::synq8 << kNoReply << false << "" << QList<bool>{false, false, false, true};
}

void TstOrvikChannel::readFirmwareVersion() {
  QFETCH(OrvikModel, model);
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(QString, version);
  QFETCH(QList<bool>, flags);
  ScriptedLink link;
  link.answer(QStringLiteral("%01B"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = model;
  // Preset to true, against the default of the other flags, so that a cleared lock can be told
  // from an untouched one.
  ch.isLocked = true;
  QCOMPARE(run(ch.readFirmwareVersion()), ok);
  QCOMPARE(ch.firmwareVersion, version);
  QCOMPARE((QList<bool>{ch.isMute, ch.isUserDefinedFrequency, ch.isEncryption, ch.isLocked}), flags);
}

// ---- tuning ---------------------------------------------------------------------------------------------------

void TstOrvikChannel::readFrequency_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<double>("frequency");  // before: 500
  // 0x4C2C is 19500 steps of 25 kHz, which makes 487.5 MHz.
  QTest::newRow("4C2C = 487.500") << "$014C2C" << true << 487.5;
  QTest::newRow("lower case") << "$014c2c" << true << 487.5;
  // 0x0FA0 is 4000 steps, or 100 MHz. It is valid hex but no plausible tuning, so the old
  // frequency stays.
  QTest::newRow("below 400 MHz is strange") << "$010FA0" << false << 500.0;
  // 0x3E80 is 16000 steps, exactly the lower limit, which is included.
  QTest::newRow("400.000 is the lowest") << "$013E80" << true << 400.0;
  // 0x9C41 is 40001 steps, or 1000.025 MHz, one step past the upper limit.
  QTest::newRow("above 1000 MHz is strange") << "$019C41" << false << 500.0;
  QTest::newRow("three digits") << "$014C2" << false << 500.0;
  QTest::newRow("not hex") << "$01ZZZZ" << false << 500.0;
  QTest::newRow("no reply") << kNoReply << false << 500.0;
}

void TstOrvikChannel::readFrequency() {
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(double, frequency);
  ScriptedLink link;
  link.answer(QStringLiteral("%01E"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  // 500 lies inside the accepted range but is no row's reply, so finding it afterwards means that
  // nothing was written.
  ch.frequency = 500;
  QCOMPARE(run(ch.readFrequency()), ok);
  QCOMPARE(ch.frequency, frequency);
}

void TstOrvikChannel::readGroupAndChannel_data() {
  QTest::addColumn<OrvikModel>("model");
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("group");  // before: 7 / 7
  QTest::addColumn<int>("channel");
  QTest::newRow("two hex digits each") << OrvikModel::synq8 << "$010203" << true << 2 << 3;
  // 0x1E and 0x3C, the upper limits for reading. The next two rows go one beyond each and must
  // leave both fields alone, including the one that was in range.
  QTest::newRow("highest accepted") << OrvikModel::synq8 << "$011E3C" << true << 30 << 60;
  QTest::newRow("group 31") << OrvikModel::synq8 << "$011F01" << false << 7 << 7;
  QTest::newRow("channel 61") << OrvikModel::synq8 << "$01013D" << false << 7 << 7;
  QTest::newRow("not hex") << OrvikModel::synq8 << "$0102G3" << false << 7 << 7;
  // The one-character form belongs to the synq5; a synq8 has to send four digits.
  QTest::newRow("short form from a synq8") << OrvikModel::synq8 << "$0123" << false << 7 << 7;
  // The synq5 sends one character for each value. The group is a hex digit, while the channel is
  // the character code less 0x30: ':' is 0x3A, so 10.
  QTest::newRow("synq5 3 and :") << OrvikModel::synq5 << "$013:" << true << 3 << 10;
  // '@' is 0x40, so channel 16, which a single hex digit could not express.
  QTest::newRow("synq5 B and @") << OrvikModel::synq5 << "$01B@" << true << 11 << 16;
  QTest::newRow("synq5 group 0 is 1") << OrvikModel::synq5 << "$010?" << true << 1 << 15;
  // A well-formed group that is out of range is skipped on its own: the call still succeeds and
  // channel 5 is stored.
  QTest::newRow("synq5 group 12 leaves group") << OrvikModel::synq5 << "$01C5" << true << 7 << 5;
  // The mirror case: channel 0 is skipped and group 3 is stored.
  QTest::newRow("synq5 channel 0 leaves channel") << OrvikModel::synq5 << "$0130" << true << 3 << 7;
  QTest::newRow("synq5 group not hex") << OrvikModel::synq5 << "$01G1" << false << 7 << 7;
  QTest::newRow("synq5 channel missing") << OrvikModel::synq5 << "$013" << false << 7 << 7;
  QTest::newRow("no reply") << OrvikModel::synq8 << kNoReply << false << 7 << 7;
}

void TstOrvikChannel::readGroupAndChannel() {
  QFETCH(OrvikModel, model);
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(int, group);
  QFETCH(int, channel);
  ScriptedLink link;
  link.answer(QStringLiteral("%01D"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = model;
  // None of the replies that are accepted carries a 7, so a 7 afterwards is the old value.
  ch.group = ch.channel = 7;
  QCOMPARE(run(ch.readGroupAndChannel()), ok);
  QCOMPARE(ch.group, group);
  QCOMPARE(ch.channel, channel);
}

void TstOrvikChannel::writeGroupAndChannel_data() {
  QTest::addColumn<OrvikModel>("model");
  QTest::addColumn<int>("group");
  QTest::addColumn<int>("channel");
  QTest::addColumn<QString>("frame");  // null: nothing sent
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QList<double>>("after");  // group, channel, frequency; before: 7, 7, 500
  // The synq5 takes one hex digit for each value, so channel 12 goes as C. The reply brings the
  // new frequency, 4C2C for 487.5 MHz.
  QTest::newRow("synq5 group 3 channel 12") << OrvikModel::synq5 << 3 << 12 << "#01D3C"
                                            << "$014C2C" << true << QList<double>{3, 12, 487.5};
  // 16 does not fit one hex digit, so 0 stands for it in the frame. The channel object still
  // stores 16.
  QTest::newRow("synq5 channel 16 goes as 0") << OrvikModel::synq5 << 3 << 16 << "#01D30"
                                              << "$014C2C" << true << QList<double>{3, 16, 487.5};
  QTest::newRow("synq8 two hex digits each") << OrvikModel::synq8 << 2 << 10 << "#01D020A"
                                             << "$014C2C" << true << QList<double>{2, 10, 487.5};
  // 16 is the highest group that can be written, although a read accepts groups up to 30.
  QTest::newRow("group 16") << OrvikModel::synq8 << 16 << 1 << "#01D1001"
                            << "$014C2C" << true << QList<double>{16, 1, 487.5};
  // Refused before anything is sent; the null frame stands for an empty list of written frames.
  QTest::newRow("group 17") << OrvikModel::synq8 << 17 << 1 << QString() << "$014C2C" << false
                            << QList<double>{7, 7, 500};
  QTest::newRow("group 0") << OrvikModel::synq8 << 0 << 1 << QString() << "$014C2C" << false
                           << QList<double>{7, 7, 500};
  // 256 is 0x100, three digits in a field of two, which would shift or corrupt the frame.
  QTest::newRow("channel wider than its field")
      << OrvikModel::synq8 << 2 << 256 << QString() << "$014C2C" << false << QList<double>{7, 7, 500};
  // Group, channel and frequency change together, and only after a usable reply. Until then the
  // object keeps describing the last known tuning.
  QTest::newRow("no reply: false, nothing changes")
      << OrvikModel::synq8 << 2 << 3 << "#01D0203" << kNoReply << false << QList<double>{7, 7, 500};
  QTest::newRow("reply without a frequency: false")
      << OrvikModel::synq8 << 2 << 3 << "#01D0203" << "$01D" << false << QList<double>{7, 7, 500};
  // A reply with an implausible frequency counts as a failed write, by the same limit as in
  // readFrequency().
  QTest::newRow("frequency below 400 MHz: false")
      << OrvikModel::synq8 << 2 << 3 << "#01D0203" << "$010FA0" << false << QList<double>{7, 7, 500};
}

void TstOrvikChannel::writeGroupAndChannel() {
  QFETCH(OrvikModel, model);
  QFETCH(int, group);
  QFETCH(int, channel);
  QFETCH(QString, frame);
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(QList<double>, after);
  ScriptedLink link;
  if (!frame.isNull()) link.answer(frame, reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = model;
  ch.group = ch.channel = 7;
  ch.frequency = 500;
  QCOMPARE(run(ch.writeGroupAndChannel(group, channel)), ok);
  QCOMPARE(link.written, frame.isNull() ? QStringList() : QStringList{frame});
  QCOMPARE((QList<double>{double(ch.group), double(ch.channel), ch.frequency}), after);
}

void TstOrvikChannel::writeFrequencyReturnADC_data() {
  QTest::addColumn<double>("mhz");
  QTest::addColumn<QString>("frame");
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  // The fields are audio 05, RF 78, phase 01 and battery 03. RF 120 lies halfway between 40 and
  // 200, and halfway between 6 and 40 dBuV is 23.
  const QString level = QStringLiteral("$0105780103");  // raw RF 120 on 40..200: 23 dBuV
  // The band limits are tested on the value as given, before it is rounded to a step, and nothing
  // is sent for a value outside them.
  QTest::newRow("469.99 is below the band") << 469.99 << QString() << level << false;
  QTest::newRow("952.001 is above") << 952.001 << QString() << level << false;
  // Comparisons with NaN are false, so a test for "too low or too high" alone would let it
  // through.
  QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QString() << level << false;
  QTest::newRow("470.0") << 470.0 << "#01E4970" << level << true;
  QTest::newRow("952.0") << 952.0 << "#01E94C0" << level << true;
  // 600000 / 25 = 24000 = 0x5DC0. The frame goes out, but a reply without all its fields makes the
  // call fail.
  QTest::newRow("level reply cut short") << 600.0 << "#01E5DC0"
                                         << "$015078" << false;
  QTest::newRow("no reply") << 600.0 << "#01E5DC0" << kNoReply << false;
}

void TstOrvikChannel::writeFrequencyReturnADC() {
  QFETCH(double, mhz);
  QFETCH(QString, frame);
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  ScriptedLink link;
  if (!frame.isNull()) link.answer(frame, reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  // The level is worked out from the calibration and the model, so both must be set before the
  // call.
  calibrate(ch, OrvikModel::synq8);
  QCOMPARE(run(ch.writeFrequencyReturnADC(150, mhz)), ok);
  QCOMPARE(link.written, frame.isNull() ? QStringList() : QStringList{frame});
  if (ok) {
    QCOMPARE(ch.frequency, mhz);  // as asked, not as rounded to the step
    QCOMPARE(ch.dBuVA, 23.0);
    QCOMPARE(ch.rfLevelA, 3);
  } else {
    // A failed call leaves the level at its initial 0 rather than storing part of the reply.
    QCOMPARE(ch.dBuVA, 0.0);
  }
}

void TstOrvikChannel::readMaxGroupOnly_data() {
  QTest::addColumn<OrvikModel>("model");
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("maxGroup");
  QTest::addColumn<QList<int>>("maxChannels");
  // A count of 3, then one digit for each group: 0 stands for 16, A for 10 and 5 for itself.
  QTest::newRow("synq5: one digit per group, 0 is 16")
      << OrvikModel::synq5 << "$0130A5" << true << 3 << QList<int>{16, 10, 5};
  // Three groups are announced but only two digits follow, so not even the count is kept.
  QTest::newRow("synq5 digits missing") << OrvikModel::synq5 << "$0130A" << false << 0 << QList<int>{};
  QTest::newRow("synq5 digit not hex") << OrvikModel::synq5 << "$0130G5" << false << 0 << QList<int>{};
  // 06 is the number of groups. The 10 after it is the channel bound of the tuned group only,
  // which this method leaves aside. The six zeros mean "not known yet", and getMaxChannel() fills
  // them in later.
  QTest::newRow("synq8: groups only") << OrvikModel::synq8 << "$010610" << true << 6 << QList<int>(6, 0);
  // 0x1F is 31, one above the accepted limit of 30, so no list of that size is made.
  QTest::newRow("31 groups is too many") << OrvikModel::synq8 << "$011F10" << false << 0 << QList<int>{};
  QTest::newRow("synq8 count cut short") << OrvikModel::synq8 << "$0106" << false << 0 << QList<int>{};
  QTest::newRow("synq8 not hex") << OrvikModel::synq8 << "$01Z610" << false << 0 << QList<int>{};
  QTest::newRow("no reply") << OrvikModel::synq8 << kNoReply << false << 0 << QList<int>{};
}

void TstOrvikChannel::readMaxGroupOnly() {
  QFETCH(OrvikModel, model);
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(int, maxGroup);
  QFETCH(QList<int>, maxChannels);
  ScriptedLink link;
  link.answer(QStringLiteral("%01H"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = model;
  QCOMPARE(run(ch.readMaxGroupOnly()), ok);
  QCOMPARE(ch.maxGroup, maxGroup);
  QCOMPARE(ch.maxChannels, maxChannels);
  QCOMPARE(link.written, QStringList{QStringLiteral("%01H")});
}

void TstOrvikChannel::maxChannelRetunesAndRestores_data() {
  QTest::addColumn<bool>("userDefined");
  QTest::addColumn<QStringList>("frames");
  // The receiver tells only the bound of the group it is tuned to. So the channel goes to group 1,
  // channel 1, asks, and then returns to group 2, channel 5.
  QTest::newRow("from a preset") << false << QStringList{"#01D0101", "%01H", "#01D0205"};
  // A free frequency belongs to no preset, so the way back is the frequency itself: 487.5 MHz is
  // 4C2C.
  QTest::newRow("from a free frequency") << true << QStringList{"#01D0101", "%01H", "#01E4C2C"};
}

void TstOrvikChannel::maxChannelRetunesAndRestores() {
  QFETCH(bool, userDefined);
  QFETCH(QStringList, frames);
  ScriptedLink link;
  // The reply has to hold a plausible frequency, here 470 MHz, or the re-tune would count as
  // failed and the bound would not be asked for.
  link.answer(QStringLiteral("#01D0101"), QStringLiteral("$014970"));
  link.answer(QStringLiteral("%01H"), QStringLiteral("$010310"));
  link.answer(QStringLiteral("#01D0205"), QStringLiteral("$014A00"));
  // Tuning by frequency is answered with a level reading, not with a frequency, hence the
  // different shape of this reply.
  link.answer(QStringLiteral("#01E4C2C"), QStringLiteral("$0105780103"));
  OrvikChannel ch(QStringLiteral("01"), &link);
  calibrate(ch, OrvikModel::synq8);
  ch.group = 2;
  ch.channel = 5;
  ch.isUserDefinedFrequency = userDefined;
  ch.frequency = 487.5;
  ch.startFrequency = 470;
  ch.endFrequency = 558;
  ch.maxChannels = QList<int>(3, 0);

  // Groups count from 1 and the list has three entries, so 0 and 4 are out of range: they give 0
  // and no frame.
  QCOMPARE(run(ch.getMaxChannel(0, true)), 0);
  QCOMPARE(run(ch.getMaxChannel(4, true)), 0);
  QVERIFY(link.written.isEmpty());

  // The reply 0310 means three groups and a bound of 0x10, which is 16. It is stored at index 0,
  // the place of group 1.
  QCOMPARE(run(ch.getMaxChannel(1, true)), 16);
  QCOMPARE(link.written, frames);
  QCOMPARE(ch.maxChannels, (QList<int>{16, 0, 0}));
  // The stored tuning has to be group 2, channel 5 again, or the object would disagree with the
  // receiver.
  if (!userDefined) QCOMPARE((QList<int>{ch.group, ch.channel}), (QList<int>{2, 5}));

  // Known now: no second re-tune.
  link.written.clear();
  // A non-zero entry in the list is the answer. This spares the receiver a second interruption of
  // its tuning.
  QCOMPARE(run(ch.getMaxChannel(1, true)), 16);
  QVERIFY(link.written.isEmpty());
}

void TstOrvikChannel::frequencyRange() {
  {
    ScriptedLink silent;
    OrvikChannel ch(QStringLiteral("01"), &silent);
    run(ch.guaranteedGetFrequencyRange());
    // A silent receiver is asked for both values in five passes, then the call gives up and the
    // range stays at 0, which means unknown.
    QCOMPARE(silent.count(QStringLiteral("%01I")), 5);
    QCOMPARE(silent.count(QStringLiteral("%01J")), 5);
    QCOMPARE(ch.startFrequency, 0.0);
    QCOMPARE(ch.endFrequency, 0.0);
  }
  ScriptedLink link;
  // The first request gets no answer; the second and later ones get 0x4970, which is 470 MHz.
  link.answerInTurn(QStringLiteral("%01I"), {kNoReply, QStringLiteral("$014970")});
  link.answer(QStringLiteral("%01J"), QStringLiteral("$010DC0"));  // 3520 steps = 88 MHz
  OrvikChannel ch(QStringLiteral("01"), &link);
  run(ch.guaranteedGetFrequencyRange());
  QCOMPARE(ch.startFrequency, 470.0);
  QCOMPARE(ch.endFrequency, 558.0);
  // The size is kept in 25 kHz steps as well: 3520 * 25 = 88000 kHz, and 470 + 88 gives the end at
  // 558 MHz.
  QCOMPARE(ch.maxUserChannel, 3520);
  // Pass 1: start lost, so the size read makes no band; pass 2: start read, then the end.
  QCOMPARE(link.written, (QStringList{"%01I", "%01J", "%01I", "%01J"}));
}

void TstOrvikChannel::bandIsChecked_data() {
  QTest::addColumn<QString>("startReply");
  QTest::addColumn<QString>("sizeReply");
  QTest::addColumn<double>("start");  // 0: not known
  QTest::addColumn<double>("end");
  const QString ones = QStringLiteral("$01") + QString(10000, u'1');
  QTest::newRow("470-558") << "$014970" << "$010DC0" << 470.0 << 558.0;
  // 0x52D0 is 21200 steps, or 530 MHz, so the band ends exactly on the upper limit, which is
  // allowed for an end.
  QTest::newRow("up to 1000 exactly") << "$014970" << "$0152D0" << 470.0 << 1000.0;
  // One step more ends at 1000.025 MHz. The end is refused and stays 0, while the start, being
  // good by itself, is kept.
  QTest::newRow("end beyond 1000") << "$014970" << "$0152D1" << 470.0 << 0.0;
  // A band of no width is treated like a missing size.
  QTest::newRow("size 0") << "$014970" << "$010000" << 470.0 << 0.0;
  // 0x0100 is 256 steps of 25 kHz, which gives 6.4 MHz for the start and the same for the size.
  QTest::newRow("6.4-12.8 MHz is no band") << "$010100" << "$010100" << 0.0 << 0.0;
  // 0x3E7F is 15999 steps, or 399.975 MHz, one step under the lowest start. Without a start, a
  // correct size is of no use either.
  QTest::newRow("start below 400") << "$013E7F" << "$010DC0" << 0.0 << 0.0;
  // 0x9C40 is 1000 MHz. It is fine as an end but not as a start, since no band could follow it.
  QTest::newRow("start at 1000") << "$019C40" << "$010001" << 0.0 << 0.0;
  QTest::newRow("start lost: the size alone is no band") << kNoReply << "$010DC0" << 0.0 << 0.0;
  // Read as a start, 1111 is 4369 steps, or about 109 MHz, so an overlong reply of valid digits
  // must not produce a band.
  QTest::newRow("ten thousand 1s") << ones << ones << 0.0 << 0.0;
}

void TstOrvikChannel::bandIsChecked() {
  QFETCH(QString, startReply);
  QFETCH(QString, sizeReply);
  QFETCH(double, start);
  QFETCH(double, end);
  ScriptedLink link;
  link.answer(QStringLiteral("%01I"), startReply);
  link.answer(QStringLiteral("%01J"), sizeReply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  run(ch.guaranteedGetFrequencyRange());
  QCOMPARE(ch.startFrequency, start);
  QCOMPARE(ch.endFrequency, end);
}

void TstOrvikChannel::maxChannelNeedsTheRetune() {
  // The re-tune to the group is lost: the receiver still reports its own group's bound, which must not be
  // taken for the other group's.
  ScriptedLink link;
  // No answer is scripted for #01D0101, so the re-tune fails. This reply is there as bait: had the
  // bound been asked for, a wrong 16 would be stored for group 1.
  link.answer(QStringLiteral("%01H"), QStringLiteral("$010310"));
  link.answer(QStringLiteral("#01D0205"), QStringLiteral("$014A00"));
  OrvikChannel ch(QStringLiteral("01"), &link);
  calibrate(ch, OrvikModel::synq8);
  ch.group = 2;
  ch.channel = 5;
  ch.maxChannels = QList<int>(3, 0);
  QVERIFY(!run(ch.readMaxChannelWithGroup(1, true)));
  QCOMPARE(ch.maxChannels, (QList<int>{0, 0, 0}));
  // Without a confirmed re-tune the question is not even sent.
  QCOMPARE(link.count(QStringLiteral("%01H")), 0);
  QCOMPARE((QList<int>{ch.group, ch.channel}), (QList<int>{2, 5}));
}

// ---- levels ---------------------------------------------------------------------------------------------------

void TstOrvikChannel::parseAdcValue_data() {
  QTest::addColumn<OrvikModel>("model");
  // Low and high of one antenna stand together here, in the order that calibrate() takes.
  QTest::addColumn<QList<int>>("calibration");  // lowA, highA, lowB, highB
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QList<double>>("dBuV");  // A, B
  QTest::addColumn<QList<int>>("levels");   // bars A, bars B, afLevel, batteryLevel
  const QList<int> typical{40, 200, 50, 210};
  // audio 100, RF A 40, RF B 50, battery 18
  QTest::newRow("synq7 on a common base")
      << OrvikModel::synq7 << typical << "$0164283212" << true << QList<double>{6, 6} << QList<int>{1, 1, 2, 5};
  // audio 98, RF A 200 (+10 = 210: the top), B 50, battery 37
  QTest::newRow("synq7 top, silent, empty")
      << OrvikModel::synq7 << typical << "$0162C83225" << true << QList<double>{40, 6} << QList<int>{6, 1, 0, 0};
  // The base is the higher low point, here A's 50. B's 60 is raised by 10 to 70, and 6 + 34 * (70
  // - 50) / 160 = 10.25.
  QTest::newRow("synq5 like synq7, B base lower") << OrvikModel::synq5 << QList<int>{50, 210, 40, 200} << "$0190323C17"
                                                  << true << QList<double>{6, 10.25} << QList<int>{1, 1, 5, 4};
  // audio 5, RF 120, phase 1, battery 3
  QTest::newRow("synq8 one RF value") << OrvikModel::synq8 << typical << "$0105780103" << true << QList<double>{23, 23}
                                      << QList<int>{3, 3, 5, 3};
  QTest::newRow("synq6 like synq8") << OrvikModel::synq6 << typical << "$0105780103" << true << QList<double>{23, 23}
                                    << QList<int>{3, 3, 5, 3};
  // RF 16 lies under the low point and the line is simply extended: 6 + 34 * (16 - 40) / 160 =
  // 0.9. No bar is shown for it.
  QTest::newRow("below the low point") << OrvikModel::synq8 << typical << "$0105100103" << true
                                       << QList<double>{0.9, 0.9} << QList<int>{0, 0, 5, 3};
  // Equal low and high points would mean a division by zero. The level becomes -999 and the bars
  // 0, while audio and battery are still read.
  QTest::newRow("span 0 is no level") << OrvikModel::synq8 << QList<int>{40, 40, 40, 40} << "$0105780103" << true
                                      << QList<double>{-999, -999} << QList<int>{0, 0, 5, 3};
  // Without a model the reply is taken to have no phase field, so the battery stands at position 7
  // instead of 9. RF is left at 0 for lack of a known scale.
  QTest::newRow("unknown: battery at 7, no RF")
      << OrvikModel::unknown << typical << "$01057803" << true << QList<double>{0, 0} << QList<int>{0, 0, 5, 3};
  // The direct families report steps: audio 0..6, battery 0..5; anything beyond is not a reading.
  QTest::newRow("synq8 audio 7") << OrvikModel::synq8 << typical << "$0107780103" << false << QList<double>{0, 0}
                                 << QList<int>{0, 0, 0, 0};
  QTest::newRow("synq6 battery 6") << OrvikModel::synq6 << typical << "$0105780106" << false << QList<double>{0, 0}
                                   << QList<int>{0, 0, 0, 0};
  // The digits are valid hex, but audio reads as 0x11, which is 17 and beyond 6. The range check
  // stops what the digit check lets through.
  QTest::newRow("synq8 ten thousand 1s") << OrvikModel::synq8 << typical << QStringLiteral("$01") + QString(10000, u'1')
                                         << false << QList<double>{0, 0} << QList<int>{0, 0, 0, 0};

  // The reply ends after the phase. Fields that did arrive are not stored, so one reading never
  // mixes with another.
  QTest::newRow("battery missing") << OrvikModel::synq8 << typical << "$01507801" << false << QList<double>{0, 0}
                                   << QList<int>{0, 0, 0, 0};
  // The audio field before the bad byte is good, yet it is not kept either.
  QTest::newRow("garbled byte") << OrvikModel::synq7 << typical << "$0164Z83212" << false << QList<double>{0, 0}
                                << QList<int>{0, 0, 0, 0};
  QTest::newRow("address only") << OrvikModel::synq7 << typical << "$01" << false << QList<double>{0, 0}
                                << QList<int>{0, 0, 0, 0};
}

void TstOrvikChannel::parseAdcValue() {
  QFETCH(OrvikModel, model);
  QFETCH(QList<int>, calibration);
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(QList<double>, dBuV);
  QFETCH(QList<int>, levels);
  ScriptedLink link;
  link.answer(QStringLiteral("%01N"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  calibrate(ch, model, calibration[0], calibration[1], calibration[2], calibration[3]);
  if (model == OrvikModel::unknown) {
    QCOMPARE(ch._parseAdcValue(reply), ok);  // readAdcValue would ask for the model first
  } else {
    QCOMPARE(run(ch.readAdcValue()), ok);
    QCOMPARE(link.written, QStringList{QStringLiteral("%01N")});
  }
  QCOMPARE(ch.dBuVA, dBuV[0]);
  QCOMPARE(ch.dBuVB, dBuV[1]);
  QCOMPARE((QList<int>{ch.rfLevelA, ch.rfLevelB, ch.afLevel, ch.batteryLevel}), levels);
}

void TstOrvikChannel::readAdcValueReadsAnUnknownModelFirst() {
  ScriptedLink link;
  // 28, 32, C8 and D2 are 40, 50, 200 and 210: the same calibration that calibrate() sets by
  // default.
  link.answer(QStringLiteral("%01A"), QStringLiteral("$018002832C8D2"));  // synq8, A 40..200
  link.answer(QStringLiteral("%01N"), QStringLiteral("$0105780103"));
  OrvikChannel ch(QStringLiteral("01"), &link);
  QVERIFY(run(ch.readAdcValue()));
  QCOMPARE(link.written, (QStringList{"%01A", "%01N"}));
  QCOMPARE(ch.model, OrvikModel::synq8);
  QCOMPARE(ch.dBuVA, 23.0);
  QCOMPARE(ch.phase, 1);
  // The synq8 sends a single RF value, and it is stored for both antennas.
  QCOMPARE(ch.rfAdcB, 120);
}

void TstOrvikChannel::readSquelch_data() {
  QTest::addColumn<OrvikModel>("model");
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QList<int>>("squelch");  // level, max, ad; before 9, 9, 9
  // The reply holds the scale, the level and the AD value. A synq7 counts down from the top, so 5
  // - 1 = 4; 2A is 42.
  QTest::newRow("synq7 counts the other way") << OrvikModel::synq7 << "$0105012A" << true << QList<int>{4, 5, 42};
  QTest::newRow("synq5 too") << OrvikModel::synq5 << "$0105002A" << true << QList<int>{5, 5, 42};
  QTest::newRow("synq8 direct") << OrvikModel::synq8 << "$0105012A" << true << QList<int>{1, 5, 42};
  QTest::newRow("AD missing") << OrvikModel::synq8 << "$010501" << false << QList<int>{9, 9, 9};
  QTest::newRow("scale beyond 5") << OrvikModel::synq8 << "$0106012A" << false << QList<int>{9, 9, 9};
  // A scale of 0 would leave no level to choose from, so the accepted scales run from 1 to 5.
  QTest::newRow("scale 0") << OrvikModel::synq8 << "$0100002A" << false << QList<int>{9, 9, 9};
  // On a synq7 this would turn into 5 - 6 = -1, which is why the level is checked against the
  // scale.
  QTest::newRow("level above the scale") << OrvikModel::synq7 << "$0105062A" << false << QList<int>{9, 9, 9};
  QTest::newRow("not hex") << OrvikModel::synq8 << "$0105XX2A" << false << QList<int>{9, 9, 9};
  QTest::newRow("no reply") << OrvikModel::synq8 << kNoReply << false << QList<int>{9, 9, 9};
}

void TstOrvikChannel::readSquelch() {
  QFETCH(OrvikModel, model);
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(QList<int>, squelch);
  ScriptedLink link;
  link.answer(QStringLiteral("%01F"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = model;
  ch.sqLevel = ch.sqMax = ch.sqAd = 9;
  QCOMPARE(run(ch.readSquelch()), ok);
  QCOMPARE((QList<int>{ch.sqLevel, ch.sqMax, ch.sqAd}), squelch);
}

void TstOrvikChannel::writeSquelch_data() {
  QTest::addColumn<OrvikModel>("model");
  QTest::addColumn<int>("sqMax");
  QTest::addColumn<int>("level");
  QTest::addColumn<QString>("frame");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("sqLevel");  // before: 2
  QTest::addColumn<bool>("replied");
  // The reverse of readSquelch(): 5 - 4 = 1 is sent, while the object keeps the level as the user
  // sees it, 4.
  QTest::newRow("synq7 level 4 goes as 01") << OrvikModel::synq7 << 5 << 4 << "#01F01" << true << 4 << true;
  QTest::newRow("synq8 level 4 goes as 04") << OrvikModel::synq8 << 5 << 4 << "#01F04" << true << 4 << true;
  // A scale of 0 means that readSquelch() has not filled it in yet. The write then assumes 5, so
  // level 5 still passes.
  QTest::newRow("max unknown is 5") << OrvikModel::synq8 << 0 << 5 << "#01F05" << true << 5 << true;
  // The stored level follows the acknowledgement, not the request.
  QTest::newRow("no reply: false, level kept") << OrvikModel::synq8 << 5 << 4 << "#01F04" << false << 2 << false;
  QTest::newRow("above max") << OrvikModel::synq8 << 5 << 6 << QString() << false << 2 << true;
  QTest::newRow("negative") << OrvikModel::synq8 << 5 << -1 << QString() << false << 2 << true;
}

void TstOrvikChannel::writeSquelch() {
  QFETCH(OrvikModel, model);
  QFETCH(int, sqMax);
  QFETCH(int, level);
  QFETCH(QString, frame);
  QFETCH(bool, ok);
  QFETCH(int, sqLevel);
  QFETCH(bool, replied);
  ScriptedLink link;
  if (!frame.isNull() && replied) link.answer(frame, QStringLiteral("$01F"));
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = model;
  ch.sqMax = sqMax;
  ch.sqLevel = 2;
  QCOMPARE(run(ch.writeSquelch(level)), ok);
  QCOMPARE(link.written, frame.isNull() ? QStringList() : QStringList{frame});
  QCOMPARE(ch.sqLevel, sqLevel);
}

void TstOrvikChannel::readEQ_data() {
  QTest::addColumn<OrvikModel>("model");
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QStringList>("frames");
  QTest::addColumn<QList<int>>("eq");  // level, max; before 3, 3
  // The scale comes first: 0A is 10, then level 5.
  QTest::newRow("synq8") << OrvikModel::synq8 << "$010A05" << true << QStringList{"%01G"} << QList<int>{5, 10};
  QTest::newRow("level missing") << OrvikModel::synq8 << "$010A" << false << QStringList{"%01G"} << QList<int>{3, 3};
  QTest::newRow("not hex") << OrvikModel::synq8 << "$010A0Z" << false << QStringList{"%01G"} << QList<int>{3, 3};
  QTest::newRow("level above the scale") << OrvikModel::synq8 << "$010A0B" << false << QStringList{"%01G"}
                                         << QList<int>{3, 3};
  // 0x1E is 30. The limit of 29 is the same one that writeEQ() sets for a level.
  QTest::newRow("scale beyond 29") << OrvikModel::synq8 << "$011E05" << false << QStringList{"%01G"}
                                   << QList<int>{3, 3};
  // A synq7 is refused without any traffic, even though a good reply is scripted.
  QTest::newRow("synq7 has none") << OrvikModel::synq7 << "$010A05" << false << QStringList{} << QList<int>{3, 3};
  QTest::newRow("unknown reads the model first")
      << OrvikModel::unknown << "$010A05" << true << QStringList{"%01A", "%01G"} << QList<int>{5, 10};
}

void TstOrvikChannel::readEQ() {
  QFETCH(OrvikModel, model);
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(QStringList, frames);
  QFETCH(QList<int>, eq);
  ScriptedLink link;
  // Scripted for every row but asked for only when the model is unknown; it then turns the channel
  // into a synq8, which has an EQ.
  link.answer(QStringLiteral("%01A"), QStringLiteral("$018002832C8D2"));
  link.answer(QStringLiteral("%01G"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = model;
  ch.eqLevel = ch.eqMax = 3;
  QCOMPARE(run(ch.readEQ()), ok);
  QCOMPARE(link.written, frames);
  QCOMPARE((QList<int>{ch.eqLevel, ch.eqMax}), eq);
}

void TstOrvikChannel::writeEQ_data() {
  QTest::addColumn<OrvikModel>("model");
  QTest::addColumn<int>("level");
  QTest::addColumn<QString>("frame");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<bool>("replied");
  QTest::newRow("synq8 5") << OrvikModel::synq8 << 5 << "#01G05" << true << true;
  // The level goes out as two decimal digits: 29 is sent as "29", not as 1D. The read side is hex,
  // so the two must not share a conversion.
  QTest::newRow("synq8 29") << OrvikModel::synq8 << 29 << "#01G29" << true << true;
  QTest::newRow("no reply: false") << OrvikModel::synq8 << 5 << "#01G05" << false << false;
  QTest::newRow("30 is out of range") << OrvikModel::synq8 << 30 << QString() << false << true;
  QTest::newRow("negative") << OrvikModel::synq8 << -1 << QString() << false << true;
  QTest::newRow("synq7 has none") << OrvikModel::synq7 << 5 << QString() << false << true;
  // Unlike readEQ(), the write does not look up the model first; with an unknown model it refuses.
  QTest::newRow("unknown model: no model read") << OrvikModel::unknown << 5 << QString() << false << true;
}

void TstOrvikChannel::writeEQ() {
  QFETCH(OrvikModel, model);
  QFETCH(int, level);
  QFETCH(QString, frame);
  QFETCH(bool, ok);
  QFETCH(bool, replied);
  ScriptedLink link;
  if (!frame.isNull() && replied) link.answer(frame, QStringLiteral("$01G"));
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = model;
  ch.eqLevel = 3;
  QCOMPARE(run(ch.writeEQ(level)), ok);
  QCOMPARE(link.written, frame.isNull() ? QStringList() : QStringList{frame});
  QCOMPARE(ch.eqLevel, 3);  // the caller keeps its own copy
}

void TstOrvikChannel::readName_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("name");  // before: "Old"
  // A name field is six characters wide, padded with spaces that are stripped on reading.
  QTest::newRow("padded") << "$01Vocal " << true << "Vocal";
  QTest::newRow("spaces both ends") << "$01 Lead " << true << "Lead";
  // Five characters where six are due: the missing padding shows that the reply was cut, so the
  // name is not trusted.
  QTest::newRow("cut short") << "$01Vocal" << false << "Old";
  QTest::newRow("no reply") << kNoReply << false << "Old";
}

void TstOrvikChannel::readName() {
  QFETCH(QString, reply);
  QFETCH(bool, ok);
  QFETCH(QString, name);
  ScriptedLink link;
  link.answer(QStringLiteral("%01C"), reply);
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.name = QStringLiteral("Old");
  QCOMPARE(run(ch.readName()), ok);
  QCOMPARE(ch.name, name);
}

void TstOrvikChannel::writeName_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("frame");
  QTest::newRow("five letters and a space") << "Vocal"
                                            << "#01CVocal ";
  QTest::newRow("first six of ten") << "Lead vocal"
                                    << "#01CLead v";
  // Six spaces are sent, since the field has a fixed width even when there is nothing to write.
  QTest::newRow("empty") << ""
                         << "#01C      ";
  // A CR ends a frame on the wire, so a raw one would let the rest of the name go out as a command
  // to address 00. It is replaced by a question mark.
  QTest::newRow("a CR cannot end the frame early") << "\r#00A0"
                                                   << "#01C?#00A0";
  QTest::newRow("outside ASCII") << QStringLiteral("Voc\u00e1l") << "#01CVoc?l ";
}

void TstOrvikChannel::writeName() {
  QFETCH(QString, text);
  QFETCH(QString, frame);
  ScriptedLink link;
  link.answer(frame, QStringLiteral("$01C"));
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.name = QStringLiteral("Old");
  QVERIFY(run(ch.writeName(text)));
  QCOMPARE(link.written, QStringList{frame});
  // A write does not touch the stored name; readName() is what updates it.
  QCOMPARE(ch.name, QStringLiteral("Old"));
}

void TstOrvikChannel::simpleWrites_data() {
  // A number selects the call in the switch below, because a table row holds plain values and not
  // a coroutine call.
  QTest::addColumn<int>("operation");
  QTest::addColumn<bool>("replied");
  QTest::addColumn<QString>("frame");
  QTest::addColumn<bool>("ok");
  // A write is true only when the receiver acknowledged it.
  QTest::newRow("mute on") << 0 << true << "#01B1" << true;
  QTest::newRow("mute off, no reply") << 1 << false << "#01B0" << false;
  QTest::newRow("encryption on, no reply") << 2 << false << "#01Q1" << false;
  QTest::newRow("encryption off") << 3 << true << "#01Q0" << true;
  QTest::newRow("antenna a, no reply") << 4 << false << "#01R0" << false;
  QTest::newRow("antenna b") << 5 << true << "#01R1" << true;
  QTest::newRow("antenna phase") << 6 << true << "#01R2" << true;
  // The same letter N as a level query, told apart only by the # in front.
  QTest::newRow("store settings") << 7 << true << "#01N" << true;
  QTest::newRow("store settings, no reply") << 7 << false << "#01N" << false;
  // The one call here that succeeds without an acknowledgement: being sent is enough.
  QTest::newRow("synq awaits nothing") << 8 << false << "%01O" << true;
}

void TstOrvikChannel::simpleWrites() {
  QFETCH(int, operation);
  QFETCH(bool, replied);
  QFETCH(QString, frame);
  QFETCH(bool, ok);
  ScriptedLink link;
  if (replied) link.answer(frame, QStringLiteral("$01"));
  OrvikChannel ch(QStringLiteral("01"), &link);
  ch.model = OrvikModel::synq8;
  bool result = false;
  switch (operation) {
    case 0: result = run(ch.writeMute(true)); break;
    case 1: result = run(ch.writeMute(false)); break;
    case 2: result = run(ch.writeEncryption(true)); break;
    case 3: result = run(ch.writeEncryption(false)); break;
    case 4: result = run(ch.writeAntenna(OrvikAntenna::a)); break;
    case 5: result = run(ch.writeAntenna(OrvikAntenna::b)); break;
    case 6: result = run(ch.writeAntenna(OrvikAntenna::phase)); break;
    case 7: result = run(ch.writeToEEPROM()); break;
    case 8: result = run(ch.synq()); break;
  }
  QCOMPARE(result, ok);
  QCOMPARE(link.written, QStringList{frame});
}

// ---- life -----------------------------------------------------------------------------------------------------

void TstOrvikChannel::withoutLinkNothingIsSent() {
  // Held by pointer so that the link can be destroyed while the channel lives on.
  auto link = std::make_unique<ScriptedLink>();
  OrvikChannel ch(QStringLiteral("01"), link.get());
  calibrate(ch, OrvikModel::synq8);
  // A bound of 0 is unknown, so getMaxChannel(1) further down has to try the link instead of
  // answering from the list.
  ch.maxChannels = {0, 0};
  link.reset();  // the link went away: every command fails at once
  // The channel's reference to the link clears itself, so later commands find null and not a
  // dangling pointer.
  QVERIFY(!ch.connectionRef);

  QVERIFY(!run(ch.readModel()));
  QVERIFY(!run(ch.readFirmwareVersion()));
  QVERIFY(!run(ch.readFrequency()));
  QVERIFY(!run(ch.readGroupAndChannel()));
  QVERIFY(!run(ch.writeGroupAndChannel(1, 1)));
  QVERIFY(!run(ch.writeFrequencyReturnADC(150, 600)));
  QVERIFY(!run(ch.readMaxGroupOnly()));
  QCOMPARE(run(ch.getMaxChannel(1, true)), 0);
  QVERIFY(!run(ch.readAdcValue()));
  QVERIFY(!run(ch.readSquelch()));
  QVERIFY(!run(ch.writeSquelch(1)));
  QVERIFY(!run(ch.readEQ()));
  QVERIFY(!run(ch.writeEQ(1)));
  QVERIFY(!run(ch.writeMute(true)));
  QVERIFY(!run(ch.writeEncryption(true)));
  QVERIFY(!run(ch.writeAntenna(OrvikAntenna::a)));
  QVERIFY(!run(ch.readName()));
  QVERIFY(!run(ch.writeName(QStringLiteral("x"))));
  QVERIFY(!run(ch.writeToEEPROM()));
  // Even this call, which awaits no reply, reports failure when there is no link to send through.
  QVERIFY(!run(ch.synq()));
  // Must return in spite of its repeated passes, and leave the range unknown.
  run(ch.guaranteedGetFrequencyRange());
  QCOMPARE(ch.startFrequency, 0.0);
}

void TstOrvikChannel::channelGoneWhileItsCommandWaits() {
  ScriptedLink link;
  link.answer(QStringLiteral("%01N"), QStringLiteral("$0105780103"));
  auto* ch = new OrvikChannel(QStringLiteral("01"), &link);
  calibrate(*ch, OrvikModel::synq8);
  // result starts as true, so the false checked at the end must come from the interrupted reading.
  bool finished = false, result = true;
  // Parameters are kept in the coroutine's own frame, whereas captures would live in the lambda
  // object. The two references point to locals of the test, which outlive the task.
  auto waiting = [](OrvikChannel* channel, bool& done, bool& ok) -> QCoro::Task<> {
    ok = co_await channel->readAdcValue();
    done = true;
  };
  // The task runs at once up to its first wait, so the frame is already written on the next line.
  // The reply is still queued in the event loop.
  QCoro::Task<> task = waiting(ch, finished, result);
  QCOMPARE(link.written, QStringList{QStringLiteral("%01N")});
  delete ch;  // the scan result is cleared while the reading waits for its reply
  QTRY_VERIFY(finished);
  QVERIFY(!result);
  // The deleted channel's command must not stay current on the link.
  QCOMPARE(link.currentCommand(), nullptr);
}

void TstOrvikChannel::helperTexts_data() {
  QTest::addColumn<QString>("actual");
  QTest::addColumn<QString>("expected");
  QTest::newRow("address 7") << OrvikHelper::toStringAddress(7) << "07";
  QTest::newRow("address 12") << OrvikHelper::toStringAddress(12) << "12";
  QTest::newRow("address 0") << OrvikHelper::toStringAddress(0) << "00";
  // 10 to the power of 40 / 20 is 100.
  QTest::newRow("40 dBuV") << OrvikHelper::getString_uV_from_dBuV(40) << "100 uV";
  QTest::newRow("6 dBuV") << OrvikHelper::getString_uV_from_dBuV(6) << "2.0 uV";
  QTest::newRow("86 dBuV") << OrvikHelper::getString_uV_from_dBuV(86) << "2.00e+4 uV";
  // 10 to the power of 80 / 20 is 10000, and "10000 uV" is one character too long, so the exponent
  // form is used. The next row, at seven characters, stays plain.
  QTest::newRow("80 dBuV: 10000 uV is 8 characters") << OrvikHelper::getString_uV_from_dBuV(80) << "1.00e+4 uV";
  QTest::newRow("79 dBuV: 8913 uV fits") << OrvikHelper::getString_uV_from_dBuV(79) << "8913 uV";
  // The marker for a missing level is shown as zero volts.
  QTest::newRow("no level") << OrvikHelper::getString_uV_from_dBuV(OrvikChannel::kNoLevel) << "0.0 uV";
  // The conversion subtracts 107, the offset between dBuV and dBm at 50 ohms: 40 - 107 = -67.
  QTest::newRow("dBm of 40") << OrvikHelper::getString_dBm_From_dBuV(40) << "-67 dBm";
  // 6.5 - 107 = -100.5, and the fraction is dropped, not rounded down to -101.
  QTest::newRow("dBm cut toward zero") << OrvikHelper::getString_dBm_From_dBuV(6.5) << "-100 dBm";
  QTest::newRow("dBm above zero") << OrvikHelper::getString_dBm_From_dBuV(107.9) << "0 dBm";
}

void TstOrvikChannel::helperTexts() {
  QFETCH(QString, actual);
  QFETCH(QString, expected);
  QCOMPARE(actual, expected);
}

void TstOrvikChannel::rxChannelInfo() {
  ScriptedLink link;
  // Held by pointer so that the test can delete the channel while its info object remains.
  auto ch = std::make_unique<OrvikChannel>(QStringLiteral("05"), &link);
  ch->frequency = 606.125;
  ch->group = 3;
  ch->channel = 7;
  const QList<std::pair<OrvikModel, QString>> names{{OrvikModel::synq7, "SYNQ-7"},
                                                    {OrvikModel::synq8, "SYNQ-8"},
                                                    {OrvikModel::synq5, "SYNQ-5"},
                                                    {OrvikModel::synq6, "SYNQ-6"},
                                                    {OrvikModel::unknown, "Unknown"}};
  for (const auto& [model, name] : names) {
    ch->model = model;
    QCOMPARE(RxChannelInfo::fromOrvikChannel(*ch)->modelName, name);
  }
  const std::shared_ptr<RxChannelInfo> info = RxChannelInfo::fromOrvikChannel(*ch);
  QCOMPARE(info->address, QStringLiteral("05"));
  QCOMPARE(info->frequency, 606.125);
  QCOMPARE((QList<int>{info->group, info->channel}), (QList<int>{3, 7}));
  QVERIFY(info->isSelected.value());
  // The values are copied when the info is made, so later tuning of the channel does not show in
  // it.
  ch->frequency = 700;  // a snapshot
  QCOMPARE(info->frequency, 606.125);
  QCOMPARE(info->weakOrvikChannel.data(), ch.get());
  ch.reset();
  // Only the link back to the channel is live, and it turns null when the channel is deleted. Code
  // that holds an info must check it before use.
  QVERIFY(info->weakOrvikChannel.isNull());
}

// No window is needed, only the event loop of a core application, which the timers and coroutines
// rely on.
QTEST_GUILESS_MAIN(TstOrvikChannel)
#include "tst_orvik_channel.moc"
