/*
 * Drives the simulated receiver rack through its text protocol and checks the answers byte by
 * byte, with no serial port and no real clock. A rack line such as "01:synq8,05:synq7" is parsed
 * into channel setups, an engine is built from them, and request frames go in through one helper
 * that hands back the reply. Tests then compare that reply either with fixed bytes or with the
 * engine's own state, its preset table and its simulated radio scene. Each test, and each table
 * row, builds its own engine, so nothing carries over between them. Within one test the order of
 * frames matters, because writes, pairing, power cycles and remote control change what later
 * frames get.
 */
#include "sim_engine.h"
#include "sim_rack_setup.h"

#include <QtTest>

namespace {

// "-" stands for "no reply" so table rows read naturally.
QByteArray ask(SimEngine& engine, QByteArrayView frame, int64_t nowMs = 0) {
  // Time is an argument, not read from a clock, so a test can jump four seconds or three hours
  // ahead without waiting.
  const std::optional<QByteArray> reply = engine.handleFrame(frame, nowMs);
  return reply ? *reply : QByteArray("-");
}

// The text must be a valid rack line, since the parse result is dereferenced unchecked. Remote
// control starts switched on here; without that, addressed frames would go unanswered until a
// "#00A1" broadcast.
SimEngine rackWithRemoteOn(const QString& text, int64_t pairingMs = 4000) {
  return SimEngine(*parseSimRack(text), {pairingMs, true, 1});
}

// Reads two hex digits at a fixed position. In a 12-byte "N" reply, after "$" and the address,
// position 3 is audio, 5 the level, 7 the second antenna's level or the phase field, and 9 the
// battery. Text that is missing or not hex gives 0 too, so a check for 0 alone does not prove that
// a reply came.
int hexAt(const QByteArray& reply, int pos) { return reply.mid(pos, 2).toInt(nullptr, 16); }

// How the console turns a raw reading into dBuV with a pair of calibration points.
double dbuvFromRaw(int raw, int low, int high) { return double(raw - low) / double(high - low) * 34.0 + 6.0; }

}  // namespace

class TstSimEngine : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Each row names a rack, the frames to send first, one request and the exact answer. "%" reads
  // and "#" writes, followed by a two-digit address and a command letter. Requests are passed
  // without a line end, while replies carry "\r"; "-" means that nothing came back.
  void replies_data() {
    QTest::addColumn<QString>("rack");
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    const QString s8 = QStringLiteral("01:synq8");
    const QString s7 = QStringLiteral("05:synq7");
    const QString s5 = QStringLiteral("12:synq5");
    const QString s6 = QStringLiteral("09:synq6");
    // Model code and calibration points; each unit is a little off its family's typical points.
    QTest::newRow("synq8 model") << s8 << QByteArrayList{} << QByteArray("%01A") << QByteArray("$018D1282CC8CC\r");
    QTest::newRow("synq7 model") << s7 << QByteArrayList{} << QByteArray("%05A") << QByteArray("$057A22B31C1C9\r");
    QTest::newRow("synq5 model") << s5 << QByteArrayList{} << QByteArray("%12A") << QByteArray("$125B01F23B7BD\r");
    QTest::newRow("synq6 model") << s6 << QByteArrayList{} << QByteArray("%09A") << QByteArray("$09A632F2FCFCF\r");
    // Firmware and flag byte: bit 0 own frequency, bit 1 mute, bit 5 clear = encryption on, bit 6 always set.
    QTest::newRow("firmware plain") << s8 << QByteArrayList{} << QByteArray("%01B") << QByteArray("$01213`\r");
    // The plain flag byte is '`', 0x60, with bits 5 and 6 set. Mute adds bit 1: 0x62, which is
    // 'b'.
    QTest::newRow("firmware muted") << s8 << QByteArrayList{"#01B1"} << QByteArray("%01B") << QByteArray("$01213b\r");
    // Encryption clears bit 5, so 0x60 becomes 0x40, '@'.
    QTest::newRow("firmware encrypted") << s8 << QByteArrayList{"#01Q1"} << QByteArray("%01B")
                                        << QByteArray("$01213@\r");
    // Writing a frequency directly sets bit 0: 0x60 becomes 0x61, 'a'.
    QTest::newRow("firmware own frequency")
        << s7 << QByteArrayList{"#05E6040"} << QByteArray("%05B") << QByteArray("$05105a\r");
    QTest::newRow("name") << s8 << QByteArrayList{} << QByteArray("%01C") << QByteArray("$01CH 01 \r");
    // Names are held at six characters: a shorter one is padded with spaces, a longer one is cut,
    // as the next row shows.
    QTest::newRow("name written short") << s8 << QByteArrayList{"#01CVocal"} << QByteArray("%01C")
                                        << QByteArray("$01Vocal \r");
    QTest::newRow("name written long") << s8 << QByteArrayList{"#01CLead vocal"} << QByteArray("%01C")
                                       << QByteArray("$01Lead v\r");
    // '$' opens a reply and control characters could break the framing, so each is stored as '?'.
    // The remaining "?a?" is then padded to six.
    QTest::newRow("name keeps the frame intact")
        << s8 << QByteArrayList{"#01C$a\x01"} << QByteArray("%01C") << QByteArray("$01?a?   \r");
    // Groups and channels: two hex digits each, or the synq5 short forms.
    QTest::newRow("group/channel") << s8 << QByteArrayList{} << QByteArray("%01D") << QByteArray("$010101\r");
    QTest::newRow("group/channel written")
        << s8 << QByteArrayList{"#01D0A03"} << QByteArray("%01D") << QByteArray("$010A03\r");
    // The write gives group 4 and channel C, 12, as one hex digit each. The reply gives the
    // channel as one character counted from '0': 0x30 + 12 = 0x3C, '<'.
    QTest::newRow("synq5 short form") << s5 << QByteArrayList{"#12D4C"} << QByteArray("%12D") << QByteArray("$124<\r");
    // 'A' is group 10 and '@' is 0x30 + 16 = 0x40, so channel 16 still fits in one character.
    QTest::newRow("synq5 group 10 channel 16")
        << s5 << QByteArrayList{"#12D100"} << QByteArray("%12D") << QByteArray("$12A@\r");
    QTest::newRow("max group and channel") << s8 << QByteArrayList{} << QByteArray("%01H") << QByteArray("$011010\r");
    // The second pair is the channel count of the group now tuned, not a fixed limit: group 2 has
    // 0x0D, 13 channels, where group 1 has 0x10, 16.
    QTest::newRow("max channel follows the group")
        << s8 << QByteArrayList{"#01D0201"} << QByteArray("%01H") << QByteArray("$01100D\r");
    // The leading A says ten groups, then comes one digit per group: 0 stands for 16 channels, D
    // for 13 and A for 10.
    QTest::newRow("synq5 channels per group")
        << s5 << QByteArrayList{} << QByteArray("%12H") << QByteArray("$12A0DA0DA0DA0\r");
    // Band: start and step count in 25 kHz steps.
    QTest::newRow("band start") << s8 << QByteArrayList{} << QByteArray("%01I") << QByteArray("$014970\r");
    // 0x0B40 is 2880 steps, or 72 MHz. With the start at 0x4970, 18800 steps or 470 MHz, the band
    // ends at 542 MHz.
    QTest::newRow("band steps") << s8 << QByteArrayList{} << QByteArray("%01J") << QByteArray("$010B40\r");
    // Lower-case hex is accepted, and the read-back is in upper case.
    QTest::newRow("frequency written") << s8 << QByteArrayList{"#01E4c2c"} << QByteArray("%01E")
                                       << QByteArray("$014C2C\r");
    // Squelch: max, level as held, threshold as a raw reading. synq7 and synq5 hold it upside down.
    QTest::newRow("squelch") << s8 << QByteArrayList{} << QByteArray("%01F") << QByteArray("$01050268\r");
    // Held as the maximum minus the level: 5 - 2 = 3, the same squelch as the 02 in the synq8 row.
    QTest::newRow("squelch inverted") << s7 << QByteArrayList{} << QByteArray("%05F") << QByteArray("$05050367\r");
    // Held value 01 means level 4 of 5, so the threshold rises from 0x67 to 0xA3.
    QTest::newRow("squelch inverted written")
        << s7 << QByteArrayList{"#05F01"} << QByteArray("%05F") << QByteArray("$050501A3\r");
    QTest::newRow("equaliser") << s8 << QByteArrayList{"#01G07"} << QByteArray("%01G") << QByteArray("$010A07\r");
    // Writes are acknowledged with their letter.
    QTest::newRow("mute ack") << s8 << QByteArrayList{} << QByteArray("#01B1") << QByteArray("$01B\r");
    QTest::newRow("store ack") << s8 << QByteArrayList{} << QByteArray("#01N") << QByteArray("$01N\r");
    QTest::newRow("antenna ack") << s6 << QByteArrayList{} << QByteArray("#09R1") << QByteArray("$09R\r");
    // Refused or not answered.
    QTest::newRow("no equaliser on synq7") << s7 << QByteArrayList{} << QByteArray("%05G") << QByteArray("-");
    QTest::newRow("no equaliser on synq6") << s6 << QByteArrayList{} << QByteArray("#09G03") << QByteArray("-");
    QTest::newRow("no encryption on synq7") << s7 << QByteArrayList{} << QByteArray("#05Q1") << QByteArray("-");
    QTest::newRow("no antenna choice on synq5") << s5 << QByteArrayList{} << QByteArray("#12R0") << QByteArray("-");
    QTest::newRow("antenna out of range") << s8 << QByteArrayList{} << QByteArray("#01R3") << QByteArray("-");
    QTest::newRow("squelch above max") << s8 << QByteArrayList{} << QByteArray("#01F06") << QByteArray("-");
    QTest::newRow("equaliser above max") << s8 << QByteArrayList{} << QByteArray("#01G11") << QByteArray("-");
    QTest::newRow("mute neither on nor off") << s8 << QByteArrayList{} << QByteArray("#01BX") << QByteArray("-");
    // 0x11 is group 17, one more than the 16 groups the "H" read reports.
    QTest::newRow("group beyond the table") << s8 << QByteArrayList{} << QByteArray("#01D1101") << QByteArray("-");
    // 0x0E is channel 14, while group 2 ends at 13.
    QTest::newRow("channel beyond its group") << s8 << QByteArrayList{} << QByteArray("#01D020E") << QByteArray("-");
    QTest::newRow("synq5 channel beyond its group") << s5 << QByteArrayList{} << QByteArray("#123F") << QByteArray("-");
    // One step below the band start 0x4970.
    QTest::newRow("frequency below the band") << s8 << QByteArrayList{} << QByteArray("#01E496F") << QByteArray("-");
    // One step beyond 0x4970 + 0x0B40 = 0x54B0.
    QTest::newRow("frequency above the band") << s8 << QByteArrayList{} << QByteArray("#01E54B1") << QByteArray("-");
    QTest::newRow("frequency not hex") << s8 << QByteArrayList{} << QByteArray("#01E49G0") << QByteArray("-");
    QTest::newRow("unknown letter") << s8 << QByteArrayList{} << QByteArray("%01Z") << QByteArray("-");
    QTest::newRow("nobody at the address") << s8 << QByteArrayList{} << QByteArray("%07A") << QByteArray("-");
    QTest::newRow("broadcast read") << s8 << QByteArrayList{} << QByteArray("%00A") << QByteArray("-");
    // Address 00 reaches the whole rack, and only the remote-control switch is accepted there.
    QTest::newRow("broadcast other than remote control")
        << s8 << QByteArrayList{} << QByteArray("#00B1") << QByteArray("-");
    QTest::newRow("pairing is never answered") << s8 << QByteArrayList{} << QByteArray("%01O") << QByteArray("-");
  }

  void replies() {
    QFETCH(QString, rack);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    SimEngine engine = rackWithRemoteOn(rack);
    // A preparing frame that gets no answer fails the row at once and names itself, so that a
    // refused setup is not mistaken for a wrong final reply.
    for (const QByteArray& frame : before) QVERIFY2(ask(engine, frame) != "-", frame.constData());
    QCOMPARE(ask(engine, request), reply);
  }

  void writesTuneToThePresetAndReportItsFrequency() {
    SimEngine engine = rackWithRemoteOn(QStringLiteral("01:synq8,12:synq5"));
    // A preset that does not exist comes back as 0 steps, hence the check below before the value
    // is used as a frequency.
    const int steps = engine.presets(*engine.channel(1)).steps(3, 5);
    QVERIFY(steps > 0);
    const QByteArray hex = QByteArray::number(steps, 16).toUpper().rightJustified(4, '0');
    // Moves off the presets first, which sets the own-frequency flag; otherwise the later check
    // that a group write clears it would prove nothing.
    QVERIFY(ask(engine, "#01E4D00") != "-");
    // Unlike most writes, a group/channel write is answered with the resulting frequency in 25 kHz
    // steps, not with its letter.
    QCOMPARE(ask(engine, "#01D0305"), "$01" + hex + "\r");
    QCOMPARE(ask(engine, "%01E"), "$01" + hex + "\r");
    QCOMPARE(ask(engine, "%01B"), QByteArray("$01213`\r"));  // back on a preset: own-frequency flag clear

    const int steps5 = engine.presets(*engine.channel(12)).steps(10, 16);
    QCOMPARE(ask(engine, "#12D100"), "$12" + QByteArray::number(steps5, 16).toUpper().rightJustified(4, '0') + "\r");
  }

  void presetsStayInTheBandAndRise() {
    for (SimModel model : {SimModel::synq7, SimModel::synq8, SimModel::synq5, SimModel::synq6}) {
      const SimFamily& family = SimFamily::of(model);
      const SimPresetTable table(family, family.defaultBand);
      QCOMPARE(table.groupCount(), family.groupCount);
      for (int g = 1; g <= table.groupCount(); ++g) {
        QVERIFY(table.channelCount(g) >= 8 && table.channelCount(g) <= 16);
        for (int c = 1; c <= table.channelCount(g); ++c) {
          QVERIFY2(family.defaultBand.contains(table.steps(g, c)), family.name);
          // Strictly rising also means that no frequency occurs twice within a group.
          if (c > 1) QVERIFY2(table.steps(g, c) > table.steps(g, c - 1), family.name);
        }
      }
      // Just past the last group, and below just past the last channel of a group, the table
      // answers 0 instead of reading out of range.
      QCOMPARE(table.steps(table.groupCount() + 1, 1), 0);
      QCOMPARE(table.steps(1, table.channelCount(1) + 1), 0);
    }
  }

  void remoteControlGatesEveryAddressedCommand() {
    // Built without options, so remote control is off as after power-on.
    SimEngine engine(*parseSimRack(QStringLiteral("03:synq8,07:synq7,08:synq5")));
    QCOMPARE(ask(engine, "%03A"), QByteArray("-"));        // switched on: not yet under remote control
    QCOMPARE(ask(engine, "#00A1"), QByteArray("$03A\r"));  // the lowest address's answer gets through
    QVERIFY(ask(engine, "%03A") != "-");
    // Receiver 8 obeyed the broadcast too, though only receiver 3's answer was seen.
    QVERIFY(ask(engine, "%08A") != "-");
    QCOMPARE(ask(engine, "#00A0"), QByteArray("$03A\r"));
    QCOMPARE(ask(engine, "%03A"), QByteArray("-"));
    QCOMPARE(ask(engine, "#03B1"), QByteArray("-"));
    QCOMPARE(engine.channel(3)->settings.mute, false);  // ignored, not only unanswered

    engine.setSilent(3, true);
    // With 3 silent, the next lowest address answers. The broadcast before this one had switched
    // the rack off, so 3 is still off and misses being switched on.
    QCOMPARE(ask(engine, "#00A1"), QByteArray("$07A\r"));
    QCOMPARE(ask(engine, "%03A"), QByteArray("-"));
    QCOMPARE(engine.channel(3)->remoteControl, false);  // a dead receiver did not hear the broadcast either
    engine.setSilent(7, true);
    engine.setSilent(8, true);
    // With no receiver left to hear it, even the broadcast gets no reply.
    QCOMPARE(ask(engine, "#00A1"), QByteArray("-"));
    engine.setSilent(3, false);
    // Speaking again does not restore remote control: receiver 3 needs this new broadcast before
    // it answers addressed frames.
    QCOMPARE(ask(engine, "#00A1"), QByteArray("$03A\r"));
    QVERIFY(ask(engine, "%03A") != "-");
  }

  void pairingKeepsTheReceiverDeafThenBringsTheTransmitter() {
    QList<SimChannelSetup> rack = *parseSimRack(QStringLiteral("01:synq8,02:synq8"));
    // The setup is changed before the engine is built from it, so receiver 2 starts with no
    // transmitter on its frequency.
    rack[1].transmitterPaired = false;
    SimEngine engine(rack, {4000, true, 1});
    const SimChannelState& ch = *engine.channel(2);
    // Steps are 25 kHz each, while the scene is asked in kHz. The value stays right through the
    // pairing because receiver 2 is not retuned until the end.
    const int kHz = ch.settings.steps * 25;
    const SimCalibration& cal = ch.calibration;

    QByteArray level = ask(engine, "%02N", 1000);
    QCOMPARE(level.size(), 12);
    // The low calibration point converts to 6 dBuV and the high one to 40, so a result under 10 is
    // close to the bottom of the scale.
    QVERIFY(dbuvFromRaw(hexAt(level, 5), cal.lowA, cal.highA) < 10);  // nothing on our frequency yet
    QCOMPARE(hexAt(level, 9), 0);                                     // so no battery either

    // Pairing starts at 2000 and lasts the 4000 ms given to the engine, so the receiver is deaf to
    // every read up to 5999 and answers again at exactly 6000.
    QCOMPARE(ask(engine, "%02O", 2000), QByteArray("-"));
    QCOMPARE(ask(engine, "%02N", 2100), QByteArray("-"));
    QCOMPARE(ask(engine, "%02C", 5000), QByteArray("-"));
    QVERIFY(ask(engine, "%01N", 3000) != "-");  // the others carry on
    QCOMPARE(ask(engine, "%02N", 5999), QByteArray("-"));

    level = ask(engine, "%02N", 6000);
    QCOMPARE(level.size(), 12);
    QVERIFY(dbuvFromRaw(hexAt(level, 5), cal.lowA, cal.highA) > 30);
    QVERIFY(hexAt(level, 9) > 0);
    // Pairing has put a transmitter on the frequency the receiver was tuned to.
    QVERIFY(engine.scene().transmitterOn(kHz) != nullptr);

    // Tuned away, the receiver has left its transmitter behind until the next pairing.
    QVERIFY(ask(engine, "#02E4D00", 7000) != "-");
    QVERIFY(engine.scene().transmitterOn(0x4D00 * 25) == nullptr);
  }

  void powerCycleRestoresWhatWasStored() {
    SimEngine engine = rackWithRemoteOn(QStringLiteral("01:synq8"));
    QVERIFY(ask(engine, "#01CVocal") != "-");
    QVERIFY(ask(engine, "#01G08") != "-");
    // Stores the settings as they are now: name "Vocal" and equaliser 8. The three writes after it
    // change only the running state, so the power cycle must drop them.
    QCOMPARE(ask(engine, "#01N"), QByteArray("$01N\r"));
    QVERIFY(ask(engine, "#01CLead") != "-");
    QVERIFY(ask(engine, "#01B1") != "-");
    QVERIFY(ask(engine, "#01E4D00") != "-");
    engine.powerCycle(1);
    QCOMPARE(ask(engine, "%01C"), QByteArray("-"));  // remote control is off after power-on
    QVERIFY(ask(engine, "#00A1") != "-");
    QCOMPARE(ask(engine, "%01C"), QByteArray("$01Vocal \r"));
    QCOMPARE(ask(engine, "%01G"), QByteArray("$010A08\r"));
    // Plain '`' shows both that mute is off again and that the own-frequency flag is gone.
    QCOMPARE(ask(engine, "%01B"), QByteArray("$01213`\r"));
    QCOMPARE(ask(engine, "%01D"), QByteArray("$010101\r"));
  }

  // Raw readings follow each unit's calibration points, so the console's conversion lands on the scene's level.
  void levelReadingsFollowTheCalibration_data() {
    QTest::addColumn<QString>("rack");
    QTest::addColumn<QByteArray>("tune");  // a frequency write, or nothing to stay on the own transmitter
    QTest::addColumn<double>("atLeast");
    QTest::addColumn<double>("below");
    QTest::newRow("synq8 own transmitter") << "01:synq8" << QByteArray() << 30.0 << 60.0;
    QTest::newRow("synq8 TV plateau") << "01:synq8" << QByteArray("4BF0") << 25.0 << 36.0;       // 486 MHz
    QTest::newRow("synq8 quiet") << "01:synq8" << QByteArray("4DA8") << 0.0 << 8.0;              // 497 MHz
    QTest::newRow("synq6 foreign carrier") << "09:synq6" << QByteArray("5B4C") << 20.0 << 32.0;  // 584.300
    QTest::newRow("synq7 own transmitter") << "05:synq7" << QByteArray() << 30.0 << 60.0;
    QTest::newRow("synq7 TV plateau") << "05:synq7" << QByteArray("5FF0") << 20.0 << 32.0;  // 614 MHz
    QTest::newRow("synq5 quiet") << "12:synq5" << QByteArray("80E8") << 0.0 << 8.0;         // 825 MHz
  }

  // Reads the level at several moments and compares the converted value with what the scene gives
  // for the same frequency and time. The scene's level must also lie within the row's bounds,
  // which shows that the frequency really has the kind of signal the row names.
  void levelReadingsFollowTheCalibration() {
    QFETCH(QString, rack);
    QFETCH(QByteArray, tune);
    QFETCH(double, atLeast);
    QFETCH(double, below);
    SimEngine engine = rackWithRemoteOn(rack);
    const int address = engine.addresses().first();
    const QByteArray prefix = QByteArray::number(address).rightJustified(2, '0');
    const SimChannelState& ch = *engine.channel(address);
    const SimCalibration& cal = ch.calibration;
    if (!tune.isEmpty()) QVERIFY(ask(engine, "#" + prefix + "E" + tune) != "-");
    // Taken after the tuning write: ch refers to the engine's live state, so reading it earlier
    // would give the old frequency.
    const int kHz = ch.settings.steps * 25;

    for (int64_t t : {0, 1234, 5678, 60000}) {
      const QByteArray reply = ask(engine, "%" + prefix + "N", t);
      QCOMPARE(reply.size(), 12);
      const double sceneA = engine.scene().levelDbuv(kHz, 0, t);
      const double sceneB = engine.scene().levelDbuv(kHz, 1, t);
      // Half a raw step is the most rounding can move a reading.
      const double halfStep = 0.5 * 34.0 / (cal.highA - cal.lowA) + 1e-9;
      // Families that report both antennas send two levels, each to be converted with its own
      // antenna's calibration pair.
      if (ch.family().reportsBothAntennas) {
        QVERIFY(std::abs(dbuvFromRaw(hexAt(reply, 5), cal.lowA, cal.highA) - sceneA) <= halfStep);
        QVERIFY(std::abs(dbuvFromRaw(hexAt(reply, 7), cal.lowB, cal.highB) - sceneB) <= halfStep);
      } else {
        // Diversity: the stronger antenna, named by the phase field (0x12 for A, 0 for B).
        const double heard = std::max(sceneA, sceneB);
        // The A calibration pair applies even when antenna B is the stronger one. If both are
        // equal, A is named.
        QVERIFY(std::abs(dbuvFromRaw(hexAt(reply, 5), cal.lowA, cal.highA) - heard) <= halfStep);
        QCOMPARE(hexAt(reply, 7), sceneA >= sceneB ? 0x12 : 0x00);
      }
      QVERIFY2(std::max(sceneA, sceneB) >= atLeast && std::max(sceneA, sceneB) < below,
               qPrintable(QString::number(std::max(sceneA, sceneB))));
    }
  }

  // With a fixed antenna the reading must follow that antenna even at moments when the other one
  // is stronger, so both choices are tried at the same instant, over ten seconds.
  void chosenAntennaIsTheOneMeasured() {
    SimEngine engine = rackWithRemoteOn(QStringLiteral("01:synq8"));
    const SimChannelState& ch = *engine.channel(1);
    const int kHz = ch.settings.steps * 25;
    for (int64_t t = 0; t < 10000; t += 700) {
      QVERIFY(ask(engine, "#01R0", t) != "-");
      QByteArray reply = ask(engine, "%01N", t);
      QCOMPARE(hexAt(reply, 7), 0x12);
      // The console's conversion run backwards and rounded. With points 100 and 202, a level of 23
      // dBuV gives 100 + (23 - 6) / 34 * 102 = 151.
      QCOMPARE(hexAt(reply, 5), ch.calibration.lowA + int(std::lround((engine.scene().levelDbuv(kHz, 0, t) - 6) / 34 *
                                                                      (ch.calibration.highA - ch.calibration.lowA))));
      QVERIFY(ask(engine, "#01R1", t) != "-");
      reply = ask(engine, "%01N", t);
      QCOMPARE(hexAt(reply, 7), 0x00);
      // Antenna B's level, but still scaled with the A points, because this reply has only one
      // level field.
      QCOMPARE(hexAt(reply, 5), ch.calibration.lowA + int(std::lround((engine.scene().levelDbuv(kHz, 1, t) - 6) / 34 *
                                                                      (ch.calibration.highA - ch.calibration.lowA))));
    }
  }

  void audioFollowsSquelchAndMute() {
    SimEngine engine = rackWithRemoteOn(QStringLiteral("01:synq8,05:synq7"));
    // Transmitters are looked up by the frequency each receiver starts on; the check below keeps a
    // null one from being dereferenced.
    const SimTransmitter* tx8 = engine.scene().transmitterOn(engine.channel(1)->settings.steps * 25);
    const SimTransmitter* tx7 = engine.scene().transmitterOn(engine.channel(5)->settings.steps * 25);
    QVERIFY(tx8 && tx7);
    int speaking = 0;
    for (int64_t t = 0; t < 20000; t += 250) {
      const bool talks8 = engine.scene().audio(*tx8, t) > 0;
      const bool talks7 = engine.scene().audio(*tx7, t) > 0;
      speaking += talks8;
      // The scene and the receiver are asked for the same instant, so speech and pauses must agree
      // sample by sample.
      QCOMPARE(hexAt(ask(engine, "%01N", t), 3) > 0, talks8);
      QCOMPARE(hexAt(ask(engine, "%05N", t), 3) >= 99, talks7);  // below 99 reads as silence on synq7
    }
    // The loop takes 20000 / 250 = 80 samples, so staying below 80 proves at least one pause.
    QVERIFY(speaking > 10 && speaking < 80);  // speech with pauses, not a tone

    QVERIFY(ask(engine, "#01B1") != "-");
    QVERIFY(ask(engine, "#05B1") != "-");
    for (int64_t t = 0; t < 5000; t += 250) {
      const QByteArray reply = ask(engine, "%01N", t);
      QCOMPARE(hexAt(reply, 3), 0);
      QVERIFY(hexAt(reply, 9) > 0);  // the transmitter is still heard, so its battery is known
      // synq7 shows muted audio as a reading under 99, not necessarily 0 as on synq8.
      QVERIFY(hexAt(ask(engine, "%05N", t), 3) < 99);
    }
  }

  // The two families count in opposite directions: over 90 minutes synq8 falls from 5 to 3, while
  // synq7 climbs from 12 to 26.
  void batteryDrainsSlowly() {
    SimEngine engine = rackWithRemoteOn(QStringLiteral("01:synq8,05:synq7"));
    const int64_t hour = 3600 * 1000;
    QCOMPARE(hexAt(ask(engine, "%01N", 0), 9), 5);
    QCOMPARE(hexAt(ask(engine, "%05N", 0), 9), 12);  // synq7: a low reading is a full battery
    QCOMPARE(hexAt(ask(engine, "%01N", 90 * 60 * 1000), 9), 3);
    QCOMPARE(hexAt(ask(engine, "%05N", 90 * 60 * 1000), 9), 26);
    // One minute before the three hours are up; the next line looks one minute after, when synq8
    // reads full again.
    QVERIFY(hexAt(ask(engine, "%05N", 3 * hour - 60000), 9) >= 37);  // flat: reads as no battery left
    QCOMPARE(hexAt(ask(engine, "%01N", 3 * hour + 60000), 9), 5);    // and then somebody swapped it
  }

  void rackLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("families");  // what was read, or the start of the error
    QTest::newRow("two families") << "01:synq8,05:synq7"
                                  << "1:synq8 5:synq7";
    QTest::newRow("spaces and one digit") << " 3:SYNQ5 , 10:synq6 "
                                          << "3:synq5 10:synq6";
    // The band is accepted but does not show in the summary; its effect is tested in
    // ownBandIsServed.
    QTest::newRow("own band") << "02:synq8@606-670"
                              << "2:synq8";
    QTest::newRow("no family") << "01"
                               << "\"01\" is not";
    QTest::newRow("unknown family") << "01:synq9"
                                    << "unknown family";
    QTest::newRow("address zero") << "00:synq8"
                                  << "address in";
    QTest::newRow("address too big") << "100:synq8"
                                     << "address in";
    // "01" and "1" are the same address, so the clash is found by number and not by text.
    QTest::newRow("address twice") << "01:synq8,1:synq7"
                                   << "address 1 is given twice";
    QTest::newRow("band backwards") << "01:synq8@600-500"
                                    << "band \"600-500\" must";
    QTest::newRow("band not numbers") << "01:synq8@low-high"
                                      << "band \"low-high\" is not";
    QTest::newRow("empty") << ""
                           << "the rack is empty";
  }

  void rackLines() {
    QFETCH(QString, text);
    QFETCH(QString, families);
    QString error;
    const std::optional<QList<SimChannelSetup>> rack = parseSimRack(text, &error);
    if (!rack) {
      // Only the start of the message is compared, so its remaining wording is free to change. A
      // good line that fails to parse ends here too, and its error text is printed.
      QVERIFY2(error.startsWith(families), qPrintable(error));
      return;
    }
    QStringList read;
    for (const SimChannelSetup& ch : *rack)
      read << QStringLiteral("%1:%2").arg(ch.address).arg(QLatin1String(SimFamily::of(ch.model).name));
    QCOMPARE(read.join(QLatin1Char(' ')), families);
  }

  void ownBandIsServed() {
    SimEngine engine = rackWithRemoteOn(QStringLiteral("02:synq8@606-670"));
    // 0x5EB0 is 24240 steps, 606 MHz, and 0x0A00 is 2560 steps, the 64 MHz up to 670.
    QCOMPARE(ask(engine, "%02I"), QByteArray("$025EB0\r"));
    QCOMPARE(ask(engine, "%02J"), QByteArray("$020A00\r"));
    // The starting frequency has to come from the given band too, not from the family's usual one.
    // The band is built in kHz but asked in steps.
    QVERIFY(SimBand({606000, 670000}).contains(engine.channel(2)->settings.steps));
  }

  void defaultRackMixesFamiliesOnDistinctFrequencies() {
    const QList<SimChannelSetup> rack = defaultSimRack();
    SimEngine engine(rack, {4000, true, 1});
    QSet<SimModel> models;
    QSet<int> frequencies;
    for (int address : engine.addresses()) {
      const SimChannelState& ch = *engine.channel(address);
      models.insert(ch.model);
      frequencies.insert(ch.settings.steps);
      QVERIFY(ch.band.contains(ch.settings.steps));
    }
    QCOMPARE(models.size(), 4);
    // A set drops duplicates, so equal sizes mean that no two receivers share a frequency.
    QCOMPARE(frequencies.size(), rack.size());
    QCOMPARE(ask(engine, "%12D"), QByteArray("$12A@\r"));
    // Index 6 is the flag byte, after "$", two address digits and three firmware digits. 0x61 has
    // bit 0 set, the own-frequency flag.
    QCOMPARE(ask(engine, "%06B").at(6), char(0x61));  // tuned off the presets
  }

  // The racks of several simulated lines share the air: their channels sit on frequencies of their own, in band.
  void racksOfSeveralLinesTuneApart() {
    // One set for all three lines, so a frequency shared between lines shrinks the final count
    // just as one shared within a line does.
    QSet<int> frequencies;
    for (int line = 0; line < 3; ++line) {
      QList<SimChannelSetup> rack = defaultSimRack();
      // Must come before the engine is built, which takes its starting frequencies from the rack.
      // The band check below makes sure the shift has pushed no channel out of range.
      offsetSimPresets(rack, line);
      SimEngine engine(rack, {4000, true, uint64_t(1 + line)});
      for (int address : engine.addresses()) {
        const SimChannelState& ch = *engine.channel(address);
        QVERIFY(ch.band.contains(ch.settings.steps));
        frequencies.insert(ch.settings.steps);
      }
    }
    QCOMPARE(frequencies.size(), 3 * defaultSimRack().size());
  }
};

// Runs without a GUI, so no display is needed. The .moc include has to follow because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSimEngine)
#include "tst_sim_engine.moc"
