#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class FilePathHelper {
 public:
  // Creates `path` and every missing parent folder. Yields false when it could not be created.
  static QCoro::Task<bool> createPathIfNotExists(const QString& path);
  static bool createPathIfNotExistsNow(const QString& path);

  // `path` unchanged when it ends with ".json", otherwise `path` + ".json".
  static QString addExtensionIfNeeded(const QString& path);

  // The program's own folder for settings and logs: $LOCALAPPDATA/ORVIK/Rfdesk where LOCALAPPDATA is set,
  // otherwise the per-user data folder (~/.local/share/ORVIK/Rfdesk). Read anew on every call.
  static QString appDataFolder();
};
