#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The user's few persistent choices, one compact JSON object in vy_shared_pref.json under the program's folder.
class VySharedPreferences {
 public:
  static VySharedPreferences& shared();

  QCoro::Task<qint64> getInt(const QString& key);
  QCoro::Task<QString> getString(const QString& key);
  qint64 getIntNow(const QString& key);
  // The whole number stored under `key`; none when it is absent or of another kind (so a stored 0 is told apart).
  std::optional<qint64> findIntNow(const QString& key);
  QString getStringNow(const QString& key);
  // The strings stored as an array under `key`; empty when absent or of another kind.
  QStringList getStringListNow(const QString& key);
  // The array stored under `key`; empty when absent or of another kind.
  QJsonArray getArrayNow(const QString& key);

  // Change the map in memory only; flush() writes it.
  void setInt(const QString& key, qint64 value);
  void setString(const QString& key, const QString& value);
  void setStringList(const QString& key, const QStringList& value);
  void setArray(const QString& key, const QJsonArray& value);

  // Writes the map atomically: a crash or a full disk mid-write leaves the previous file intact.
  // Returns false (and logs why) when the file could not be written.
  bool flush();

  QString filePath() const { return _filePath; }
  bool isLoaded() const { return _isLoaded; }

  // A fresh store bound to the current LOCALAPPDATA; for tests that change the folder.
  static void resetSharedForTesting();

 private:
  VySharedPreferences();
  void _initOutputPath();
  bool _loadFromFile();
  void _loadOnce();
  void _ensureLoadedBeforeWrite();

  QString _filePath;
  bool _isLoaded = false;
  bool _loadTried = false;
  QJsonObject _values;
};
