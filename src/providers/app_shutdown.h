#pragma once

// Ends a run the same way whatever asked for it: the scan, polling, sweeps and RF monitor runs stop, the receivers
// are switched out of remote control by broadcast, the port is closed, and then finished() goes out (the program
// quits on it). SIGINT, SIGTERM and SIGHUP become a request here; the window's close and the desktop session's
// logout come from the screens.
//
//   AppShutdown shutdown;                                         // one per process: it owns the signal handlers
//   connect(&shutdown, &AppShutdown::finished, &app, [](int code) { QCoreApplication::exit(code); });
//   shutdown.request();                                           // from the window's close
//   shutdown.finishNow();                                         // where nothing may be left for later
//
// The receivers are left alone when no link is open. A sequence that cannot finish (a line that hangs) gives up
// after kDeadlineMs; a second request while it runs gives up at once.

#include <QCoro/QCoroTask>
#include <QObject>

class SignalWatcher;

class AppShutdown : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDeadlineMs = 3000;

  explicit AppShutdown(QObject* parent = nullptr);
  ~AppShutdown() override;

  // Starts the sequence; finished(exitCode) follows. Once it has finished, does nothing.
  void request(int exitCode = 0);
  // Runs the sequence (or the one already running) to its end before returning, in a nested event loop.
  void finishNow();

  bool isRunning() const { return _running; }
  bool isFinished() const { return _finished; }
  // Whether the process's termination signals reach this object (false where they cannot be caught).
  bool watchesSignals() const;

 Q_SIGNALS:
  void finished(int exitCode);

 private:
  void _finish();

  bool _running = false;
  bool _finished = false;
  int _exitCode = 0;
  SignalWatcher* _signals = nullptr;
};
