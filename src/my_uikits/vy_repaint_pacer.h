#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QWidget;

// Gathers the repaint requests of many small widgets (the meters of a page of tiles) and passes them on together,
// at most 25 times a second and only for those on screen then. A page of 256 meters gliding at the animation rate
// then repaints in one pass per 40 ms instead of one per reading and frame; a meter scrolled into view is painted
// fresh by the scroll itself. A pass paints a bounded number, first asked first painted, so that with hundreds on
// screen a pass stays short and the replies that arrive meanwhile are not held up: each then repaints less often.
// The page that owns the pacer owns its timer, which runs only while requests wait.
class VyRepaintPacer : public QObject {
  Q_OBJECT
 public:
  static constexpr int kIntervalMs = 40;
  static constexpr int kMaxPerPass = 64;

  explicit VyRepaintPacer(QObject* parent = nullptr);

  // `widget` repaints at the next pass (at once when the pacer is gone or none was given).
  static void update(VyRepaintPacer* pacer, QWidget* widget);
  void request(QWidget* widget);

  // Requests waiting for the next pass.
  int waiting() const { return int(_queue.size()); }

 private:
  void _pass();

  QTimer _timer;
  QList<QPointer<QWidget>> _queue;
  QSet<QWidget*> _queued;
};
