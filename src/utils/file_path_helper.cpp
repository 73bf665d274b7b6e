#include "utils/file_path_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

bool FilePathHelper::createPathIfNotExistsNow(const QString& path) {
  if (path.isEmpty()) return false;
  return QDir().mkpath(path);
}

QString FilePathHelper::addExtensionIfNeeded(const QString& path) {
  if (path.endsWith(QStringLiteral(".json"))) return path;
  return path + QStringLiteral(".json");
}

QString FilePathHelper::appDataFolder() {
  QString base = qEnvironmentVariable("LOCALAPPDATA");
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return {};
  return QDir::cleanPath(base + QStringLiteral("/ORVIK/Rfdesk"));
}

bool FilePathHelper::writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  // Unbuffered, so a short write (disk full, size limit) shows in write()'s result instead of being lost in a
  // buffer flush that commit() would not report.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (error) *error = file.errorString();
    return false;
  }
  if (file.write(bytes) != bytes.size()) {
    if (error) *error = file.errorString().isEmpty() ? QStringLiteral("the disk is full") : file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

std::optional<QByteArray> FilePathHelper::readRegularFile(const QString& path, qint64 maxBytes, QString* error) {
  const auto fail = [error](const QString& why) -> std::optional<QByteArray> {
    if (error) *error = why;
    return std::nullopt;
  };
  const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(maxBytes);
  if (path.isEmpty()) return fail(QStringLiteral("no file name"));
  QFile file;
#ifdef Q_OS_UNIX
  if (!path.startsWith(u':')) {
    // Opened without blocking and checked on the open descriptor: a pipe swapped in after a look at the name
    // cannot stall us.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return fail(QStringLiteral("not a regular file"));
    }
    if (st.st_size > maxBytes) {
      ::close(fd);
      return fail(tooLarge);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      return fail(file.errorString());
    }
  }
#endif
  if (!file.isOpen()) {
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("no such file"));
    if (!info.isFile()) return fail(QStringLiteral("not a regular file"));
    if (info.size() > maxBytes) return fail(tooLarge);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  }
  // One byte more than allowed: a file that grew meanwhile, or one whose size the kernel does not report.
  QByteArray bytes = file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) return fail(file.errorString());
  if (bytes.size() > maxBytes) return fail(tooLarge);
  return bytes;
}
