/*
 * Converts the log's kinds, alert transitions, lines and days to the texts kept in files and file
 * names, and some of them back. The functions hold no state. The reader picks day files by the
 * dates in their names and turns stored line texts back into numbers, so each pair must stay
 * inverse or older files become unreadable.
 */
#include "show_log/show_log_entry.h"

#include <QDateTime>

namespace ShowLogNames {

QString kindKey(ShowLogKind kind) {
  switch (kind) {
    case ShowLogKind::alert: return QStringLiteral("alert");
    case ShowLogKind::change: return QStringLiteral("change");
    case ShowLogKind::scan: return QStringLiteral("scan");
    case ShowLogKind::linkError: return QStringLiteral("linkError");
    case ShowLogKind::program: return QStringLiteral("program");
  }
  return {};
}

// Searches allKinds() by exact, case-sensitive key, so a kind left out there is not recognised
// here.
std::optional<ShowLogKind> kindFromKey(const QString& key) {
  for (ShowLogKind kind : allKinds())
    if (kindKey(kind) == key) return kind;
  return std::nullopt;
}

QString kindTitle(ShowLogKind kind) {
  switch (kind) {
    case ShowLogKind::alert: return QStringLiteral("Alert");
    case ShowLogKind::change: return QStringLiteral("Change");
    case ShowLogKind::scan: return QStringLiteral("Scan");
    case ShowLogKind::linkError: return QStringLiteral("Link error");
    case ShowLogKind::program: return QStringLiteral("Program");
  }
  return {};
}

QList<ShowLogKind> allKinds() {
  return {ShowLogKind::alert, ShowLogKind::change, ShowLogKind::scan, ShowLogKind::linkError, ShowLogKind::program};
}

QString transitionKey(AlertTransition transition) {
  switch (transition) {
    case AlertTransition::raised: return QStringLiteral("raised");
    case AlertTransition::cleared: return QStringLiteral("cleared");
    case AlertTransition::acknowledged: return QStringLiteral("acknowledged");
  }
  return {};
}

// Never a null string: that would bind as SQL NULL.
QString lineKey(int line) { return line <= 0 ? QStringLiteral("") : ChannelId::lineLabel(line); }

std::optional<int> lineOfKey(const QString& key) {
  if (key.isEmpty()) return 0;
  return ChannelId::lineOfLabel(key);
}

// ChannelId(1, 5) gives "B:05"; with address 0 the same line gives "B".
QString channelText(ChannelId channel) {
  if (channel.isNone()) return channel.line > 0 ? ChannelId::lineLabel(channel.line) : QString();
  return channel.text(channel.line > 0);
}

QString dayFileName(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".sqlite"); }

QDate dayOfFileName(const QString& fileName) {
  static const QString suffix = QStringLiteral(".sqlite");
  // Ten date characters plus seven of suffix: a name ending in ".damaged-<time>" or "-wal" is
  // rejected, and an impossible date such as month 13 parses as invalid.
  if (!fileName.endsWith(suffix) || fileName.size() != 10 + suffix.size()) return {};
  return QDate::fromString(fileName.left(10), QStringLiteral("yyyy-MM-dd"));
}

QDate localDayOf(qint64 timeMs) { return QDateTime::fromMSecsSinceEpoch(timeMs).toLocalTime().date(); }

QString localTimeText(qint64 timeMs) {
  return QDateTime::fromMSecsSinceEpoch(timeMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace ShowLogNames
