#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns POSIX signals (SIGTERM, SIGINT, ...) into a Qt signal on the thread
// that made the watcher. The handler only writes to a pipe; everything else runs in the event loop.
// One watcher per process at a time; the previous handlers come back when it goes.
class SignalWatcher : public QObject {
  Q_OBJECT
 public:
  explicit SignalWatcher(const QList<int>& signalNumbers, QObject* parent = nullptr);
  ~SignalWatcher() override;

  bool isWatching() const { return _notifier != nullptr; }

 Q_SIGNALS:
  void signalled(int signalNumber);

 private:
  void _readPipe();

  QList<int> _signals;
  QSocketNotifier* _notifier = nullptr;
};
