#pragma once

// Reads the show log back: the events of the day files in a folder, oldest first, filtered by time, channel,
// kind and text. Opens the files read-only, so it runs beside a writing program.
//
//   ShowLogFilter filter;
//   filter.sinceMs = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
//   filter.channel = ChannelId(1, 5);   // B:05
//   const ShowLogReadResult result = ShowLogReader::read(ShowLog::defaultFolder(), filter);
//   for (const ShowLogEntry& e : result.entries) ...;   // result.problems: files that could not be read

#include "show_log/show_log_entry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ShowLogFilter {
  std::optional<qint64> sinceMs;  // events at or after this time
  std::optional<qint64> untilMs;  // events before this time
  std::optional<ChannelId> channel;
  QList<ShowLogKind> kinds;  // empty: every kind
  QString text;              // found in the text or the channel name, any case
};

struct ShowLogReadResult {
  QList<ShowLogEntry> entries;  // oldest first
  QStringList problems;         // "2026-12-16.sqlite: the file is damaged"
};

class ShowLogReader {
 public:
  static ShowLogReadResult read(const QString& folder, const ShowLogFilter& filter = {});
  // The day files of the folder, oldest first.
  static QStringList dayFiles(const QString& folder);
  // Whether an event passes the filter (the same test read() makes in the file).
  static bool matches(const ShowLogEntry& entry, const ShowLogFilter& filter);
};
