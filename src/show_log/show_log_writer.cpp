/*
 * Moves events from the queue shared with another thread into SQLite day files. On each timer tick
 * flush() pulls the pending events into a private backlog and writes them day by day, each run of
 * a day in its own transaction. Events leave the backlog only once committed, or when the cap
 * pushes out the oldest, so a failed write is retried with the same events. The queue's mutex
 * guards only the hand-over; begin(), flush() and finish() share the remaining state without a
 * lock and belong on one thread.
 */
#include "show_log/show_log_writer.h"

#include "show_log/show_log_db.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace {
// A null string would bind as SQL NULL; the columns hold text.
QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Values are bound by position, so both switches must follow the column order of the statement for
// the same kind. The first four and last two columns are common to every kind. Sets `error` only
// on failure.
bool insert(QSqlDatabase& db, const ShowLogEntry& e, QSqlError* error) {
  QSqlQuery q(db);
  switch (e.kind) {
    case ShowLogKind::alert:
      q.prepare(
          QStringLiteral("INSERT INTO alerts (time_ms, address, channel_name, text, alert, state, source, line) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
      break;
    case ShowLogKind::change:
      q.prepare(
          QStringLiteral("INSERT INTO changes (time_ms, address, channel_name, text, field, old_value, "
                         "new_value, acknowledged, source, line) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
      break;
    case ShowLogKind::scan:
      q.prepare(
          QStringLiteral("INSERT INTO scans (time_ms, address, channel_name, text, event, found, source, line) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
      break;
    case ShowLogKind::linkError:
      q.prepare(
          QStringLiteral("INSERT INTO link_errors (time_ms, address, channel_name, text, code, source, line) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)"));
      break;
    case ShowLogKind::program:
      q.prepare(
          QStringLiteral("INSERT INTO program_runs (time_ms, address, channel_name, text, event, source, line) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)"));
      break;
  }
  q.addBindValue(e.timeMs);
  q.addBindValue(e.channel.address);
  q.addBindValue(text(e.channelName));
  q.addBindValue(text(e.text));
  switch (e.kind) {
    case ShowLogKind::alert:
      q.addBindValue(text(e.subject));
      q.addBindValue(text(e.state));
      break;
    case ShowLogKind::change:
      q.addBindValue(text(e.subject));
      q.addBindValue(text(e.oldValue));
      q.addBindValue(text(e.newValue));
      q.addBindValue(e.acknowledged ? 1 : 0);
      break;
    case ShowLogKind::scan:
      q.addBindValue(text(e.subject));
      q.addBindValue(e.code);
      break;
    case ShowLogKind::linkError: q.addBindValue(e.code); break;
    case ShowLogKind::program: q.addBindValue(text(e.subject)); break;
  }
  q.addBindValue(text(e.source));
  q.addBindValue(ShowLogNames::lineKey(e.channel.line));
  if (q.exec()) return true;
  *error = q.lastError();
  return false;
}
}  // namespace

ShowLogWriter::ShowLogWriter(ShowLogOptions options, std::shared_ptr<ShowLogQueue> queue)
    : _options(std::move(options)), _queue(std::move(queue)) {}

ShowLogWriter::~ShowLogWriter() { _closeFile(); }

void ShowLogWriter::begin() {
  // Made here and not in the constructor, so the timer belongs to the thread that runs begin() and
  // fires in its event loop.
  _timer = new QTimer(this);
  _timer->setInterval(_options.flushIntervalMs);
  connect(_timer, &QTimer::timeout, this, &ShowLogWriter::flush);
  _timer->start();
}

void ShowLogWriter::_take() {
  {
    // The lock covers only moving the list out, so the queueing thread does not wait for a file
    // write.
    QMutexLocker lock(&_queue->mutex);
    if (_queue->pending.isEmpty()) return;
    _backlog.append(std::move(_queue->pending));
    _queue->pending.clear();
  }
  // With 100,300 events the 300 oldest are dropped.
  if (_backlog.size() > kMaxBacklog) _backlog.remove(0, _backlog.size() - kMaxBacklog);
}

void ShowLogWriter::flush() {
  // Runs even while a retry is not due, so the shared queue stays short and the cap covers what is
  // waiting.
  _take();
  if (_backlog.isEmpty()) return;
  if (_retryPending && !_sinceFailure.hasExpired(_options.retryIntervalMs)) return;
  QString reason;
  if (_writeBacklog(&reason)) {
    _retryPending = false;
    return;
  }
  _retryPending = true;
  _sinceFailure.start();
  // Nothing resets this flag, so later failures send no signal, even after a successful write in
  // between.
  if (!_reported) {
    _reported = true;
    Q_EMIT unavailable(reason);
  }
}

void ShowLogWriter::finish() {
  if (_timer) _timer->stop();
  _retryPending = false;  // one last attempt whatever the back-off says
  flush();
  _closeFile();
  QThread::currentThread()->quit();
}

// Cuts the backlog into runs of one local day: three events of the 16th and two of the 17th make
// two transactions, then written(3) and written(2). `done` counts the events already committed.
bool ShowLogWriter::_writeBacklog(QString* reason) {
  // Events come in time order from one thread; a day's events go to that day's file.
  qsizetype done = 0;
  while (done < _backlog.size()) {
    const QDate day = ShowLogNames::localDayOf(_backlog.at(done).timeMs);
    qsizetype end = done;
    while (end < _backlog.size() && ShowLogNames::localDayOf(_backlog.at(end).timeMs) == day) ++end;
    if (!_ensureOpen(day, reason)) {
      // Drops the days already committed, so the retry does not write them twice.
      _backlog.remove(0, done);
      return false;
    }
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlError error;
    bool ok = db.transaction();
    if (!ok) error = db.lastError();
    // Stops at the first failed insert; the rollback below then undoes the day's earlier rows.
    for (qsizetype i = done; ok && i < end; ++i) ok = insert(db, _backlog.at(i), &error);
    if (ok) {
      ok = db.commit();
      if (!ok) error = db.lastError();
    }
    if (!ok) {
      db.rollback();
      *reason = ShowLogDb::reasonOf(error);
      // Lets go of this handle before _closeFile() closes its connection.
      db = QSqlDatabase();
      // Opened afresh at the retry: the failure may have been the file's.
      _closeFile();
      _backlog.remove(0, done);
      return false;
    }
    Q_EMIT written(end - done);
    done = end;
  }
  _backlog.clear();
  return true;
}

bool ShowLogWriter::_ensureOpen(const QDate& day, QString* reason) {
  if (!_connection.isEmpty() && day == _day) return true;
  _closeFile();
  const QString folder = _options.folder;
  if (!QDir().mkpath(folder)) {
    *reason = QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  const QString path = QDir(folder).filePath(ShowLogNames::dayFileName(day));
  const QString name = ShowLogDb::uniqueConnectionName(QStringLiteral("showlog-writer-"));
  ShowLogDb::OpenResult result = ShowLogDb::openForWriting(name, path, reason);
  // A damaged file is moved away and the same path opened once more; any result but opened then
  // counts as a failure.
  if (result == ShowLogDb::OpenResult::damaged) {
    const QString moved = ShowLogDb::moveAside(path);
    if (moved.isEmpty()) {
      *reason = QStringLiteral("%1 is damaged and cannot be moved aside").arg(QFileInfo(path).fileName());
      return false;
    }
    Q_EMIT movedAside(moved);
    result = ShowLogDb::openForWriting(name, path, reason);
  }
  if (result != ShowLogDb::OpenResult::opened) return false;
  if (_options.extraPagesForTesting >= 0) {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    QSqlQuery pages(db);
    if (pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next()) {
      // A file of 12 pages with 3 extra gets a limit of 15, beyond which SQLite reports it full.
      const qint64 limit = pages.value(0).toLongLong() + _options.extraPagesForTesting;
      QSqlQuery(db).exec(QStringLiteral("PRAGMA max_page_count = ") + QString::number(limit));
    }
  }
  // Set only after success: a failed open leaves _connection empty, so the next call tries again.
  _connection = name;
  _day = day;
  return true;
}

// Does nothing when no file is open, so the destructor can call it after finish().
void ShowLogWriter::_closeFile() {
  if (_connection.isEmpty()) return;
  ShowLogDb::close(_connection);
  _connection.clear();
  _day = QDate();
}
