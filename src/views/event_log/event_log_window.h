#pragma once

// The Event Log: the show log's events of the last 24 hours and every new one as it happens, with filters by
// channel and kind, a text search and "Export…" to CSV. One window for the whole program.
//
//   EventLogWindow::showWindow(home);   // opens it, or raises the one already open

#include "utils/channel_id.h"

#include <QPointer>
#include <QWidget>

class EventLogModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QThread;
struct ShowLogEntry;

class EventLogWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kShownSpanMs = 24 * 3600 * 1000;

  // Opens the window (a window of its own, beside `parent`), or raises the one that is open. Returns it.
  static EventLogWindow* showWindow(QWidget* parent = nullptr);
  static EventLogWindow* openWindow() { return _open; }

  explicit EventLogWindow(QWidget* parent = nullptr);
  ~EventLogWindow() override;

  EventLogModel* model() const { return _model; }
  // The file has been read (or could not be) and its events are shown.
  bool isLoaded() const { return _loaded; }
  // Writes the shown rows to `path`; false with the reason in `error`.
  bool exportCsv(const QString& path, QString* error = nullptr) const;

 Q_SIGNALS:
  void loaded();

 private:
  void _startLoading();
  void _onLoaded(QList<ShowLogEntry> entries, const QStringList& problems);
  void _onRecorded(const ShowLogEntry& entry);
  void _addChannelChoice(ChannelId channel, const QString& name);
  void _applyFilter();
  void _updateCount();
  void _export();

  static QPointer<EventLogWindow> _open;

  EventLogModel* _model = nullptr;
  QComboBox* _channelFilter = nullptr;
  QComboBox* _kindFilter = nullptr;
  QLineEdit* _search = nullptr;
  QPushButton* _exportButton = nullptr;
  QTableView* _table = nullptr;
  QLabel* _count = nullptr;
  QLabel* _problem = nullptr;
  QThread* _loader = nullptr;  // reads the files off the UI thread; joined when the window goes
  QList<ShowLogEntry> _liveWhileLoading;
  bool _loaded = false;
};
