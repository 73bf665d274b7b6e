/*
 * Drives TelnetCodec with hand-built Telnet byte streams and checks the data it returns, the
 * answers it wants sent and the state it reports. The builders at the top assemble commands and
 * COM-PORT subnegotiations, and feed() passes them to decode() in pieces, since the codec must
 * carry a half-read command over to the next call. Negotiation, tear and line-setting checks
 * therefore repeat the same input at several piece sizes, with a new codec for each size.
 */
#include "orvik_connect/telnet_codec.h"

#include <QtTest>

namespace {

using T = TelnetCodec;

// Takes ints so that values above 127 need no cast at the call; 0xff becomes the single byte FF,
// and a 0 is a real byte rather than a terminator.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (const int v : values) out.append(char(v));
  return out;
}

QByteArray cmd(int verb, int option) { return bytes({T::IAC, verb, option}); }

// Only the payload is escaped. The framing IAC bytes must stay single, or the codec would read
// them as data: {107, 0xff} goes out as IAC SB kComPort 107 FF FF IAC SE.
QByteArray sub(std::initializer_list<int> payload) {
  return bytes({T::IAC, T::SB, T::kComPort}) + T::escape(bytes(payload)) + bytes({T::IAC, T::SE});
}

// The server's acknowledgement of every setting the client asks for.
QByteArray acks(int baud = 115200) {
  // The baud rate travels as four bytes, highest first: 115200 is 0x0001c200, giving 00 01 c2 00,
  // and 9600 gives 00 00 25 80.
  return sub({T::kServerOffset + T::kSetBaudRate, (baud >> 24) & 0xff, (baud >> 16) & 0xff, (baud >> 8) & 0xff,
              baud & 0xff}) +
         sub({T::kServerOffset + T::kSetDataSize, 8}) + sub({T::kServerOffset + T::kSetParity, 1}) +
         sub({T::kServerOffset + T::kSetStopSize, 1}) + sub({T::kServerOffset + T::kSetControl, 1});
}

// The settings the client sends once the server agreed to the COM-PORT option.
QByteArray settings() {
  // The baud rate is spelled out as bytes, not computed. The order counts too, because
  // negotiation() compares the whole answer at once.
  return sub({T::kSetBaudRate, 0x00, 0x01, 0xc2, 0x00}) + sub({T::kSetDataSize, 8}) + sub({T::kSetParity, 1}) +
         sub({T::kSetStopSize, 1}) + sub({T::kSetControl, 1});
}

// Feeds `input` in pieces of `chunk` bytes (all at once for 0) and gathers data and answers.
struct Fed {
  QByteArray data;
  // One array serves all decode() calls of a feed, so the expected answers rely on decode()
  // appending to it.
  QByteArray answers;
};
Fed feed(TelnetCodec& codec, const QByteArray& input, int chunk) {
  Fed fed;
  // The extra 1 keeps the step above zero even for empty input, for which the loop makes no
  // decode() call.
  if (chunk <= 0) chunk = int(input.size()) + 1;
  for (qsizetype at = 0; at < input.size(); at += chunk) fed.data += codec.decode(input.mid(at, chunk), &fed.answers);
  return fed;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// its namesake.
class TstTelnetCodec : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void opensWithOurOptions();
  void negotiation_data();
  void negotiation();
  void dataSurvivesAnyTear_data();
  void dataSurvivesAnyTear();
  void lineSettings_data();
  void lineSettings();
  void escapeDoublesEveryFf_data();
  void escapeDoublesEveryFf();
};

void TstTelnetCodec::opensWithOurOptions() {
  TelnetCodec codec;
  QCOMPARE(codec.start(), cmd(T::WILL, T::kBinary) + cmd(T::WILL, T::kSuppressGoAhead) + cmd(T::WILL, T::kComPort) +
                              cmd(T::DO, T::kBinary) + cmd(T::DO, T::kSuppressGoAhead));
  // Sending WILL settles nothing; the state leaves pending only on the server's DO or DONT.
  QCOMPARE(codec.comPort(), T::ComPort::pending);
}

void TstTelnetCodec::negotiation_data() {
  QTest::addColumn<QByteArray>("server");
  QTest::addColumn<QByteArray>("answers");
  QTest::addColumn<int>("comPort");

  const int pending = int(T::ComPort::pending), accepted = int(T::ComPort::accepted),
            refused = int(T::ComPort::refused);
  // Answers to what we asked are not answered back; that is what keeps two peers from looping.
  QTest::newRow("agreement to our requests is not answered")
      << cmd(T::DO, T::kBinary) + cmd(T::WILL, T::kBinary) + cmd(T::DO, T::kSuppressGoAhead) +
             cmd(T::WILL, T::kSuppressGoAhead)
      << QByteArray() << pending;
  QTest::newRow("agreeing to the com port sends the settings once")
      << cmd(T::DO, T::kComPort) + cmd(T::DO, T::kComPort) << settings() << accepted;
  QTest::newRow("refused com port") << cmd(T::DONT, T::kComPort) << QByteArray() << refused;
  // Unlike the first-time refusal above, this DONT ends something that was on, so it has to be
  // acknowledged with WONT.
  QTest::newRow("com port withdrawn after agreeing")
      << cmd(T::DO, T::kComPort) + cmd(T::DONT, T::kComPort) << settings() + cmd(T::WONT, T::kComPort) << refused;
  QTest::newRow("unknown options are refused both ways")
      << cmd(T::DO, 1) + cmd(T::WILL, 1) + cmd(T::DO, 24) << cmd(T::WONT, 1) + cmd(T::DONT, 1) + cmd(T::WONT, 24)
      << pending;
  QTest::newRow("a refusal of something never on is not answered")
      << cmd(T::DONT, 1) + cmd(T::WONT, 1) << QByteArray() << pending;
  // The WILL only agrees to our own DO and stays unanswered; the later WONT is a change and gets
  // the DONT.
  QTest::newRow("server turns binary off after agreeing")
      << cmd(T::WILL, T::kBinary) + cmd(T::WONT, T::kBinary) << cmd(T::DONT, T::kBinary) << pending;
  QTest::newRow("server offers go-ahead suppression again after it was agreed")
      << cmd(T::WILL, T::kSuppressGoAhead) + cmd(T::WILL, T::kSuppressGoAhead) << QByteArray() << pending;
}

void TstTelnetCodec::negotiation() {
  QFETCH(QByteArray, server);
  QFETCH(QByteArray, answers);
  QFETCH(int, comPort);
  // Pieces of 2 cut a pair of three-byte commands after the first verb and after the second IAC;
  // pieces of 1 cut everywhere.
  for (const int chunk : {0, 1, 2}) {
    TelnetCodec codec;
    codec.start();
    const Fed fed = feed(codec, server, chunk);
    QCOMPARE(fed.answers, answers);
    QVERIFY(fed.data.isEmpty());
    QCOMPARE(int(codec.comPort()), comPort);
  }
}

void TstTelnetCodec::dataSurvivesAnyTear_data() {
  QTest::addColumn<bool>("binary");
  QTest::addColumn<QByteArray>("server");
  QTest::addColumn<QByteArray>("data");

  QTest::newRow("plain reply") << true << QByteArray("$01I0575000\r") << QByteArray("$01I0575000\r");
  QTest::newRow("doubled 0xFF is one data byte")
      << true << bytes({'A', 0xff, 0xff, 'B', 0xff, 0xff, 0xff, 0xff}) << bytes({'A', 0xff, 'B', 0xff, 0xff});
  QTest::newRow("commands between data bytes are taken out")
      << true << QByteArray("AB") + cmd(T::WILL, T::kBinary) + QByteArray("C") + bytes({T::IAC, 241}) + "D"
      << QByteArray("ABCD");
  QTest::newRow("line-state notification amid a reply")
      << true << QByteArray("$01") + sub({106, 0x60}) + QByteArray("L\r") << QByteArray("$01L\r");
  QTest::newRow("modem-state notification with a doubled 0xFF inside")
      << true << QByteArray("x") + sub({107, 0xff}) + QByteArray("y") << QByteArray("xy");
  // No IAC SE ever comes. The next command closes the subnegotiation and is itself swallowed,
  // leaving just "ok".
  QTest::newRow("a broken subnegotiation ends at the next command")
      << true << bytes({T::IAC, T::SB, T::kComPort, 106, 1, T::IAC, 241}) + "ok" << QByteArray("ok");
  // Only a NUL after CR is dropped; CR LF keeps both bytes. The NUL is added through bytes()
  // because a plain literal would end there.
  QTest::newRow("CR NUL is a bare CR before binary is agreed")
      << false << QByteArray("A\r", 2) + bytes({0}) + QByteArray("B\r\n") << QByteArray("A\rB\r\n");
  QTest::newRow("CR NUL stays as sent in binary mode")
      << true << QByteArray("A\r", 2) + bytes({0}) << QByteArray("A\r", 2) + bytes({0});
}

void TstTelnetCodec::dataSurvivesAnyTear() {
  QFETCH(bool, binary);
  QFETCH(QByteArray, server);
  QFETCH(QByteArray, data);
  // The server's WILL is what switches the receiving side to binary. It is fed whole, ahead of the
  // torn input.
  const QByteArray opening = binary ? cmd(T::WILL, T::kBinary) : QByteArray();
  // Every tear: each piece size, so a command, a doubled 0xFF or a subnegotiation is split at every byte.
  for (int chunk = 0; chunk <= server.size(); ++chunk) {
    TelnetCodec codec;
    codec.start();
    QByteArray ignored;
    codec.decode(opening, &ignored);
    const Fed fed = feed(codec, server, chunk);
    QVERIFY2(fed.data == data, qPrintable(QStringLiteral("pieces of %1: got %2").arg(chunk).arg(
                                   QString::fromLatin1(fed.data.toHex(' ')))));
  }
}

void TstTelnetCodec::lineSettings_data() {
  QTest::addColumn<QByteArray>("server");
  QTest::addColumn<bool>("confirmed");
  QTest::addColumn<bool>("differ");
  QTest::addColumn<int>("notifications");

  QTest::newRow("all acknowledged") << acks() << true << false << 0;
  QTest::newRow("all acknowledged, then notifications")
      << acks() + sub({106, 0}) + sub({107, 0x30}) << true << false << 2;
  QTest::newRow("baud rate acknowledged as another") << acks(9600) << false << true << 0;
  // One wrong value is enough to differ, even while the other settings are still unanswered.
  QTest::newRow("parity answered as even")
      << sub({T::kServerOffset + T::kSetParity, 3}) << false << true << 0;
  // The last acknowledgement is 7 bytes: three of opening, code, value, IAC and SE. Cutting it off
  // leaves a setting open, which is neither confirmed nor different.
  QTest::newRow("one setting missing") << acks().left(acks().size() - 7) << false << false << 0;
  QTest::newRow("a short baud-rate answer counts for nothing")
      << sub({T::kServerOffset + T::kSetBaudRate, 0x01, 0xc2}) << false << false << 0;
}

void TstTelnetCodec::lineSettings() {
  QFETCH(QByteArray, server);
  QFETCH(bool, confirmed);
  QFETCH(bool, differ);
  QFETCH(int, notifications);
  for (const int chunk : {0, 1, 3}) {
    TelnetCodec codec;
    codec.start();
    // The DO must come first to open the COM-PORT option. The settings it triggers land in
    // fed.answers, which negotiation() checks instead.
    const Fed fed = feed(codec, cmd(T::DO, T::kComPort) + server, chunk);
    QVERIFY(fed.data.isEmpty());
    QCOMPARE(codec.lineSettingsConfirmed(), confirmed);
    QCOMPARE(codec.settingsDiffer(), differ);
    QCOMPARE(codec.notifications(), notifications);
  }
}

void TstTelnetCodec::escapeDoublesEveryFf_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<QByteArray>("wire");
  QTest::newRow("no 0xFF") << QByteArray("#01A1\r") << QByteArray("#01A1\r");
  QTest::newRow("one") << bytes({'a', 0xff, 'b'}) << bytes({'a', 0xff, 0xff, 'b'});
  QTest::newRow("a run") << bytes({0xff, 0xff}) << bytes({0xff, 0xff, 0xff, 0xff});
  QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TstTelnetCodec::escapeDoublesEveryFf() {
  QFETCH(QByteArray, data);
  QFETCH(QByteArray, wire);
  QCOMPARE(TelnetCodec::escape(data), wire);
  // And the codec reads it back as the same data.
  TelnetCodec codec;
  QByteArray ignored;
  // Binary is agreed first so that CR handling cannot alter the comparison.
  codec.decode(cmd(T::WILL, T::kBinary), &ignored);
  QCOMPARE(codec.decode(wire, &ignored), data);
}

QTEST_GUILESS_MAIN(TstTelnetCodec)
#include "tst_telnet_codec.moc"
