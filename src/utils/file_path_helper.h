#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class FilePathHelper {
 public:
  // What the settings, a rack document or a TV table may weigh; real ones are a few kB.
  static constexpr qint64 kMaxDocumentBytes = 4 * 1024 * 1024;

  // Creates `path` and every missing parent folder. False when it could not be created.
  static bool createPathIfNotExistsNow(const QString& path);

  // The whole content of `path` when it is a regular file (through links too, and Qt resources) of at most
  // `maxBytes`. A named pipe, a device or a folder is never read, and opening one never blocks. On failure yields
  // none and sets `error` to why.
  static std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes = kMaxDocumentBytes,
                                                   QString* error = nullptr);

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
