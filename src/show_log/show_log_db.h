#pragma once

// What the writer and the readers of the show log share: the schema, how one file is opened, and what an SQLite
// failure means for the operator. Each connection is used only on the thread that opened it.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace ShowLogDb {

// 2: every table has the line ("" for the first or only line). A file of 1 gains it when opened for writing.
inline constexpr int kSchemaVersion = 2;

// The tables of the kinds, in the order of ShowLogNames::allKinds().
inline constexpr const char* kKindTables[] = {"alerts", "changes", "scans", "link_errors", "program_runs"};

// Whether `table` has the column `column` (files of schema 1 have no line).
bool hasColumn(QSqlDatabase& db, const QString& table, const QString& column);

// A connection name no other connection of this process uses.
QString uniqueConnectionName(const QString& prefix);

// The failure in words: "the disk is full", "the file is locked by another program", ...
QString reasonOf(const QSqlError& error);
// SQLite says the file is not a database or is corrupt.
bool isDamage(const QSqlError& error);

enum class OpenResult { opened, failed, damaged };

// Opens (and creates) `path` for writing on `connectionName`: WAL, the schema, a quick integrity check.
// On failure the connection is closed and `reason` says why.
OpenResult openForWriting(const QString& connectionName, const QString& path, QString* reason);
// Opens an existing file read-only; false with `reason` when it cannot be read.
bool openForReading(const QString& connectionName, const QString& path, QString* reason);
// Closes and forgets the connection (all queries on it must be gone).
void close(const QString& connectionName);

// Moves a damaged file (and its WAL and shared-memory files) aside as "<name>.damaged-<time>"; never deletes.
// Returns the new path of the file, or "" when it could not be moved.
QString moveAside(const QString& path);

}  // namespace ShowLogDb
