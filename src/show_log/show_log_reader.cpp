#include "show_log/show_log_reader.h"

#include "show_log/show_log_db.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {
const char* tableOf(ShowLogKind kind) {
  switch (kind) {
    case ShowLogKind::alert: return "alerts";
    case ShowLogKind::change: return "changes";
    case ShowLogKind::scan: return "scans";
    case ShowLogKind::linkError: return "link_errors";
    case ShowLogKind::program: return "program_runs";
  }
  return "";
}

// Reads one file, kind by kind: each table in the order written (its row ids), which is time order unless the clock
// was set back; read() sorts the whole. Faster than the events view's sort. False with `problem` when the file
// cannot be read.
bool readFile(const QString& path, const ShowLogFilter& filter, QList<ShowLogEntry>* out, QString* problem) {
  const QString name = ShowLogDb::uniqueConnectionName(QStringLiteral("showlog-reader-"));
  if (!ShowLogDb::openForReading(name, path, problem)) return false;
  bool ok = true;
  {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    QStringList where;
    QVariantList values;
    if (filter.sinceMs) {
      where << QStringLiteral("time_ms >= ?");
      values << *filter.sinceMs;
    }
    if (filter.untilMs) {
      where << QStringLiteral("time_ms < ?");
      values << *filter.untilMs;
    }
    if (filter.channel) {
      // The first line is "" (files before lines have no column at all, and every row is the first line's).
      where << QStringLiteral("address = ?");
      values << filter.channel->address;
      where << (filter.channel->line == 0 ? QStringLiteral("line IN ('', 'A')") : QStringLiteral("line = ?"));
      if (filter.channel->line != 0) values << ShowLogNames::lineKey(filter.channel->line);
    }
    if (!filter.text.isEmpty()) {
      // instr() on lowered text: no LIKE wildcards to escape in what the operator typed.
      where << QStringLiteral("(instr(lower(text), lower(?)) > 0 OR instr(lower(channel_name), lower(?)) > 0)");
      values << filter.text << filter.text;
    }
    const QString condition = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    const QList<ShowLogKind> kinds = filter.kinds.isEmpty() ? ShowLogNames::allKinds() : filter.kinds;
    for (ShowLogKind kind : kinds) {
      const QString table = QLatin1String(tableOf(kind));
      // A file of schema 1 is read as it is (read-only, it is not migrated here): its rows are the first line's.
      const QString source =
          ShowLogDb::hasColumn(db, table, QStringLiteral("line"))
              ? table
              : QStringLiteral("(SELECT id, time_ms, address, channel_name, text, '' AS line FROM %1)").arg(table);
      QSqlQuery q(db);
      q.setForwardOnly(true);
      const QString sql = QStringLiteral("SELECT time_ms, address, channel_name, text, line FROM ") + source +
                          condition + QStringLiteral(" ORDER BY id");
      if (!q.prepare(sql)) {
        *problem = ShowLogDb::reasonOf(q.lastError());
        ok = false;
        break;
      }
      for (const QVariant& v : values) q.addBindValue(v);
      if (!q.exec()) {
        *problem = ShowLogDb::reasonOf(q.lastError());
        ok = false;
        break;
      }
      while (q.next()) {
        ShowLogEntry e;
        e.timeMs = q.value(0).toLongLong();
        // A label this build cannot read (none that it writes) stays with the first line.
        e.channel = ChannelId(ShowLogNames::lineOfKey(q.value(4).toString()).value_or(0), q.value(1).toInt());
        e.channelName = q.value(2).toString();
        e.kind = kind;
        e.text = q.value(3).toString();
        out->append(std::move(e));
      }
    }
  }
  ShowLogDb::close(name);
  return ok;
}
}  // namespace

QStringList ShowLogReader::dayFiles(const QString& folder) {
  QStringList files;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name))
    if (ShowLogNames::dayOfFileName(name).isValid()) files << dir.filePath(name);
  return files;
}

ShowLogReadResult ShowLogReader::read(const QString& folder, const ShowLogFilter& filter) {
  ShowLogReadResult result;
  // A day's file holds that local day's events; the day before may hold the first hour of a changed time zone.
  const QDate first = filter.sinceMs ? ShowLogNames::localDayOf(*filter.sinceMs).addDays(-1) : QDate();
  const QDate last = filter.untilMs ? ShowLogNames::localDayOf(*filter.untilMs).addDays(1) : QDate();
  for (const QString& path : dayFiles(folder)) {
    const QDate day = ShowLogNames::dayOfFileName(QFileInfo(path).fileName());
    if (first.isValid() && day < first) continue;
    if (last.isValid() && day > last) continue;
    QString problem;
    if (!readFile(path, filter, &result.entries, &problem))
      result.problems << QFileInfo(path).fileName() + QStringLiteral(": ") + problem;
  }
  // Each kind comes in its own run; a stable sort keeps the order written among events of the same ms.
  std::stable_sort(result.entries.begin(), result.entries.end(),
                   [](const ShowLogEntry& a, const ShowLogEntry& b) { return a.timeMs < b.timeMs; });
  return result;
}

bool ShowLogReader::matches(const ShowLogEntry& e, const ShowLogFilter& filter) {
  if (filter.sinceMs && e.timeMs < *filter.sinceMs) return false;
  if (filter.untilMs && e.timeMs >= *filter.untilMs) return false;
  if (filter.channel && e.channel != *filter.channel) return false;
  if (!filter.kinds.isEmpty() && !filter.kinds.contains(e.kind)) return false;
  if (!filter.text.isEmpty() && !e.text.contains(filter.text, Qt::CaseInsensitive) &&
      !e.channelName.contains(filter.text, Qt::CaseInsensitive))
    return false;
  return true;
}
