#include "sim_pty.h"

#include <QFile>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace {

QString systemError(const char* what) {
#ifndef _WIN32
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
#else
  return QString::fromLatin1(what);
#endif
}

}  // namespace

#ifndef _WIN32

bool SimPty::open(QString* error) {
  close();
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return (*error = systemError("posix_openpt")), false;
  char name[128] = {};
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    *error = systemError("preparing the pseudo-terminal");
    ::close(master);
    return false;
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    *error = systemError("opening the slave side");
    ::close(master);
    return false;
  }
  // Raw, so CR reaches the console as CR and nothing is echoed; the speed is only for tools that look at it.
  termios tio{};
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  _master = master;
  _slave = slave;
  _slavePath = QString::fromLocal8Bit(name);
  return true;
}

bool SimPty::makeLink(const QString& path, QString* error) {
  const QByteArray target = QFile::encodeName(_slavePath);
  const QByteArray link = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(link.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *error = QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(path);
    return false;
  }
  // Made beside and renamed over, so a reader never finds the path missing or half made.
  const QByteArray temp = link + ".tmp" + QByteArray::number(::getpid());
  ::unlink(temp.constData());
  if (::symlink(target.constData(), temp.constData()) != 0 || ::rename(temp.constData(), link.constData()) != 0) {
    *error = systemError(qPrintable(QStringLiteral("linking %1").arg(path)));
    ::unlink(temp.constData());
    return false;
  }
  _linkPath = path;
  return true;
}

void SimPty::close() {
  if (!_linkPath.isEmpty()) {
    // Somebody may have pointed the link elsewhere meanwhile (another rack); then it is theirs.
    const QByteArray link = QFile::encodeName(_linkPath);
    char target[512] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QFile::decodeName(QByteArray(target, n)) == _slavePath) ::unlink(link.constData());
    _linkPath.clear();
  }
  if (_slave >= 0) ::close(_slave);
  if (_master >= 0) ::close(_master);
  _slave = _master = -1;
}

#else  // Pseudo-terminals are a POSIX thing; on Windows the rack would need a virtual COM port pair instead.

bool SimPty::open(QString* error) {
  *error = systemError("the simulated rack needs pseudo-terminals, which this system does not have");
  return false;
}
bool SimPty::makeLink(const QString&, QString* error) { return open(error); }
void SimPty::close() {}

#endif
