#include "utils/file_path_helper.h"

#include <QDir>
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
