/*
 * Shows stored and live events in one filtered table. The constructor connects the live signal and
 * then starts a worker thread that reads the log folder. When the thread finishes, its result is
 * merged with the events held in memory and with those that arrived meanwhile, and the model is
 * filled in one go. From then on each recorded event goes straight to the model. The loaded flag
 * decides between these two paths, and the filter boxes, the count line and the export all work on
 * the same model.
 */
#include "views/event_log/event_log_window.h"

#include "orvik_connect/orvik_helper.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "show_log/show_log.h"
#include "show_log/show_log_reader.h"
#include "views/event_log/event_log_model.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {
// Events the file and this run's memory both hold are shown once.
QString identity(const ShowLogEntry& e) {
  // Channel, kind, time and text must all agree; the channel name takes no part, so the same event
  // under two names still counts as one.
  return QString::number(e.timeMs) + u'|' + QString::number(int(e.kind)) + u'|' + QString::number(e.address) + u'|' +
         e.text;
}
}  // namespace

QPointer<EventLogWindow> EventLogWindow::_open;

EventLogWindow* EventLogWindow::showWindow(QWidget* parent) {
  // The window deletes itself on close, which clears this guarded pointer, so the next call builds
  // a new one. While one is open, the parent passed in is ignored.
  if (!_open) {
    _open = new EventLogWindow(parent);
    _open->setAttribute(Qt::WA_DeleteOnClose);
  }
  _open->show();
  _open->raise();
  _open->activateWindow();
  return _open;
}

EventLogWindow::EventLogWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("eventLogWindow"));
  setWindowTitle(QStringLiteral("Event Log"));
  resize(960, 560);
  _model = new EventLogModel(this);
  _model->setNameLookup([](int address) {
    ProviderEntry<OrvikChannelNotifier>* entry =
        OrvikProviders::instance().getChannelProvider(ChannelId::onFirstLine(address));
    return entry ? entry->read().knownName() : QString();
  });

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout();
  _channelFilter = new QComboBox(this);
  _channelFilter->setObjectName(QStringLiteral("channelFilter"));
  // The item data carries the filter value: 0 stands for all channels here and -1 for all kinds,
  // and _applyFilter leaves that part of the filter unset for them.
  _channelFilter->addItem(QStringLiteral("All channels"), 0);
  _channelFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  _kindFilter = new QComboBox(this);
  _kindFilter->setObjectName(QStringLiteral("kindFilter"));
  _kindFilter->addItem(QStringLiteral("All kinds"), -1);
  for (ShowLogKind kind : ShowLogNames::allKinds()) _kindFilter->addItem(ShowLogNames::kindTitle(kind), int(kind));
  _search = new QLineEdit(this);
  _search->setObjectName(QStringLiteral("searchEdit"));
  _search->setPlaceholderText(QStringLiteral("Search"));
  _search->setClearButtonEnabled(true);
  _exportButton = new QPushButton(QStringLiteral("Export…"), this);
  _exportButton->setObjectName(QStringLiteral("exportButton"));
  bar->addWidget(_channelFilter);
  bar->addWidget(_kindFilter);
  bar->addWidget(_search, 1);
  bar->addWidget(_exportButton);
  layout->addLayout(bar);

  _problem = new QLabel(this);
  _problem->setObjectName(QStringLiteral("eventLogProblem"));
  _problem->setWordWrap(true);
  _problem->hide();
  layout->addWidget(_problem);

  _table = new QTableView(this);
  _table->setObjectName(QStringLiteral("eventTable"));
  _table->setModel(_model);
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->verticalHeader()->hide();
  _table->horizontalHeader()->setStretchLastSection(true);
  _table->setWordWrap(false);
  _table->setColumnWidth(EventLogModel::time, 190);
  _table->setColumnWidth(EventLogModel::address, 70);
  _table->setColumnWidth(EventLogModel::channel, 110);
  _table->setColumnWidth(EventLogModel::kind, 90);
  layout->addWidget(_table, 1);

  _count = new QLabel(this);
  _count->setObjectName(QStringLiteral("eventCount"));
  layout->addWidget(_count);

  connect(_channelFilter, &QComboBox::currentIndexChanged, this, &EventLogWindow::_applyFilter);
  connect(_kindFilter, &QComboBox::currentIndexChanged, this, &EventLogWindow::_applyFilter);
  connect(_search, &QLineEdit::textChanged, this, &EventLogWindow::_applyFilter);
  connect(_exportButton, &QPushButton::clicked, this, &EventLogWindow::_export);
  // Connected before loading starts, so events recorded during the read are collected in
  // _liveWhileLoading.
  connect(&ShowLog::instance(), &ShowLog::recorded, this, &EventLogWindow::_onRecorded);
  _updateCount();
  _startLoading();
}

EventLogWindow::~EventLogWindow() {
  // Still set only while the finished handler has not run. The thread must have ended before its
  // object is deleted, so closing the window during a long read blocks until the read is done.
  if (_loader) {
    _loader->wait();
    delete _loader;
  }
}

void EventLogWindow::_startLoading() {
  ShowLog& log = ShowLog::instance();
  const QString folder = log.isStarted() ? log.folder() : ShowLog::defaultFolder();
  ShowLogFilter span;
  span.sinceMs = QDateTime::currentMSecsSinceEpoch() - kShownSpanMs;
  // This run's events as they are now: the newest may not be in the file yet, or never, when it cannot be written.
  const QList<ShowLogEntry> recent = log.recentEntries();
  // Shared by the worker and the finished handler, so it outlives whichever lambda goes first. The
  // worker writes it and the handler reads it only after the thread has finished, so no lock is
  // needed.
  auto result = std::make_shared<ShowLogReadResult>();
  // Captures copies and never the window, so the worker touches no widget.
  _loader = QThread::create([folder, span, result] {
    if (!folder.isEmpty()) *result = ShowLogReader::read(folder, span);
  });
  // With the window as context, this runs on the UI thread and is dropped if the window has gone.
  connect(_loader, &QThread::finished, this, [this, result, recent, span] {
    _loader->deleteLater();
    // Cleared so that the destructor does not wait for or delete a thread that is already on its
    // way out.
    _loader = nullptr;
    QList<ShowLogEntry> entries = std::move(result->entries);
    QSet<QString> known;
    // Only file events as late as the oldest one in memory can be duplicates, so just these are
    // remembered. With memory starting at 1000, a file event at 900 is skipped and one at 1000 is
    // noted; the memory copy at 1000 is then left out, while one at 1200 missing from the file is
    // added.
    for (const ShowLogEntry& e : entries)
      if (!recent.isEmpty() && e.timeMs >= recent.first().timeMs) known.insert(identity(e));
    for (const ShowLogEntry& e : recent)
      if (e.timeMs >= *span.sinceMs && !known.contains(identity(e))) entries << e;
    const auto byTime = [](const ShowLogEntry& a, const ShowLogEntry& b) { return a.timeMs < b.timeMs; };
    // Added events may belong between those from the file. The stable sort keeps events of equal
    // time in the order they were joined.
    if (!std::is_sorted(entries.cbegin(), entries.cend(), byTime))
      std::stable_sort(entries.begin(), entries.end(), byTime);
    _onLoaded(std::move(entries), result->problems);
  });
  _loader->start();
}

void EventLogWindow::_onLoaded(QList<ShowLogEntry> entries, const QStringList& problems) {
  // These arrived after the load began, so they go behind the merged list.
  for (const ShowLogEntry& e : _liveWhileLoading) entries << e;
  _liveWhileLoading.clear();
  // Each channel once, under the newest name it had.
  QHash<int, QString> channels;
  // A later name replaces an earlier one, but an empty name only creates a missing entry: "Vox1",
  // "", "Vox2" ends as "Vox2", and "Vox1", "" stays "Vox1".
  for (const ShowLogEntry& e : entries)
    if (e.address > 0 && (!e.channelName.isEmpty() || !channels.contains(e.address))) channels[e.address] = e.channelName;
  for (auto it = channels.cbegin(); it != channels.cend(); ++it) _addChannelChoice(it.key(), it.value());
  _model->setEntries(std::move(entries));
  QStringList lines = problems;
  const QString reason = ShowLog::instance().unavailableReason();
  if (!reason.isEmpty()) lines.prepend(ShowLog::unavailableText(reason));
  _problem->setText(lines.join(u'\n'));
  _problem->setVisible(!lines.isEmpty());
  // Set before _updateCount, which would otherwise go on showing the reading message.
  _loaded = true;
  _updateCount();
  _table->scrollToBottom();
  Q_EMIT loaded();
}

void EventLogWindow::_onRecorded(const ShowLogEntry& entry) {
  // The model is filled by replacing everything, so a row appended now would be lost; the event
  // waits for _onLoaded.
  if (!_loaded) {
    _liveWhileLoading << entry;
    return;
  }
  QScrollBar* scroll = _table->verticalScrollBar();
  // Measured before the append, because the new row can raise the maximum and make a view at the
  // end look scrolled back.
  const bool atEnd = scroll->value() >= scroll->maximum();
  if (entry.address > 0) _addChannelChoice(entry.address, entry.channelName);
  _model->append(entry);
  _updateCount();
  // Follows the newest event unless the operator scrolled back to read.
  if (atEnd) _table->scrollToBottom();
}

void EventLogWindow::_addChannelChoice(int address, const QString& recordedName) {
  const QString name = !recordedName.isEmpty() ? recordedName : _model->knownName(address);
  const QString label = OrvikHelper::toStringAddress(address) + (name.isEmpty() ? QString() : u' ' + name);
  const int found = _channelFilter->findData(address);
  if (found >= 0) {
    // The newest name wins: a channel renamed during the show is listed as it is now.
    if (!name.isEmpty()) _channelFilter->setItemText(found, label);
    return;
  }
  // Keeps the addresses ascending below "All channels" at index 0. Adding 5 to 0, 3, 8 passes 3,
  // stops at 8 and inserts at index 2.
  int at = 1;
  while (at < _channelFilter->count() && _channelFilter->itemData(at).toInt() < address) ++at;
  _channelFilter->insertItem(at, label, address);
}

void EventLogWindow::_applyFilter() {
  ShowLogFilter filter;
  const int address = _channelFilter->currentData().toInt();
  if (address > 0) filter.address = address;
  const int kind = _kindFilter->currentData().toInt();
  // Tested against -1 rather than 0, so a kind numbered 0 can be chosen too.
  if (kind >= 0) filter.kinds = {ShowLogKind(kind)};
  filter.text = _search->text().trimmed();
  _model->setFilter(filter);
  _updateCount();
  _table->scrollToBottom();
}

void EventLogWindow::_updateCount() {
  if (!_loaded) {
    _count->setText(QStringLiteral("Reading the show log…"));
    return;
  }
  _count->setText(QStringLiteral("%1 of %2 events").arg(_model->rowCount()).arg(_model->totalCount()));
}

bool EventLogWindow::exportCsv(const QString& path, QString* error) const {
  QSaveFile file(path);
  const QByteArray bytes = _model->toCsv().toUtf8();
  // The target is replaced only by a successful commit. If opening fails or the write falls short,
  // the chain stops before it and an existing file at the path keeps its contents.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

void EventLogWindow::_export() {
  const QString suggested =
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
          .filePath(QStringLiteral("event-log-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")) +
                    QStringLiteral(".csv"));
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export…"), suggested,
                                                    QStringLiteral("CSV files (*.csv)"));
  // An empty path means the dialog was cancelled, so nothing is written or reported.
  if (path.isEmpty()) return;
  QString error;
  if (!exportCsv(path, &error)) {
    _problem->setText(QStringLiteral("The export could not be written: ") + error);
    _problem->show();
  }
}
