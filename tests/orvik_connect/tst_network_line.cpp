/*
 * Tests serial lines that run over TCP, either raw or with the RFC 2217 telnet option. In the
 * lower tests openNetworkLine blocks on a thread of its own while the test plays the server
 * through Listener, whose accept has to succeed before anything is sent or read. The upper tests
 * drive OrvikConnectSerial on the event loop, against a simulated rack or a listener that never
 * answers. Failures are checked by their wording, which has to begin with the name of the line.
 */
#include "../flood_peer.h"
#include "orvik_connect/network_line.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/telnet_codec.h"
#include "sim_rack_server.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

// Lets the enum be a column type in a test table, whose cells are stored by meta type.
Q_DECLARE_METATYPE(FloodPeer::Kind)

namespace {

using T = TelnetCodec;

// Takes ints, so that telnet codes above 127 can be listed without a cast at each call.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (const int v : values) out.append(char(v));
  return out;
}
QByteArray cmd(int verb, int option) { return bytes({T::IAC, verb, option}); }
// Only the payload is escaped, which doubles a 0xFF inside it. The IAC bytes of the frame must
// stay single, or they would be read as data.
QByteArray sub(std::initializer_list<int> payload) {
  return bytes({T::IAC, T::SB, T::kComPort}) + T::escape(bytes(payload)) + bytes({T::IAC, T::SE});
}
// Builds the server's confirmations of all five settings; a server's code is the client's code
// plus kServerOffset. The baud rate goes out with its highest byte first, so 115200 becomes 00 01
// C2 00.
QByteArray acks(int baud = 115200) {
  return sub({T::kServerOffset + T::kSetBaudRate, (baud >> 24) & 0xff, (baud >> 16) & 0xff, (baud >> 8) & 0xff,
              baud & 0xff}) +
         sub({T::kServerOffset + T::kSetDataSize, 8}) + sub({T::kServerOffset + T::kSetParity, 1}) +
         sub({T::kServerOffset + T::kSetStopSize, 1}) + sub({T::kServerOffset + T::kSetControl, 1});
}

// A loopback listening socket the test answers on by hand, one connection at a time.
class Listener {
 public:
  explicit Listener(int backlog = 4) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 at bind, so the system picks a free one and getsockname reads it back.
    // If a step fails, _port stays 0.
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_fd, backlog) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    _port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (_client >= 0) ::close(_client);
    for (int fd : _fillers) ::close(fd);
    if (_fd >= 0) ::close(_fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return _port; }
  QString url(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(_port); }

  // Makes the accept queue full, so a further connection attempt hangs like one to a silent host.
  void fillQueue() {
    // Linux still queues one connection with a backlog of 0, so one attempt is not sure to fill
    // the queue. The listener has to be built with 0, because the default of 4 leaves room for
    // both.
    for (int i = 0; i < 2; ++i) {
      // The sockets are non-blocking because an attempt on the full queue would otherwise hang the
      // test itself.
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(quint16(_port));
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      // The sockets stay open until the destructor, so that they go on holding their places.
      _fillers << fd;
    }
  }

  bool accept(int waitMs = 3000) {
    // Polling first turns a client that never comes into a failure after waitMs instead of an
    // endless wait.
    pollfd fds{_fd, POLLIN, 0};
    if (::poll(&fds, 1, waitMs) <= 0) return false;
    _client = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
    return _client >= 0;
  }
  void send(const QByteArray& data) const {
    // MSG_NOSIGNAL makes a send to a closed connection return an error; without it SIGPIPE would
    // end the test program.
    QCOMPARE(::send(_client, data.constData(), size_t(data.size()), MSG_NOSIGNAL), ssize_t(data.size()));
  }
  // Reads until `enough` holds for what came, or waitMs passed without a byte.
  QByteArray readUntil(const std::function<bool(const QByteArray&)>& enough, int waitMs = 2000) const {
    QByteArray got;
    // TCP may split or join what was sent, so the condition is tested on everything collected so
    // far, not on the latest piece.
    while (!enough(got)) {
      pollfd fds{_client, POLLIN, 0};
      if (::poll(&fds, 1, waitMs) <= 0) break;
      char buffer[1024];
      const ssize_t n = ::recv(_client, buffer, sizeof buffer, 0);
      // 0 means that the other side closed and a negative value is an error; in both cases the
      // caller gets what had arrived.
      if (n <= 0) break;
      got.append(buffer, n);
    }
    return got;
  }
  // The condition never holds, so this collects until ms have passed in silence. That makes it fit
  // for checking that nothing else was sent.
  QByteArray readFor(int ms) const {
    return readUntil([](const QByteArray&) { return false; }, ms);
  }
  void closeClient() {
    ::close(_client);
    // Without the reset the destructor would close the number a second time, when it may already
    // belong to another socket.
    _client = -1;
  }

 private:
  int _fd = -1;
  int _port = 0;
  int _client = -1;
  QList<int> _fillers;
};

// A port nobody listens on: bound once, then given back.
int closedPort() {
  Listener listener;
  return listener.port();
}

// Opens on a thread, as the link does, while the test plays the server.
std::future<SerialLine::OpenResult> openAsync(const QString& name, int timeoutMs = 3000) {
  // The async policy is needed: a deferred call would start only at get(), and the test would wait
  // for a client that never connects. The name is captured by value because the thread may outlive
  // the caller's string.
  return std::async(std::launch::async, [name, timeoutMs] { return openNetworkLine(name, {}, timeoutMs); });
}

// Reads from the line until `want` bytes of data came or a second passed.
QByteArray readData(SerialLine& line, qsizetype want) {
  QByteArray data;
  QString error;
  // 20 reads of 50 ms make up the second. The last chunk is kept whole, so the result may be
  // longer than want.
  for (int i = 0; i < 20 && data.size() < want; ++i) {
    QByteArray chunk;
    if (line.read(&chunk, &error, 50) == SerialLine::ReadResult::failed) break;
    data += chunk;
  }
  return data;
}

}  // namespace

class TstNetworkLine : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void addresses_data();
  void addresses();
  void connectFailuresSayWhy_data();
  void connectFailuresSayWhy();
  void rfc2217SetUp_data();
  void rfc2217SetUp();
  void rfc2217SetUpKeepsItsLimit_data();
  void rfc2217SetUpKeepsItsLimit();
  void rfc2217DataBothWays();
  void rawTcpFramesAndDrop();
  void openDoesNotHoldTheEventLoop();
  void linkDestroyedWhileConnecting();
};

void TstNetworkLine::addresses_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<bool>("rfc2217");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("port");

  QTest::newRow("raw") << "tcp://10.0.0.5:2000" << true << false << "10.0.0.5" << 2000;
  QTest::newRow("rfc2217 with a name") << "rfc2217://rack-room.local:7001" << true << true << "rack-room.local" << 7001;
  QTest::newRow("scheme in capitals") << "TCP://rack:1" << true << false << "rack" << 1;
  // The brackets are removed from the host. 65535 is the highest port, and a row below checks that
  // 65536 is refused.
  QTest::newRow("bracketed IPv6") << "tcp://[::1]:65535" << true << false << "::1" << 65535;
  QTest::newRow("trailing slash") << "tcp://rack:2000/" << true << false << "rack" << 2000;
  QTest::newRow("no port") << "tcp://rack" << false << false << "" << 0;
  QTest::newRow("port zero") << "tcp://rack:0" << false << false << "" << 0;
  QTest::newRow("port too large") << "tcp://rack:65536" << false << false << "" << 0;
  QTest::newRow("port not a number") << "tcp://rack:http" << false << false << "" << 0;
  QTest::newRow("no host") << "tcp://:2000" << false << false << "" << 0;
  // Without brackets the colon before the port can't be told from those of the address, so this
  // form is refused.
  QTest::newRow("bare IPv6") << "tcp://::1:2000" << false << false << "" << 0;
  QTest::newRow("unclosed bracket") << "tcp://[::1:2000" << false << false << "" << 0;
  QTest::newRow("a path") << "tcp://rack/x:2000" << false << false << "" << 0;
}

void TstNetworkLine::addresses() {
  QFETCH(QString, name);
  QFETCH(bool, valid);
  QFETCH(bool, rfc2217);
  QFETCH(QString, host);
  QFETCH(int, port);
  // The scheme alone decides here: malformed addresses count as network names as well, so that
  // they get an address error.
  QVERIFY(NetworkAddress::isNetworkName(name));
  QString error;
  const std::optional<NetworkAddress> address = NetworkAddress::parse(name, &error);
  QCOMPARE(address.has_value(), valid);
  if (!valid) {
    QVERIFY(error.startsWith(name));
    // A malformed address fails the open with the same words, without touching the network.
    QCOMPARE(openNetworkLine(name, {}).error, error);
    return;
  }
  QCOMPARE(address->kind == NetworkAddress::Kind::rfc2217, rfc2217);
  QCOMPARE(address->host, host);
  QCOMPARE(int(address->port), port);
}

void TstNetworkLine::connectFailuresSayWhy_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("words");

  QTest::newRow("nobody listens") << QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort()) << "connection refused";
  QTest::newRow("nobody listens, telnet")
      << QStringLiteral("rfc2217://127.0.0.1:%1").arg(closedPort()) << "connection refused";
  // The top-level domain invalid is reserved and never resolves, so this row doesn't depend on the
  // network the test runs in.
  QTest::newRow("unknown host") << "tcp://no-such-rack.invalid:2000"
                                << "name not found";
  QTest::newRow("silent host") << "" << "timed out";  // filled in by the test: a listener that never accepts
}

void TstNetworkLine::connectFailuresSayWhy() {
  QFETCH(QString, name);
  QFETCH(QString, words);
  Listener silent(0);
  if (name.isEmpty()) {
    // The queue is filled only for the silent row. The attempt then hangs until the 400 ms limit
    // given to the open below.
    silent.fillQueue();
    name = silent.url("tcp");
  }
  const SerialLine::OpenResult result = openNetworkLine(name, {}, 400);
  QVERIFY(!result.line);
  QVERIFY2(result.error.startsWith(name + u':'), qPrintable(result.error));
  QVERIFY2(result.error.contains(words), qPrintable(result.error));
}

void TstNetworkLine::rfc2217SetUp_data() {
  QTest::addColumn<QByteArray>("answer");  // the server's reply to the client's opening
  QTest::addColumn<QString>("words");      // in the error; empty: the line opens

  QTest::newRow("agrees and confirms") << cmd(T::DO, T::kComPort) + cmd(T::WILL, T::kBinary) + acks() << QString();
  // The DO alone is not enough; the line opens only after the settings are confirmed too, as the
  // row without confirmations shows.
  QTest::newRow("confirmations torn and mixed with notifications")
      << cmd(T::DO, T::kComPort) + sub({106, 0x60}) + acks() + sub({107, 0x30}) << QString();
  QTest::newRow("refuses the option") << cmd(T::DONT, T::kComPort) << "refused";
  // Everything but the baud rate is confirmed as asked, so the error must come from comparing the
  // confirmed value.
  QTest::newRow("sets another baud rate") << cmd(T::DO, T::kComPort) + acks(9600) << "cannot set";
  QTest::newRow("agrees, never confirms") << cmd(T::DO, T::kComPort) << "timed out";
  QTest::newRow("says nothing") << QByteArray() << "timed out";
}

void TstNetworkLine::rfc2217SetUp() {
  QFETCH(QByteArray, answer);
  QFETCH(QString, words);
  Listener server;
  const QString name = server.url("rfc2217");
  auto opening = openAsync(name, 600);
  QVERIFY(server.accept());
  // The server waits for the client's offer before it answers. What is read here is used up, so
  // the later read sees only what the client sent afterwards.
  const QByteArray hello = server.readUntil([](const QByteArray& got) { return got.contains(cmd(T::WILL, T::kComPort)); });
  QVERIFY(hello.contains(cmd(T::WILL, T::kComPort)));
  // Frames are cut at arbitrary places, so the decoder has to keep its state between reads. The
  // longest answer is 55 bytes, 11 pieces with about 22 ms of pauses, far below the limit of 600
  // ms.
  for (qsizetype at = 0; at < answer.size(); at += 5) {  // torn into pieces of 5 bytes
    server.send(answer.mid(at, 5));
    QThread::msleep(2);
  }
  // get() waits until the open has ended, and it can be called only once for each future.
  const SerialLine::OpenResult result = opening.get();
  if (words.isEmpty()) {
    QVERIFY2(result.line, qPrintable(result.error));
    // The client asked for 115200 8N1 without flow control once the server agreed.
    const QByteArray settings = server.readFor(100);
    // The settings must carry the same four bytes that acks confirms, with the highest first.
    QVERIFY(settings.contains(sub({T::kSetBaudRate, 0x00, 0x01, 0xc2, 0x00})));
    QVERIFY(settings.contains(sub({T::kSetControl, 1})));
  } else {
    QVERIFY(!result.line);
    QVERIFY2(result.error.startsWith(name + u':') && result.error.contains(words), qPrintable(result.error));
  }
}

void TstNetworkLine::rfc2217SetUpKeepsItsLimit_data() {
  QTest::addColumn<FloodPeer::Kind>("kind");
  QTest::addColumn<QString>("words");
  QTest::newRow("a flood of data") << FloodPeer::Kind::noise << "";
  QTest::newRow("a subnegotiation without end") << FloodPeer::Kind::telnetSubnegotiation << "subnegotiation";
}

// Whatever the server sends, and however fast, the set-up ends at its limit.
void TstNetworkLine::rfc2217SetUpKeepsItsLimit() {
  QFETCH(FloodPeer::Kind, kind);
  QFETCH(QString, words);
  std::future<SerialLine::OpenResult> opening;  // before the peer: it goes after it, once the peer stopped sending
  FloodPeer peer(kind);
  QVERIFY(peer.listening());
  const QString name = peer.url("rfc2217");
  QElapsedTimer clock;
  clock.start();
  opening = openAsync(name, 600);
  // The wait is bounded because get() would block for good if the open never came back.
  QVERIFY(opening.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
  const qint64 took = clock.elapsed();
  const SerialLine::OpenResult result = opening.get();
  QVERIFY(!result.line);
  // If the peer had sent nothing, this would only repeat the case of a silent server.
  QVERIFY(peer.bytesSent() > 0);
  // The limit is 600 ms; the rest of the 2 s is allowance for a slow machine.
  QVERIFY2(took < 2000, qPrintable(QString::number(took)));
  QVERIFY2(result.error.startsWith(name + u':') && result.error.contains(words), qPrintable(result.error));
  // An endless subnegotiation breaks the protocol, so the message must also put the blame on the
  // server.
  if (kind == FloodPeer::Kind::telnetSubnegotiation) QVERIFY(result.error.contains(QStringLiteral("fault of the server")));
}

void TstNetworkLine::rfc2217DataBothWays() {
  Listener server;
  auto opening = openAsync(server.url("rfc2217"));
  QVERIFY(server.accept());
  server.readUntil([](const QByteArray& got) { return got.contains(cmd(T::WILL, T::kComPort)); });
  // The first reply rides in with the confirmations.
  server.send(cmd(T::DO, T::kComPort) + cmd(T::WILL, T::kBinary) + acks() + "$01");
  SerialLine::OpenResult opened = opening.get();
  QVERIFY2(opened.line, qPrintable(opened.error));
  SerialLine& line = *opened.line;
  // Reads the settings away, so that the later checks see only what the client sends from then on.
  server.readFor(50);  // the settings

  // A reply torn inside a notification and inside a doubled 0xFF; an option we do not know asked for between.
  server.send(QByteArray("A") + sub({107, 0x10}).left(4));
  // The pause makes it likely that the client reads the halves separately. The cut falls after
  // IAC, SB, the option and 107, before the value.
  QThread::msleep(5);
  server.send(sub({107, 0x10}).mid(4) + bytes({T::IAC}));
  QThread::msleep(5);
  server.send(bytes({T::IAC}) + cmd(T::DO, 24) + "\r");
  // The six bytes are $01, A, one 0xFF from the doubled pair, and the carriage return. The
  // notification and the option request must leave no trace in the data.
  QCOMPARE(readData(line, 6), QByteArray("$01A\xff\r"));
  // The unknown option is refused, and that is the whole reply: the notification gets no answer.
  QCOMPARE(server.readFor(100), cmd(T::WONT, 24));

  QVERIFY(line.write(QByteArray("#01\xff\r")).isNull());
  // The 0xFF is doubled on the wire, as telnet would otherwise take it for the start of a command.
  QCOMPARE(server.readFor(100), QByteArray("#01\xff\xff\r"));

  // The server goes away: the reader fails, naming the line.
  server.closeClient();
  QByteArray chunk;
  QString error;
  SerialLine::ReadResult result = SerialLine::ReadResult::idle;
  // The close may not be seen by the first read, so idle results are passed over for up to a
  // second.
  for (int i = 0; i < 20 && result != SerialLine::ReadResult::failed; ++i) result = line.read(&chunk, &error, 50);
  QCOMPARE(result, SerialLine::ReadResult::failed);
  QVERIFY2(error.startsWith(line.name()) && error.contains(QStringLiteral("disconnected")), qPrintable(error));
}

void TstNetworkLine::rawTcpFramesAndDrop() {
  SimRackServer rack;
  SimRackConfig config;
  config.listenHost = QStringLiteral("127.0.0.1");
  // Port 0 lets the system choose a free port; portPath gives the real one after the start.
  config.listenPort = 0;
  config.remoteControlAtStart = true;
  rack.setConfig(config);
  QVERIFY2(rack.start(), qPrintable(rack.errorString()));
  QVERIFY(rack.portPath().startsWith(QStringLiteral("tcp://127.0.0.1:")));

  OrvikConnectSerial link;
  QSignalSpy errors(&link, &OrvikConnectSerial::receivedError);
  // waitFor keeps the event loop running until the task ends, so the link and the simulated rack
  // can both work on this thread.
  QVERIFY2(QCoro::waitFor(link.open(rack.portPath())), qPrintable(link.lastOpenError()));
  QCOMPARE(link.getName(), std::optional<QString>(rack.portPath()));
  const OrvikCommand reply = QCoro::waitFor(link.send(QStringLiteral("%01A\r"), 1000));
  QCOMPARE(reply.status, OrvikCmdStatus::success);
  QVERIFY(reply.recvData.startsWith(QStringLiteral("$01")));
  // Exactly one frame must reach the rack; a repeated command would show up here.
  QCOMPARE(rack.countFrames("%01A"), 1);

  // The rack's cable is pulled: one error naming the line, and nothing more is written.
  rack.unplug();
  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 5000);
  QVERIFY2(errors.at(0).at(0).toString().startsWith(rack.portPath()), qPrintable(errors.at(0).at(0).toString()));
  // With the line gone no reply can come, so the command ends as unknown instead of success.
  QCOMPARE(QCoro::waitFor(link.send(QStringLiteral("%01A\r"), 80)).status, OrvikCmdStatus::unknown);

  // A new open of the same port names why it cannot reach it.
  QVERIFY(!QCoro::waitFor(link.open(rack.portPath())));
  QVERIFY2(link.lastOpenError().contains(QStringLiteral("connection refused")), qPrintable(link.lastOpenError()));
}

void TstNetworkLine::openDoesNotHoldTheEventLoop() {
  Listener silent(0);
  silent.fillQueue();
  OrvikConnectSerial link;
  int ticks = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
  ticker.start(50);
  // The open's own time limit ends it; the test's limit is only a backstop.
  QElapsedTimer clock;
  clock.start();
  // waitFor runs the event loop, so the ticker can fire as long as open itself doesn't block this
  // thread.
  const bool opened = QCoro::waitFor(link.open(silent.url("tcp")));
  QVERIFY(!opened);
  QVERIFY2(link.lastOpenError().contains(QStringLiteral("timed out")), qPrintable(link.lastOpenError()));
  QVERIFY(clock.elapsed() < 10000);
  // Timers kept firing during the wait: about 60 of them in 3 s; a blocked loop gives 0 or 1.
  QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

void TstNetworkLine::linkDestroyedWhileConnecting() {
  Listener silent(0);
  silent.fillQueue();
  // The link is on the heap so that the test can destroy it while its open is still pending.
  auto* link = new OrvikConnectSerial;
  QCoro::Task<bool> opening = link->open(silent.url("tcp"));
  // Gives the open time to get under way; the full queue makes sure it is still connecting when
  // the link is deleted.
  QTest::qWait(50);
  delete link;
  // The task outlives its link and still has to finish, with false, instead of waiting forever or
  // using the deleted object.
  QVERIFY(!QCoro::waitFor(opening));
}

// No widgets are used, so a core application is enough, and the tests run without a display.
QTEST_GUILESS_MAIN(TstNetworkLine)
#include "tst_network_line.moc"
