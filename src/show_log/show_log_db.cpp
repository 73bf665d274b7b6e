#include "show_log/show_log_db.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace ShowLogDb {
namespace {
// SQLite's primary result codes.
constexpr int kBusy = 5, kLocked = 6, kNoMem = 7, kReadOnly = 8, kIoErr = 10, kCorrupt = 11, kFull = 13,
              kCantOpen = 14, kPerm = 3, kAuth = 23, kNotADb = 26;

int primaryCode(const QSqlError& error) {
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok);
  return ok ? (code & 0xff) : -1;
}

// Every kind has a table of its own; the common columns come first so the events view can join them, the line
// last (files of schema 1 gain it there). Level readings will get a table of the same shape (time_ms, address,
// then their values) and the same indexes.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS alerts (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, address INTEGER NOT NULL, "
    "channel_name TEXT NOT NULL, text TEXT NOT NULL, alert TEXT NOT NULL, state TEXT NOT NULL, source TEXT NOT NULL, "
    "line TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS changes (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, address INTEGER NOT NULL, "
    "channel_name TEXT NOT NULL, text TEXT NOT NULL, field TEXT NOT NULL, old_value TEXT NOT NULL, "
    "new_value TEXT NOT NULL, acknowledged INTEGER NOT NULL, source TEXT NOT NULL, line TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS scans (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, address INTEGER NOT NULL, "
    "channel_name TEXT NOT NULL, text TEXT NOT NULL, event TEXT NOT NULL, found INTEGER NOT NULL, "
    "source TEXT NOT NULL, line TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS link_errors (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
    "address INTEGER NOT NULL, channel_name TEXT NOT NULL, text TEXT NOT NULL, code INTEGER NOT NULL, "
    "source TEXT NOT NULL, line TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS program_runs (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
    "address INTEGER NOT NULL, channel_name TEXT NOT NULL, text TEXT NOT NULL, event TEXT NOT NULL, "
    "source TEXT NOT NULL, line TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS alerts_time ON alerts (time_ms)",
    "CREATE INDEX IF NOT EXISTS alerts_address ON alerts (address, time_ms)",
    "CREATE INDEX IF NOT EXISTS changes_time ON changes (time_ms)",
    "CREATE INDEX IF NOT EXISTS changes_address ON changes (address, time_ms)",
    "CREATE INDEX IF NOT EXISTS scans_time ON scans (time_ms)",
    "CREATE INDEX IF NOT EXISTS scans_address ON scans (address, time_ms)",
    "CREATE INDEX IF NOT EXISTS link_errors_time ON link_errors (time_ms)",
    "CREATE INDEX IF NOT EXISTS link_errors_address ON link_errors (address, time_ms)",
    "CREATE INDEX IF NOT EXISTS program_runs_time ON program_runs (time_ms)",
    "CREATE INDEX IF NOT EXISTS program_runs_address ON program_runs (address, time_ms)",
};

// New columns go at the end, so what read the view by position before still finds its columns.
const char* const kEventsView =
    "CREATE VIEW IF NOT EXISTS events AS "
    "SELECT time_ms, address, channel_name, 'alert' AS kind, text, id, line FROM alerts UNION ALL "
    "SELECT time_ms, address, channel_name, 'change', text, id, line FROM changes UNION ALL "
    "SELECT time_ms, address, channel_name, 'scan', text, id, line FROM scans UNION ALL "
    "SELECT time_ms, address, channel_name, 'linkError', text, id, line FROM link_errors UNION ALL "
    "SELECT time_ms, address, channel_name, 'program', text, id, line FROM program_runs";

bool exec(QSqlDatabase& db, const QString& sql, QSqlError* error, QVariant* firstValue = nullptr) {
  QSqlQuery query(db);
  if (!query.exec(sql)) {
    *error = query.lastError();
    return false;
  }
  if (firstValue && query.next()) *firstValue = query.value(0);
  return true;
}

// A file of an older schema gains what this one added, in the open's transaction: all of it or nothing. A newer
// file is left as it is (what it added has defaults our inserts leave to it).
bool migrate(QSqlDatabase& db, int from, QSqlError* error) {
  if (from >= 2) return true;
  for (const char* table : kKindTables) {
    if (hasColumn(db, QString::fromLatin1(table), QStringLiteral("line"))) continue;
    if (!exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN line TEXT NOT NULL DEFAULT ''").arg(QLatin1String(table)),
              error))
      return false;
  }
  // The view is made again below, with the line.
  return exec(db, QStringLiteral("DROP VIEW IF EXISTS events"), error) &&
         exec(db, QStringLiteral("UPDATE meta SET value = '2' WHERE key = 'schema'"), error);
}

OpenResult failWith(const QSqlError& error, QString* reason) {
  *reason = reasonOf(error);
  return isDamage(error) ? OpenResult::damaged : OpenResult::failed;
}

// Leaves the connection registered whatever happens; the caller closes it on failure.
OpenResult tryOpenForWriting(const QString& connectionName, const QString& path, QString* reason) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
  if (!db.isValid()) {
    *reason = QStringLiteral("the SQLite driver of Qt is not installed");
    return OpenResult::failed;
  }
  db.setDatabaseName(path);
  // Waits happen on the writer's thread only; a second program's short transaction is waited for.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
  if (!db.open()) return failWith(db.lastError(), reason);
  QSqlError error;
  QVariant mode;
  if (!exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &error, &mode)) return failWith(error, reason);
  if (mode.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
    *reason = QStringLiteral("the file cannot be switched to write-ahead logging");
    return OpenResult::failed;
  }
  // In WAL mode NORMAL loses nothing committed when the process dies; only a power cut may cost the last commit.
  if (!exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), &error)) return failWith(error, reason);
  QVariant check;
  if (!exec(db, QStringLiteral("PRAGMA quick_check(1)"), &error, &check)) return failWith(error, reason);
  if (check.toString() != QLatin1String("ok")) {
    *reason = QStringLiteral("the file is damaged");
    return OpenResult::damaged;
  }
  if (!db.transaction()) return failWith(db.lastError(), reason);
  for (const char* sql : kSchema) {
    if (!exec(db, QString::fromLatin1(sql), &error)) {
      db.rollback();
      return failWith(error, reason);
    }
  }
  QSqlQuery version(db);
  version.prepare(QStringLiteral("INSERT OR IGNORE INTO meta (key, value) VALUES ('schema', ?)"));
  version.addBindValue(QString::number(kSchemaVersion));
  if (!version.exec()) {
    error = version.lastError();
    db.rollback();
    return failWith(error, reason);
  }
  QVariant stored;
  if (!exec(db, QStringLiteral("SELECT value FROM meta WHERE key = 'schema'"), &error, &stored) ||
      !migrate(db, stored.toString().toInt(), &error) || !exec(db, QString::fromLatin1(kEventsView), &error)) {
    db.rollback();
    return failWith(error, reason);
  }
  if (!db.commit()) return failWith(db.lastError(), reason);
  return OpenResult::opened;
}
}  // namespace

bool hasColumn(QSqlDatabase& db, const QString& table, const QString& column) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) return false;
  while (query.next())
    if (query.value(1).toString().compare(column, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString uniqueConnectionName(const QString& prefix) {
  static QAtomicInteger<quint64> counter;  // connection names are process-wide
  return prefix + QString::number(++counter);
}

QString reasonOf(const QSqlError& error) {
  switch (primaryCode(error)) {
    case kFull: return QStringLiteral("the disk is full");
    case kBusy:
    case kLocked: return QStringLiteral("the file is locked by another program");
    case kReadOnly:
    case kPerm:
    case kAuth: return QStringLiteral("the file or its folder cannot be written");
    case kCantOpen: return QStringLiteral("the file cannot be opened");
    case kCorrupt:
    case kNotADb: return QStringLiteral("the file is damaged");
    case kNoMem: return QStringLiteral("out of memory");
    case kIoErr: return QStringLiteral("a disk error (") + error.databaseText() + u')';
    default: break;
  }
  const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
  return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

bool isDamage(const QSqlError& error) {
  const int code = primaryCode(error);
  return code == kCorrupt || code == kNotADb;
}

OpenResult openForWriting(const QString& connectionName, const QString& path, QString* reason) {
  const OpenResult result = tryOpenForWriting(connectionName, path, reason);
  if (result != OpenResult::opened) close(connectionName);
  return result;
}

bool openForReading(const QString& connectionName, const QString& path, QString* reason) {
  if (!QFileInfo(path).isFile()) {
    *reason = QStringLiteral("no such file");
    return false;
  }
  bool opened = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
    opened = db.open();
    if (!opened) *reason = reasonOf(db.lastError());
  }
  if (!opened) close(connectionName);
  return opened;
}

void close(const QString& connectionName) {
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(connectionName);
}

QString moveAside(const QString& path) {
  const QString moved =
      path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  if (!QFile::rename(path, moved)) return {};
  // The journal files go with it, under the names SQLite looks for beside the moved file.
  for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
    if (QFile::exists(path + suffix)) QFile::rename(path + suffix, moved + suffix);
  return moved;
}

}  // namespace ShowLogDb
