// A stand-in for systemd-logind on a private bus: hands out delay inhibitor locks and announces sleep and wake-up
// when told to. A lock counts as held until every copy of the descriptor handed out is closed, as with logind.
// Usage: fake_logind BUS_ADDRESS. Prints "ready" once it owns org.freedesktop.login1.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

class Logind : public QObject {
  Q_OBJECT
 public:
  ~Logind() override {
    for (int fd : _readEnds) ::close(fd);
  }

  // Returns the write end of a fresh pipe; its read end sees a hang-up once the client let go of every copy.
  QDBusUnixFileDescriptor inhibit(const QString& what, const QString& mode) {
    ++inhibitCalls;
    lastInhibit = what + u'/' + mode;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    _readEnds.push_back(fds[0]);
    QDBusUnixFileDescriptor lock(fds[1]);  // keeps its own duplicate
    ::close(fds[1]);
    return lock;
  }

  uint held() {
    std::vector<int> open;
    for (int fd : _readEnds) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)))
        ::close(fd);
      else
        open.push_back(fd);
    }
    _readEnds = std::move(open);
    return uint(_readEnds.size());
  }

  uint inhibitCalls = 0;
  QString lastInhibit;

 private:
  std::vector<int> _readEnds;
};

class ManagerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  explicit ManagerAdaptor(Logind* logind) : QDBusAbstractAdaptor(logind), _logind(logind) {}

 public Q_SLOTS:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
    Q_UNUSED(who)
    Q_UNUSED(why)
    return _logind->inhibit(what, mode);
  }

 Q_SIGNALS:
  void PrepareForSleep(bool start);

 private:
  Logind* _logind;
};

class ControlAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.rfdesk.test.LogindControl")
 public:
  ControlAdaptor(Logind* logind, ManagerAdaptor* manager)
      : QDBusAbstractAdaptor(logind), _logind(logind), _manager(manager) {}

 public Q_SLOTS:
  void EmitPrepareForSleep(bool start) { Q_EMIT _manager->PrepareForSleep(start); }
  uint HeldInhibitors() { return _logind->held(); }
  uint InhibitCalls() { return _logind->inhibitCalls; }
  QString LastInhibit() { return _logind->lastInhibit; }

 private:
  Logind* _logind;
  ManagerAdaptor* _manager;
};

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: fake_logind BUS_ADDRESS\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("bus"));
  Logind logind;
  auto* manager = new ManagerAdaptor(&logind);
  new ControlAdaptor(&logind, manager);
  if (!bus.isConnected() ||
      !bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAdaptors) ||
      !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
    std::fprintf(stderr, "fake_logind: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "fake_logind.moc"
