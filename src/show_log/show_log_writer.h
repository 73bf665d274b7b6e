#pragma once

// The show log's writer: lives on a thread of its own, takes what the UI thread queued, and writes it in one
// transaction per day's file every flush interval. Internal to ShowLog.

#include "show_log/show_log_entry.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;

struct ShowLogOptions {
  QString folder;  // "" : the "Shows" folder beside the settings
  QString source = QStringLiteral("rfdesk");
  int flushIntervalMs = 250;   // at most this much is lost when the process dies
  int retryIntervalMs = 5000;  // after a failure, the next attempt
  int extraPagesForTesting = -1;  // >= 0: the file may grow by this many pages, then reports a full disk
};

// What the UI thread hands over. The mutex guards `pending` and `closing`.
struct ShowLogQueue {
  QMutex mutex;
  QList<ShowLogEntry> pending;
};

class ShowLogWriter : public QObject {
  Q_OBJECT
 public:
  // Events kept while the file cannot be written; the oldest go first beyond this.
  static constexpr int kMaxBacklog = 100000;

  ShowLogWriter(ShowLogOptions options, std::shared_ptr<ShowLogQueue> queue);
  ~ShowLogWriter() override;

  // On the writer thread: arms the flush timer.
  void begin();
  // On the writer thread: writes what is queued now (unless a retry is not due yet).
  void flush();
  // On the writer thread: a last attempt, closes the file and ends the thread's loop.
  void finish();

 Q_SIGNALS:
  // The first failure of the run, in words.
  void unavailable(const QString& reason);
  // This many more events are in the file.
  void written(qint64 count);
  // A damaged file was moved aside to `movedTo` and a new one begun.
  void movedAside(const QString& movedTo);

 private:
  void _take();
  bool _writeBacklog(QString* reason);
  bool _ensureOpen(const QDate& day, QString* reason);
  void _closeFile();

  ShowLogOptions _options;
  std::shared_ptr<ShowLogQueue> _queue;
  QList<ShowLogEntry> _backlog;  // taken from the queue, not yet written
  QTimer* _timer = nullptr;
  QString _connection;  // "" while no file is open
  QDate _day;           // the open file's day
  bool _reported = false;
  bool _retryPending = false;
  QElapsedTimer _sinceFailure;
};
