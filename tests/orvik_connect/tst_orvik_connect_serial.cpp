#include "../log_tap.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "utils/vy_shared_preferences.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// The far end of a pseudo-terminal: the test plays the receiver rack on the master side.
class PtyPeer {
 public:
  PtyPeer() {
    _master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (_master < 0 || ::grantpt(_master) != 0 || ::unlockpt(_master) != 0) return;
    char name[PATH_MAX];
    if (::ptsname_r(_master, name, sizeof name) == 0) _path = QString::fromLocal8Bit(name);
  }
  ~PtyPeer() { closeMaster(); }
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  bool isValid() const { return _master >= 0 && !_path.isEmpty(); }
  QString path() const { return _path; }

  void write(const QByteArray& bytes) const {
    QCOMPARE_EQ(::write(_master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
  }

  // What the link wrote: reads until a CR has come or `waitMs` passed without any byte.
  QByteArray readFrame(int waitMs = 2000) const {
    QByteArray frame;
    while (!frame.endsWith('\r')) {
      pollfd fd{_master, POLLIN, 0};
      if (::poll(&fd, 1, waitMs) <= 0 || !(fd.revents & POLLIN)) break;
      char buffer[256];
      const ssize_t count = ::read(_master, buffer, sizeof buffer);
      if (count <= 0) break;
      frame.append(buffer, count);
    }
    return frame;
  }

  // Bytes waiting on the master, without waiting.
  QByteArray pending() const { return readFrame(0); }

  // The adapter is pulled out: the link's side of the terminal hangs up.
  void closeMaster() {
    if (_master >= 0) ::close(_master);
    _master = -1;
  }

 private:
  int _master = -1;
  QString _path;
};

bool openLink(OrvikConnectSerial& link, const QString& path) { return QCoro::waitFor(link.open(path)); }

}  // namespace

class TstOrvikConnectSerial : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void portLists_data();
  void portLists();
  void opensPseudoTerminal();
  void framesOnTheWire_data();
  void framesOnTheWire();
  void unplugReachesErrorHandlerOnce();
  void closeWhileReaderWaits();
  void chunksOfAClosedPortAreDropped();
  void reopenClosesThePreviousPort();
  void openFailuresSayWhy();

  void cleanup() {
    OrvikConnectSerial::setPortLister({});
    OrvikConnectSerial::setExtraPorts({});
    OrvikConnectSerial::setSavedPorts({});
  }
};

void TstOrvikConnectSerial::portLists_data() {
  QTest::addColumn<QStringList>("reported");
  QTest::addColumn<QStringList>("extra");
  QTest::addColumn<QStringList>("toTry");
  QTest::addColumn<QStringList>("saved");

  QTest::newRow("last reported tried first")
      << QStringList{"COM3", "COM7", "COM9"} << QStringList{} << QStringList{"COM9", "COM7", "COM3"} << QStringList{};
  QTest::newRow("single port") << QStringList{"COM3"} << QStringList{} << QStringList{"COM3"} << QStringList{};
  QTest::newRow("no ports") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
  QTest::newRow("Bluetooth after the first character left out")
      << QStringList{"COM4 Bluetooth", "COM5"} << QStringList{} << QStringList{"COM5"} << QStringList{};
  QTest::newRow("name beginning with Bluetooth tried")
      << QStringList{"Bluetooth-Incoming-Port", "COM5"} << QStringList{}
      << QStringList{"COM5", "Bluetooth-Incoming-Port"} << QStringList{};
  QTest::newRow("extra ports tried first")
      << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << QStringList{"/tmp/rack", "/dev/pts/7"}
      << QStringList{"/dev/pts/7", "/tmp/rack", "/dev/ttyUSB1", "/dev/ttyUSB0"} << QStringList{};
  QTest::newRow("extra port also reported is listed once")
      << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << QStringList{"/dev/ttyUSB0"}
      << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << QStringList{};
  QTest::newRow("extra port keeps a Bluetooth name")
      << QStringList{} << QStringList{"/dev/rfcomm-Bluetooth"} << QStringList{"/dev/rfcomm-Bluetooth"} << QStringList{};
  QTest::newRow("saved network ports between the system's and the extra ones")
      << QStringList{"/dev/ttyUSB0"} << QStringList{"/tmp/rack"}
      << QStringList{"/tmp/rack", "rfc2217://10.0.0.9:2001", "tcp://rack.local:2000", "/dev/ttyUSB0"}
      << QStringList{"tcp://rack.local:2000", "rfc2217://10.0.0.9:2001"};
  QTest::newRow("a saved port also given on the command line is listed once, as given there")
      << QStringList{} << QStringList{"tcp://rack.local:2000"}
      << QStringList{"tcp://rack.local:2000", "tcp://10.0.0.9:2001"}
      << QStringList{"tcp://rack.local:2000", "tcp://10.0.0.9:2001"};
  QTest::newRow("only network ports are kept, each once")
      << QStringList{"/dev/ttyUSB0"} << QStringList{}
      << QStringList{"tcp://rack.local:2000", "/dev/ttyUSB0"}
      << QStringList{"/dev/ttyUSB0", "tcp://rack.local:2000", " tcp://rack.local:2000 ", ""};
}

void TstOrvikConnectSerial::portLists() {
  QFETCH(QStringList, reported);
  QFETCH(QStringList, extra);
  QFETCH(QStringList, toTry);
  QFETCH(QStringList, saved);
  OrvikConnectSerial::setPortLister([reported] { return reported; });
  OrvikConnectSerial::setExtraPorts(extra);
  QVERIFY(OrvikConnectSerial::setSavedPorts(saved));
  OrvikConnectSerial link;
  QCOMPARE(link.getConnectableAddress(), toTry);
  // The kept list is what the next start reads back from the settings store.
  const QStringList kept = OrvikConnectSerial::savedPorts();
  OrvikConnectSerial::setSavedPorts({});
  VySharedPreferences::resetSharedForTesting();
  OrvikConnectSerial::loadSavedPorts();
  QCOMPARE(OrvikConnectSerial::savedPorts(), QStringList());
  QVERIFY(OrvikConnectSerial::setSavedPorts(kept));
  VySharedPreferences::resetSharedForTesting();
  OrvikConnectSerial::loadSavedPorts();
  QCOMPARE(OrvikConnectSerial::savedPorts(), kept);
}

void TstOrvikConnectSerial::opensPseudoTerminal() {
  PtyPeer peer;
  QVERIFY(peer.isValid());
  OrvikConnectSerial link;
  QVERIFY(!link.getName());
  LogTap log;
  QVERIFY(openLink(link, peer.path()));
  QVERIFY(link.isOpen());
  QCOMPARE(link.getName(), std::optional<QString>(peer.path()));
  QVERIFY(link.lastOpenError().isEmpty());
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(log.count(QStringLiteral("[open] ") + peer.path() + QStringLiteral(", Description = ")), 1);
  QCOMPARE(log.count(QStringLiteral("[open] ") + peer.path() + QStringLiteral(" success")), 1);
}

void TstOrvikConnectSerial::framesOnTheWire_data() {
  QTest::addColumn<QString>("request");
  QTest::addColumn<QList<QByteArray>>("replyChunks");  // written by the peer one after another
  QTest::addColumn<QString>("recvData");

  using Chunks = QList<QByteArray>;
  QTest::newRow("model read") << "%01A\r" << Chunks{"$01SYNQ8\r"} << "$01SYNQ8";
  QTest::newRow("reply torn across writes") << "%05N\r" << Chunks{"$0", "5A1B2", "C3\r"} << "$05A1B2C3";
  // A cooked or flow-controlled line would turn CR into NL or swallow XON/XOFF and 0xff.
  QTest::newRow("raw bytes both ways") << "#12C\x13\x11\r" << Chunks{"$12\x11\x13\xff\n\r"}
                                       << QStringLiteral("$12\u0011\u0013\u00ff\n");
  QTest::newRow("broadcast") << "#00A1\r" << Chunks{"$01A\r"} << "$01A\r";
  // Bytes that cannot start a frame never reach the link, not even a broadcast's wait for any answer.
  QTest::newRow("noise before a broadcast's answer") << "#00A1\r" << Chunks{"\x06\x13", "$01A\r"} << "$01A\r";
}

void TstOrvikConnectSerial::framesOnTheWire() {
  QFETCH(QString, request);
  QFETCH(QList<QByteArray>, replyChunks);
  QFETCH(QString, recvData);

  PtyPeer peer;
  QVERIFY(peer.isValid());
  OrvikConnectSerial link;
  QVERIFY(openLink(link, peer.path()));
  LogTap log;

  auto task = link.send(request, 1000);
  // The frame is handed to the system before send() first suspends.
  QCOMPARE(peer.readFrame(), OrvikCommand::toBytes(request));
  for (const QByteArray& chunk : replyChunks) {
    peer.write(chunk);
    QThread::msleep(5);
  }
  const OrvikCommand reply = QCoro::waitFor(task);
  QCOMPARE(reply.status, OrvikCmdStatus::success);
  QCOMPARE(reply.recvData, recvData);
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(log.count(QStringLiteral("[0:send] Hex: ") + OrvikCommand::toHexString(OrvikCommand::toBytes(request))), 1);
}

void TstOrvikConnectSerial::unplugReachesErrorHandlerOnce() {
  PtyPeer peer;
  QVERIFY(peer.isValid());
  OrvikConnectSerial link;
  QVERIFY(openLink(link, peer.path()));
  QSignalSpy errors(&link, &OrvikConnectSerial::receivedError);
  LogTap log;

  auto inFlight = link.send(QStringLiteral("%01A\r"), 300);
  QCOMPARE(peer.readFrame(), QByteArray("%01A\r"));
  peer.closeMaster();

  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 1000);
  QVERIFY2(errors.at(0).at(0).toString().contains(QStringLiteral("disconnected")),
           qPrintable(errors.at(0).at(0).toString()));
  QCOMPARE(QCoro::waitFor(inFlight).status, OrvikCmdStatus::timeout);

  // Nothing more is written, and the error is not repeated across further wait slices.
  const OrvikCommand after = QCoro::waitFor(link.send(QStringLiteral("%01A\r"), 80));
  QCOMPARE(after.status, OrvikCmdStatus::unknown);
  QTest::qWait(2 * SerialReader::kWaitSliceMs);
  QCOMPARE(errors.count(), 1);
  QVERIFY(link.isOpen());  // the owner decides when to close
  link.close();
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(log.count(QStringLiteral("[1:send] Hex:")), 0);
}

void TstOrvikConnectSerial::closeWhileReaderWaits() {
  PtyPeer peer;
  QVERIFY(peer.isValid());
  OrvikConnectSerial link;
  QSignalSpy errors(&link, &OrvikConnectSerial::receivedError);
  QVERIFY(openLink(link, peer.path()));
  QTest::qWait(50);  // the reader is now inside a wait slice

  link.close();
  QVERIFY(!link.isOpen());
  QVERIFY(!link.getName());
  link.close();  // twice is harmless

  LogTap log;
  const OrvikCommand sent = QCoro::waitFor(link.send(QStringLiteral("%01A\r"), 80, 1000));
  QCOMPARE(sent.status, OrvikCmdStatus::unknown);
  QCOMPARE(peer.pending(), QByteArray());
  QTest::qWait(50);
  QCOMPARE(errors.count(), 0);  // a closed port is not an unplugged one
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(log.count(QStringLiteral("[send] delayed")), 0);
}

void TstOrvikConnectSerial::chunksOfAClosedPortAreDropped() {
  PtyPeer peer;
  QVERIFY(peer.isValid());
  OrvikConnectSerial link;
  QVERIFY(openLink(link, peer.path()));
  LogTap log;

  // The reader has posted these bytes, but the UI thread has not run them yet when the port is closed and
  // opened again.
  peer.write("$01STALE\r");
  QThread::msleep(300);
  link.close();
  QVERIFY(openLink(link, peer.path()));
  QTest::qWait(50);
  // A stale reply that got through would arrive with no transaction waiting and be counted as late.
  QCOMPARE(link.lateReplies(), 0);
  const int staleChunks = log.count(QStringLiteral("[received]"));

  // The reopened port works.
  auto task = link.send(QStringLiteral("%01A\r"), 1000);
  QCOMPARE(peer.readFrame(), QByteArray("%01A\r"));
  peer.write("$01FRESH\r");
  QCOMPARE(QCoro::waitFor(task).recvData, QStringLiteral("$01FRESH"));
  QCOMPARE(link.lateReplies(), 0);
  SKIP_LOG_TEXT_CHECKS();
  QCOMPARE(staleChunks, 0);
}

void TstOrvikConnectSerial::reopenClosesThePreviousPort() {
  PtyPeer first, second;
  QVERIFY(first.isValid() && second.isValid());
  OrvikConnectSerial link;
  QVERIFY(openLink(link, first.path()));
  QVERIFY(openLink(link, second.path()));
  QCOMPARE(link.getName(), std::optional<QString>(second.path()));

  // The first port is free again: another link can take it.
  OrvikConnectSerial other;
  QVERIFY(openLink(other, first.path()));

  auto task = link.send(QStringLiteral("%02A\r"), 1000);
  QCOMPARE(second.readFrame(), QByteArray("%02A\r"));
  QCOMPARE(first.pending(), QByteArray());
  second.write("$02OK\r");
  QCOMPARE(QCoro::waitFor(task).status, OrvikCmdStatus::success);
}

void TstOrvikConnectSerial::openFailuresSayWhy() {
  PtyPeer peer;
  QVERIFY(peer.isValid());
  OrvikConnectSerial holder;
  QVERIFY(openLink(holder, peer.path()));

  const struct {
    QString path;
    QString words;
  } cases[] = {
      {QStringLiteral("/dev/rfdesk-no-such-port"), QStringLiteral("does not exist")},
      {peer.path(), QStringLiteral("is busy: another program is using it")},
      {QStringLiteral("/dev/null"), QStringLiteral("is not a serial port")},
  };
  for (const auto& c : cases) {
    OrvikConnectSerial link;
    QVERIFY2(!openLink(link, c.path), qPrintable(c.path));
    QVERIFY(!link.isOpen());
    QVERIFY(!link.getName());
    QVERIFY2(link.lastOpenError().contains(c.words), qPrintable(link.lastOpenError()));
  }
  // As root the tests cannot be refused a port, so the wording for that case is checked directly: it names the
  // group owning the node, read from the node itself.
  QTemporaryFile node;
  QVERIFY(node.open());
  const QString group = serialPortGroup(node.fileName());
  QVERIFY(!group.isEmpty());
  const ::group* own = ::getgrgid(::getegid());
  QVERIFY(own);
  QCOMPARE(group, QString::fromLocal8Bit(own->gr_name));
  QVERIFY(describeSerialOpenError(node.fileName(), EACCES)
              .contains(QStringLiteral("in the %1 group (sudo usermod -aG %1 $USER").arg(group)));
  // A node that cannot be read falls back to the usual serial group.
  QVERIFY(serialPortGroup(QStringLiteral("/dev/rfdesk-no-such-port")).isEmpty());
  QVERIFY(describeSerialOpenError(QStringLiteral("/dev/rfdesk-no-such-port"), EACCES)
              .contains(QStringLiteral("dialout group")));
}

QTEST_GUILESS_MAIN(TstOrvikConnectSerial)
#include "tst_orvik_connect_serial.moc"
