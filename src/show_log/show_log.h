#pragma once

// The show's log: every alert, operator change, scan, link error and program start and exit, kept in one SQLite
// file per day in the "Shows" folder beside the settings. Recording is cheap and never waits on the disk: events
// are queued and a thread of the log's own writes them in batches (at most flushIntervalMs behind).
//
//   ShowLog& log = ShowLog::instance();
//   log.start();                                   // the program and rfdesk-cli do this once; until then events
//                                                  // reach only the recorded() listeners
//   connect(&log, &ShowLog::unavailable, ...);     // once per run: "Show log unavailable: <reason>"
//   log.recordChange(ChannelId(1, 5), "VOX 1", "Frequency", "606.125 MHz", "606.250 MHz", true);   // B:05
//   log.recordAlert(now, ChannelId(0, 5), "VOX 1", "Low battery", "Low battery 1/5", AlertTransition::raised);
//   log.stop();                                    // writes what is queued; the session does it at its end
//
// A file that cannot be written costs the show nothing: the events stay queued (up to a bound) and are tried again
// every few seconds; a damaged file is moved aside, never deleted, and a new one begun.

#include "show_log/show_log_entry.h"
#include "show_log/show_log_writer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QThread;

class ShowLog : public QObject {
  Q_OBJECT
 public:
  static ShowLog& instance();
  // The "Shows" folder beside the settings.
  static QString defaultFolder();
  // "Show log unavailable: " + reason: what the operator is told.
  static QString unavailableText(const QString& reason);
  // What the operator is told when a damaged file was moved aside.
  static QString movedAsideText(const QString& movedTo);

  ShowLog();
  ~ShowLog() override;

  // Starts the writer thread; a second call does nothing. The file is opened with the first event.
  void start(ShowLogOptions options = {});
  // Writes what is queued and ends the thread. Afterwards events reach only the listeners again.
  void stop();
  bool isStarted() const { return _thread != nullptr; }
  QString folder() const { return _options.folder; }
  QString source() const { return _options.source; }
  // The first failure of this run; "" while none.
  QString unavailableReason() const { return _unavailableReason; }
  // Events recorded since start, and how many of them are in the file.
  qint64 recordedCount() const { return _recorded; }
  qint64 writtenCount() const { return _written; }
  // Asks the writer to write what is queued now instead of at its next tick.
  void flushSoon();
  // The newest events since start (at most kRecentEntries), also those not yet in the file or never to be.
  static constexpr int kRecentEntries = 2000;
  QList<ShowLogEntry> recentEntries() const { return _recent; }

  // Fills in the time (now, when 0) and the source, queues the event and tells the listeners.
  void record(ShowLogEntry entry);
  // The alert engine's events.
  void recordAlert(qint64 timeMs, ChannelId channel, const QString& channelName, const QString& alertKind,
                   const QString& text, AlertTransition transition);
  // A change made to a channel: `field` in words ("Frequency"); `acknowledged` false when the receiver did not
  // confirm it.
  void recordChange(ChannelId channel, const QString& channelName, const QString& field, const QString& oldValue,
                    const QString& newValue, bool acknowledged = true);
  // A change that is not one value (an upload, a plan applied), in words; ChannelId() when it is no one channel's.
  void recordAction(ChannelId channel, const QString& channelName, const QString& action, const QString& text);
  void recordScan(const QString& event, int found, const QString& text);
  // `line`: the index of the line whose port failed; -1 for a port a scan was still trying.
  void recordLinkError(int code, const QString& text, int line);
  void recordProgram(const QString& event, const QString& text);

 Q_SIGNALS:
  // Every recorded event, at once (before it is written); the Event Log's live updates.
  void recorded(const ShowLogEntry& entry);
  // Once per run, the first time the log cannot be written.
  void unavailable(const QString& reason);
  // A damaged file was moved aside to `movedTo`; a new one was begun.
  void movedAside(const QString& movedTo);

 private:
  ShowLogOptions _options;
  std::shared_ptr<ShowLogQueue> _queue;
  QThread* _thread = nullptr;
  QPointer<ShowLogWriter> _writer;
  QString _unavailableReason;
  QList<ShowLogEntry> _recent;
  qint64 _recorded = 0;
  qint64 _written = 0;
};
