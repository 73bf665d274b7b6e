/*
 * Talks to the rack simulator as a console would, over a real pseudo-terminal or TCP connection
 * and in real time. Port is the client end. The earlier tests run the server object in this
 * process; the later ones start the simulator program and read from its first output line where to
 * connect. Either way the server must be up before a Port is opened. Port waits in poll() without
 * running Qt's event loop, so the in-process server has to answer without this thread's help,
 * while its signals are awaited with QTRY_COMPARE, which does run the loop.
 */
#include "sim_rack_server.h"

#include <QtTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace {

// The console's side of the pseudo-terminal, kept plain so the test depends on nothing but the sim.
class Port {
 public:
  explicit Port(const QString& path) { reopen(path); }
  // A TCP connection to the rack on this loopback port.
  explicit Port(int tcpPort) {
    // This socket stays blocking, unlike the terminal in reopen(); the reading methods poll first,
    // so they only read when something is there.
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(tcpPort));
    // A refused connection leaves the port closed, so isOpen() tells whether anything listens.
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
  }
  // The object owns its descriptor; a copy would close it a second time.
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  ~Port() { close(); }

  void reopen(const QString& path) {
    close();
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, whose hang-up
    // could signal the whole process. If the open fails, _fd is -1 and isOpen() is false.
    _fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  }
  void close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }
  bool isOpen() const { return _fd >= 0; }

  // A short write counts as a failure and is not retried.
  bool write(const QByteArray& bytes) { return ::write(_fd, bytes.constData(), size_t(bytes.size())) == bytes.size(); }

  // Everything up to and including the first CR, or what came before the time ran out.
  QByteArray readReply(int timeoutMs = 2000) {
    QDeadlineTimer deadline(timeoutMs);
    QByteArray got;
    while (!got.endsWith('\r') && !deadline.hasExpired()) {
      pollfd p{_fd, POLLIN, 0};
      // A timeout or an interrupted wait goes back to the deadline check. The wait is at least 1
      // ms, since with 0 the loop would spin through the last fraction of a millisecond.
      if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, n);
    }
    return got;
  }

  // True once the other side is gone: a hang-up, or a read that ends or fails.
  bool hungUpWithin(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      // poll() reports these two without being asked. A closed terminal shows up here; a TCP peer
      // that closed in good order shows up as a read of 0 bytes below.
      if (p.revents & (POLLHUP | POLLERR)) return true;
      char c;
      const ssize_t n = ::read(_fd, &c, 1);
      // Bytes still waiting are read one by one and thrown away until the end shows; EAGAIN only
      // means nothing is there yet.
      if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
    }
    return false;
  }

 private:
  int _fd = -1;
};

// Remote control stays at its default, off, so a test must send #00A1 first or set
// remoteControlAtStart.
SimRackConfig smallRack() {
  SimRackConfig config;
  config.rack = *parseSimRack(QStringLiteral("01:synq8,05:synq7"));
  return config;
}

}  // namespace

class TstSimServer : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void roundTripOverThePseudoTerminal() {
    SimRackServer server;
    server.setConfig(smallRack());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.isRunning());
    Port port(server.portPath());
    QVERIFY(port.isOpen());

    QVERIFY(port.write("%05A\r"));
    QCOMPARE(port.readReply(300), QByteArray());  // remote control is still off
    // Address 00 switches on the whole rack, yet only one reply comes back, from 01. That 05 is on
    // too shows in its next answer.
    QVERIFY(port.write("#00A1\r"));
    QCOMPARE(port.readReply(), QByteArray("$01A\r"));
    QVERIFY(port.write("%05A\r"));
    QCOMPARE(port.readReply(), QByteArray("$057A22B31C1C9\r"));
    QVERIFY(port.write("#01CVocal\r"));
    QCOMPARE(port.readReply(), QByteArray("$01C\r"));
    QCOMPARE(server.channelState(1)->settings.name, QByteArray("Vocal "));

    server.setChannelSilent(5, true);
    QVERIFY(port.write("%05A\r"));
    QCOMPARE(port.readReply(300), QByteArray());
    server.setChannelSilent(5, false);
    QVERIFY(port.write("%05A\r"));
    QCOMPARE(port.readReply(), QByteArray("$057A22B31C1C9\r"));

    server.setFaults({1.0, 0, 0});
    QVERIFY(port.write("%05A\r"));
    QCOMPARE(port.readReply(300), QByteArray());
    // The answer that silent receiver 05 withheld above is not in this count.
    QCOMPARE(server.stats().dropped, 1);
    server.setFaults({});

    // The console closes the port between scans; the rack keeps serving the next time it is opened.
    port.reopen(server.portPath());
    // The name written before the port was reopened is still there: closing the port does not
    // reset the rack.
    QVERIFY(port.write("%01C\r"));
    QCOMPARE(port.readReply(), QByteArray("$01Vocal \r"));
  }

  void replyWaitsForTheLatency() {
    SimRackConfig config = smallRack();
    config.remoteControlAtStart = true;
    config.timing.latencyUs = 40000;
    SimRackServer server;
    server.setConfig(config);
    QVERIFY(server.start());
    Port port(server.slavePath());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(port.write("%01C\r"));
    QCOMPARE(port.readReply(), QByteArray("$01CH 01 \r"));
    // 40000 us are 40000000 ns. The clock starts before the write, so it cannot read less than the
    // latency; there is no upper limit, as that would depend on the machine's load.
    QVERIFY2(clock.nsecsElapsed() >= 40000000, qPrintable(QString::number(clock.nsecsElapsed())));
  }

  void linkIsMadeAndTakenAway() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("rack"));
    SimRackConfig config = smallRack();
    config.linkPath = link;
    config.remoteControlAtStart = true;
    SimRackServer server;
    server.setConfig(config);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // With a link configured, portPath() names the link and slavePath() the device behind it.
    QCOMPARE(server.portPath(), link);
    QCOMPARE(QFile::symLinkTarget(link), server.slavePath());
    {
      Port port(link);
      QVERIFY(port.write("%01A\r"));
      QCOMPARE(port.readReply(), QByteArray("$018D1282CC8CC\r"));
    }
    server.stop();
    // isSymLink() looks at the link itself, so it would also notice one left behind that points to
    // nothing.
    QVERIFY(!QFileInfo(link).isSymLink());

    // A stale link from an earlier run is replaced; a real file is left alone.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), link));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QCOMPARE(QFile::symLinkTarget(link), server.slavePath());
    server.stop();
    QFile file(link);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // The same server and configuration worked a moment ago; only the regular file in the link's
    // place makes start() fail.
    QVERIFY(!server.start());
    QVERIFY2(server.errorString().contains(QStringLiteral("not a symbolic link")), qPrintable(server.errorString()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
  }

  void unplugHangsUpTheReader() {
    QTemporaryDir dir;
    SimRackConfig config = smallRack();
    config.linkPath = dir.filePath(QStringLiteral("rack"));
    SimRackServer server;
    server.setConfig(config);
    QVERIFY(server.start());
    QSignalSpy unplugged(&server, &SimRackServer::unplugged);
    Port port(server.slavePath());
    QVERIFY(port.write("#00A1\r"));
    QCOMPARE(port.readReply(), QByteArray("$01A\r"));

    server.unplug();
    QVERIFY(port.hungUpWithin(2000));
    // The hang-up reaches the port first; the signal is counted only once the event loop has run,
    // hence the waiting compare.
    QTRY_COMPARE(unplugged.count(), 1);
    QVERIFY(!server.isRunning());
    QVERIFY(!QFileInfo(config.linkPath).isSymLink());  // the device is gone, and so is its name
  }

  void unplugAfterATime() {
    SimRackConfig config = smallRack();
    config.unplugAfterMs = 150;
    SimRackServer server;
    server.setConfig(config);
    QVERIFY(server.start());
    QSignalSpy unplugged(&server, &SimRackServer::unplugged);
    Port port(server.slavePath());
    // Nobody calls unplug() here: the 150 ms run out during this wait, and 3 s leave room for a
    // slow machine.
    QVERIFY(port.hungUpWithin(3000));
    QTRY_COMPARE(unplugged.count(), 1);
  }

  void goesWithItsOwner() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("rack"));
    auto* owner = new QObject;
    auto* server = new SimRackServer(owner);
    SimRackConfig config = smallRack();
    config.linkPath = link;
    server->setConfig(config);
    QVERIFY(server->start());
    Port port(link);
    QVERIFY(port.isOpen());
    // Deleting the owner deletes the server as its child, with no stop() before it. The destructor
    // alone must remove the link and hang up the open port.
    delete owner;
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(port.hungUpWithin(2000));
  }

  void programServesAndPullsOutOnSigusr1() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("rack"));
    QProcess sim;
    // RFDESK_SIM_PROGRAM has to be a string literal, since QStringLiteral takes nothing else.
    sim.start(QStringLiteral(RFDESK_SIM_PROGRAM),
              {QStringLiteral("--rack"), QStringLiteral("03:synq6"), QStringLiteral("--link"), link,
               QStringLiteral("--no-byte-timing"), QStringLiteral("--latency"), QStringLiteral("0")});
    QVERIFY(sim.waitForStarted());
    // The program's first output line is the sign that it is serving; opening the link earlier
    // could find nothing there.
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 5000);
    QCOMPARE(sim.readLine().trimmed(), QFile::encodeName(link));
    Port port(link);
    QVERIFY(port.write("#00A1\r"));
    QCOMPARE(port.readReply(), QByteArray("$03A\r"));
    QVERIFY(port.write("%03A\r"));
    QCOMPARE(port.readReply(), QByteArray("$03A632F2FCFCF\r"));

    ::kill(pid_t(sim.processId()), SIGUSR1);
    QVERIFY(port.hungUpWithin(2000));
    QVERIFY(sim.waitForFinished(5000));
    // Unhandled, SIGUSR1 would kill the process, so a normal exit with code 0 shows that the
    // program caught it and shut down in order.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    // The closing summary counts the two exchanges above, so another request in this test changes
    // this text.
    QVERIFY(sim.readAllStandardError().contains("2 frames, 2 replies"));
  }

  // --listen serves the rack over TCP; a new console takes the line over from the one before.
  void programServesTcp() {
    QProcess sim;
    sim.start(QStringLiteral(RFDESK_SIM_PROGRAM),
              {QStringLiteral("--rack"), QStringLiteral("03:synq6"), QStringLiteral("--listen"),
               QStringLiteral("tcp://127.0.0.1:0"), QStringLiteral("--no-byte-timing"), QStringLiteral("--latency"),
               QStringLiteral("0")});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 5000);
    const QString url = QString::fromUtf8(sim.readLine().trimmed());
    QVERIFY2(url.startsWith(QStringLiteral("tcp://127.0.0.1:")), qPrintable(url));
    // Port 0 lets the system choose a free port, and the printed address carries the real one. The
    // text after the last colon is the number; toInt() gives 0 if it is none, which the next line
    // catches.
    const int tcpPort = url.section(u':', -1).toInt();
    QVERIFY(tcpPort > 0);

    Port first(tcpPort);
    QVERIFY(first.isOpen());
    QVERIFY(first.write("#00A1\r"));
    QCOMPARE(first.readReply(), QByteArray("$03A\r"));
    Port second(tcpPort);
    QVERIFY(second.isOpen());
    QVERIFY(first.hungUpWithin(2000));
    // No #00A1 on this connection: remote control belongs to the rack and outlasts the console
    // that switched it on.
    QVERIFY(second.write("%03A\r"));
    QCOMPARE(second.readReply(), QByteArray("$03A632F2FCFCF\r"));

    ::kill(pid_t(sim.processId()), SIGUSR1);  // the cable is pulled: the console's connection ends
    QVERIFY(second.hungUpWithin(2000));
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!Port(tcpPort).isOpen());  // and nothing listens any more
  }

  void programRefusesABadListenAddress_data() {
    QTest::addColumn<QString>("listen");
    QTest::newRow("no scheme") << "127.0.0.1:7000";
    QTest::newRow("no port") << "tcp://127.0.0.1";
    // Ports end at 65535.
    QTest::newRow("port out of range") << "tcp://127.0.0.1:70000";
  }
  void programRefusesABadListenAddress() {
    QFETCH(QString, listen);
    QProcess sim;
    sim.start(QStringLiteral(RFDESK_SIM_PROGRAM), {QStringLiteral("--listen"), listen});
    QVERIFY(sim.waitForFinished(5000));
    // The program must give up by itself, with code 2 for bad arguments, and not go on to serve.
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardError().contains("--listen wants"));
  }

  void programRefusesABadRack() {
    QProcess sim;
    sim.start(QStringLiteral(RFDESK_SIM_PROGRAM), {QStringLiteral("--rack"), QStringLiteral("01:synq9")});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardError().contains("unknown family"));
  }
};

// The tests need an application object for QProcess and the event loop, but no display. The moc
// output is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstSimServer)
#include "tst_sim_server.moc"
