#include "utils/file_path_helper.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

QCoro::Task<bool> FilePathHelper::createPathIfNotExists(const QString& path) {
  co_return createPathIfNotExistsNow(path);
}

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
