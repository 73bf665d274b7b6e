/*
 * Holds the settings as one JSON object in memory, backed by a single file. The first getter or
 * setter call reads that file through _loadOnce(); from then on getters and setters touch only the
 * map, and flush() puts it on disk. Getters report no errors: a missing key or a value of another
 * kind gives an empty result, or 0 from getIntNow(). No lock guards the map or the load flags, so
 * callers on several threads must order their calls themselves.
 */
#include "utils/vy_shared_preferences.h"

#include "utils/file_path_helper.h"
#include "utils/vy_console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>

namespace {
// A function-local static, so the slot exists from its first use on, and the store in it can be
// destroyed and built again.
std::unique_ptr<VySharedPreferences>& instanceSlot() {
  static std::unique_ptr<VySharedPreferences> instance;
  return instance;
}
}  // namespace

VySharedPreferences& VySharedPreferences::shared() {
  auto& slot = instanceSlot();
  if (!slot) slot.reset(new VySharedPreferences());
  return *slot;
}

// The next shared() call builds a new store and works out the path again. Changes not yet flushed
// are lost, and references taken from shared() earlier dangle.
void VySharedPreferences::resetSharedForTesting() { instanceSlot().reset(); }

VySharedPreferences::VySharedPreferences() { _initOutputPath(); }

void VySharedPreferences::_initOutputPath() {
  const QString folder = FilePathHelper::appDataFolder();
  VyConsole::print(QStringLiteral("[VySharedPreferences] output folder = ") + folder);
  // With no folder the path stays empty and the store lives in memory only: loading reports
  // failure and flush() has nothing to write to.
  if (!folder.isEmpty()) {
    _filePath = folder + QStringLiteral("/vy_shared_pref.json");
    FilePathHelper::createPathIfNotExistsNow(folder);
  }
  VyConsole::print(QStringLiteral("[VySharedPreferences] Output Path = ") + _filePath);
}

bool VySharedPreferences::_loadFromFile() {
  QString why;
  const std::optional<QByteArray> bytes =
      _filePath.isEmpty() ? std::nullopt
                          : FilePathHelper::readRegularFile(_filePath, FilePathHelper::kMaxDocumentBytes, &why);
  if (!bytes) {
    VyConsole::print(QStringLiteral("[VySharedPreferences] Error loading from JSON file: ") +
                     (_filePath.isEmpty() ? QStringLiteral("no settings folder") : why));
    return false;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    VyConsole::print(QStringLiteral("[VySharedPreferences] Error loading from JSON file: ") +
                     (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object")));
    return false;
  }
  // Assigned only once the text has parsed as an object, so a failed load leaves the map empty and
  // look-ups fall back to their defaults.
  _values = doc.object();
  VyConsole::print(QStringLiteral("[VySharedPreferences] loadFromFile > ") +
                   QString::fromUtf8(QJsonDocument(_values).toJson(QJsonDocument::Compact)));
  return true;
}

void VySharedPreferences::_loadOnce() {
  // A missing or bad file is not read again on every look-up; the next flush replaces it.
  if (_loadTried) return;
  _loadTried = true;
  _isLoaded = _loadFromFile();
}

std::optional<qint64> VySharedPreferences::findIntNow(const QString& key) {
  _loadOnce();
  const QJsonValue v = _values.value(key);
  // Only whole numbers are settings of this kind; anything else reads as absent.
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  // Up to 2^53 (9007199254740992, just above this limit) a double holds whole numbers exactly. The
  // range test must come first, because casting a double too large for qint64 is undefined. 42.0
  // passes and returns 42; 42.5 casts to 42, differs from itself and reads as absent.
  if (!(d >= -9.0e15 && d <= 9.0e15) || d != double(qint64(d))) return std::nullopt;
  return qint64(d);
}

qint64 VySharedPreferences::getIntNow(const QString& key) { return findIntNow(key).value_or(0); }

QString VySharedPreferences::getStringNow(const QString& key) {
  _loadOnce();
  const QJsonValue v = _values.value(key);
  return v.isString() ? v.toString() : QString();
}

QStringList VySharedPreferences::getStringListNow(const QString& key) {
  _loadOnce();
  QStringList list;
  // Only the strings of a stored array; anything else in it (a hand edit, an older format) is skipped.
  for (const QJsonValue& item : _values.value(key).toArray())
    if (item.isString()) list << item.toString();
  return list;
}

QJsonArray VySharedPreferences::getArrayNow(const QString& key) {
  _loadOnce();
  return _values.value(key).toArray();
}

// There is no co_await here and QCoro tasks start running at the call, so the value is ready on
// return and the key reference is not used later.
QCoro::Task<qint64> VySharedPreferences::getInt(const QString& key) { co_return getIntNow(key); }
QCoro::Task<QString> VySharedPreferences::getString(const QString& key) { co_return getStringNow(key); }

void VySharedPreferences::_ensureLoadedBeforeWrite() {
  // A write before any load must not drop the keys already in the file.
  _loadOnce();
}

void VySharedPreferences::setInt(const QString& key, qint64 value) {
  _ensureLoadedBeforeWrite();
  _values.insert(key, value);
}

void VySharedPreferences::setString(const QString& key, const QString& value) {
  _ensureLoadedBeforeWrite();
  _values.insert(key, value);
}

void VySharedPreferences::setStringList(const QString& key, const QStringList& value) {
  _ensureLoadedBeforeWrite();
  _values.insert(key, QJsonArray::fromStringList(value));
}

void VySharedPreferences::setArray(const QString& key, const QJsonArray& value) {
  _ensureLoadedBeforeWrite();
  _values.insert(key, value);
}

// Writes the whole map, so several setters can share one flush. It does not load by itself but
// writes the map as it stands, so it belongs after a getter or setter call.
bool VySharedPreferences::flush() {
  const QByteArray text = QJsonDocument(_values).toJson(QJsonDocument::Compact);
  if (_filePath.isEmpty() || text.isEmpty()) return true;
  QString error;
  if (!FilePathHelper::writeAtomically(_filePath, text, &error)) {
    VyConsole::print(QStringLiteral("[VySharedPreferences] Error writing ") + _filePath + QStringLiteral(": ") + error);
    return false;
  }
  return true;
}
