#pragma once

// One event of the show log: what happened, when, on which channel, in words, and the details its kind keeps.

#include "utils/channel_id.h"

#include <QDate>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// Each kind has a table of its own in the day's file.
enum class ShowLogKind { alert, change, scan, linkError, program };

// What happened to an alert.
enum class AlertTransition { raised, cleared, acknowledged };

struct ShowLogEntry {
  qint64 timeMs = 0;  // ms since the epoch (UTC)
  // The channel; address 0 for its line or the program as a whole. Files written before lines read as line A.
  ChannelId channel;
  QString channelName;
  ShowLogKind kind = ShowLogKind::program;
  QString text;  // the event in words, as the Event Log shows it

  // Details by kind. alert: subject = the alert's kind ("Low battery"), state = raised/cleared/acknowledged.
  // change: subject = what changed ("Frequency"), oldValue/newValue, acknowledged = the receiver confirmed it.
  // scan / program: subject = the event ("started", "ended", "exit"), code = channels found (scan).
  // linkError: code = the link's error code.
  QString subject;
  QString state;
  QString oldValue;
  QString newValue;
  bool acknowledged = true;
  int code = 0;
  QString source;  // the program that wrote it: "rfdesk", "rfdesk-cli"
};
Q_DECLARE_METATYPE(ShowLogEntry)

namespace ShowLogNames {
// "alert", "change", "scan", "linkError", "program": the names the files and the JSON output use.
QString kindKey(ShowLogKind kind);
std::optional<ShowLogKind> kindFromKey(const QString& key);
// "Alert", "Change", "Scan", "Link error", "Program": as the Event Log shows them.
QString kindTitle(ShowLogKind kind);
QList<ShowLogKind> allKinds();
QString transitionKey(AlertTransition transition);  // "raised", "cleared", "acknowledged"

// The line as the files keep it: "" for the first (or only) line, else its label ("B").
QString lineKey(int line);
// The line a file's text stands for: "" and "A" are the first; none for a text that is no label.
std::optional<int> lineOfKey(const QString& key);
// What the Event Log and the command line show for the channel: "05", "B:05" on a line other than the first, the
// line's label alone for an event of a whole line other than the first, "" otherwise.
QString channelText(ChannelId channel);

// The day's file: "2026-12-16.sqlite".
QString dayFileName(const QDate& day);
// The day a file name stands for; invalid when it is not a day's file.
QDate dayOfFileName(const QString& fileName);
// The local day an event falls on.
QDate localDayOf(qint64 timeMs);
// "2026-12-16 21:14:03.123", local time.
QString localTimeText(qint64 timeMs);
}  // namespace ShowLogNames
