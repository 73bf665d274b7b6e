/*
 * Collects log entries, keeps the latest in memory and hands them to a writer on a thread of its
 * own. The helpers below each fill in one sort of entry and pass it to record(), which queues it
 * under a mutex shared with the writer, adds it to the recent list and emits recorded(). start()
 * makes the thread and the writer; stop() has the writer finish, waits and deletes both. The
 * writer's reports arrive as queued signals, so their handlers do not run on its thread.
 */
#include "show_log/show_log.h"

#include "utils/app_session.h"
#include "utils/file_path_helper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <utility>

ShowLog& ShowLog::instance() {
  return AppSession::current().single<ShowLog>([] { return new ShowLog(); });
}

QString ShowLog::defaultFolder() {
  const QString base = FilePathHelper::appDataFolder();
  // An empty base stays empty so that start() can report it; joined with "Shows" it would name a
  // folder under the current directory.
  return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("Shows"));
}

QString ShowLog::unavailableText(const QString& reason) { return QStringLiteral("Show log unavailable: ") + reason; }

QString ShowLog::movedAsideText(const QString& movedTo) {
  return QStringLiteral("The show log's file was damaged; it was moved aside to %1 and a new one begun")
      .arg(QFileInfo(movedTo).fileName());
}

ShowLog::ShowLog() : _queue(std::make_shared<ShowLogQueue>()) { qRegisterMetaType<ShowLogEntry>(); }

ShowLog::~ShowLog() { stop(); }

void ShowLog::start(ShowLogOptions options) {
  // While the log runs, a second start changes nothing, not even the options. After a start that
  // found no folder _thread is still null, so another attempt is possible.
  if (_thread) return;
  if (options.folder.isEmpty()) options.folder = defaultFolder();
  _options = options;
  _unavailableReason.clear();
  // Entries recorded before the start are dropped from the recent list too; they were never
  // queued.
  _recent.clear();
  _recorded = 0;
  _written = 0;
  if (_options.folder.isEmpty()) {
    _unavailableReason = QStringLiteral("no folder for it (LOCALAPPDATA and the home folder are unknown)");
    Q_EMIT unavailable(_unavailableReason);
    return;
  }
  _thread = new QThread();
  _thread->setObjectName(QStringLiteral("show log writer"));
  auto* writer = new ShowLogWriter(_options, _queue);
  // The writer has no parent, because Qt does not move an object with a parent to another thread.
  writer->moveToThread(_thread);
  _writer = writer;
  // Connected before the thread starts, so the signal is not missed; begin then runs on the
  // writer's thread.
  connect(_thread, &QThread::started, writer, &ShowLogWriter::begin);
  connect(_thread, &QThread::finished, writer, &QObject::deleteLater);
  connect(writer, &ShowLogWriter::written, this, [this](qint64 count) { _written += count; });
  connect(writer, &ShowLogWriter::movedAside, this, &ShowLog::movedAside);
  connect(writer, &ShowLogWriter::unavailable, this, [this](const QString& reason) {
    // Only the first reason since the start is kept and announced.
    if (!_unavailableReason.isEmpty()) return;
    _unavailableReason = reason;
    Q_EMIT unavailable(reason);
  });
  _thread->start();
}

void ShowLog::stop() {
  if (!_thread) return;
  // Cleared first, so record() queues nothing more for a writer that is finishing.
  QThread* thread = std::exchange(_thread, nullptr);
  // Queued, so it runs on the writer's thread after the calls already posted there. Nothing here
  // calls quit(), so the wait below depends on finish to end the thread.
  if (_writer) QMetaObject::invokeMethod(_writer, &ShowLogWriter::finish, Qt::QueuedConnection);
  // At the end of a run; SQLite's own waits are bounded by its busy time-out.
  thread->wait();
  // The writer's deleteLater was posted to a thread that has ended: delete it here.
  delete _writer.data();
  delete thread;
  // What the writer reported before it ended.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ShowLog::flushSoon() {
  if (_writer) QMetaObject::invokeMethod(_writer, &ShowLogWriter::flush, Qt::QueuedConnection);
}

void ShowLog::record(ShowLogEntry entry) {
  // Zero means no time was given; an alert brings the time of its event.
  if (entry.timeMs == 0) entry.timeMs = QDateTime::currentMSecsSinceEpoch();
  if (entry.source.isEmpty()) entry.source = _options.source;
  // Without a running thread the entry is neither queued nor counted, but it still reaches the
  // recent list and the listeners. The lock ends with this block, so a listener that records an
  // entry of its own does not meet a held mutex.
  if (_thread) {
    QMutexLocker lock(&_queue->mutex);
    _queue->pending.append(entry);
    ++_recorded;
  }
  _recent.append(entry);
  if (_recent.size() > kRecentEntries) _recent.remove(0, _recent.size() - kRecentEntries);
  Q_EMIT recorded(entry);
}

void ShowLog::recordAlert(qint64 timeMs, ChannelId channel, const QString& channelName, const QString& alertKind,
                          const QString& text, AlertTransition transition) {
  ShowLogEntry e;
  e.timeMs = timeMs;
  e.channel = channel;
  e.channelName = channelName;
  e.kind = ShowLogKind::alert;
  e.subject = alertKind;
  e.state = ShowLogNames::transitionKey(transition);
  e.text = text + QStringLiteral(" — ") + e.state;
  record(std::move(e));
}

void ShowLog::recordChange(ChannelId channel, const QString& channelName, const QString& field, const QString& oldValue,
                           const QString& newValue, bool acknowledged) {
  ShowLogEntry e;
  e.channel = channel;
  e.channelName = channelName;
  e.kind = ShowLogKind::change;
  e.subject = field;
  e.oldValue = oldValue;
  e.newValue = newValue;
  e.acknowledged = acknowledged;
  e.text = field + QStringLiteral(": ") + oldValue + QStringLiteral(" → ") + newValue;
  if (!acknowledged) e.text += QStringLiteral(" (not acknowledged by the receiver)");
  record(std::move(e));
}

// Filed under the change kind like a new setting, but with the old value left empty.
void ShowLog::recordAction(ChannelId channel, const QString& channelName, const QString& action, const QString& text) {
  ShowLogEntry e;
  e.channel = channel;
  e.channelName = channelName;
  e.kind = ShowLogKind::change;
  e.subject = action;
  e.text = action + QStringLiteral(": ") + text;
  e.newValue = text;
  record(std::move(e));
}

void ShowLog::recordScan(const QString& event, int found, const QString& text) {
  ShowLogEntry e;
  e.kind = ShowLogKind::scan;
  e.subject = event;
  // For a scan, the code field carries the number found.
  e.code = found;
  e.text = text;
  record(std::move(e));
}

void ShowLog::recordLinkError(int code, const QString& text, int line) {
  ShowLogEntry e;
  e.channel = ChannelId(qMax(0, line), 0);
  e.kind = ShowLogKind::linkError;
  e.code = code;
  e.text = text;
  record(std::move(e));
}

void ShowLog::recordProgram(const QString& event, const QString& text) {
  ShowLogEntry e;
  e.kind = ShowLogKind::program;
  e.subject = event;
  e.text = text;
  record(std::move(e));
}
