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

  // Replaces the file at `path` with `bytes` atomically: the new content is written beside it and renamed over it
  // only when every byte made it to disk, so a crash or a full disk leaves the previous file intact.
  // On failure returns false and sets `error` to why.
  static bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

  // The program's own folder for settings and logs: $LOCALAPPDATA/ORVIK/Rfdesk where LOCALAPPDATA is set,
  // otherwise the per-user data folder (~/.local/share/ORVIK/Rfdesk). Read anew on every call.
  static QString appDataFolder();
};
