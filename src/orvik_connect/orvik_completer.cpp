#include "orvik_connect/orvik_completer.h"

#include "orvik_connect/direct_resume.h"

#include <climits>
#include <utility>

OrvikCompleter::OrvikCompleter() {
  _timer.setSingleShot(true);
  _timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&_timer, &QTimer::timeout, [this] { _resume(); });
}

void OrvikCompleter::WaitAwaiter::await_suspend(std::coroutine_handle<> handle) {
  _completer._waiting = handle;
  // QTimer counts in int milliseconds; a longer limit is as good as endless here.
  _completer._timer.start(std::min<std::chrono::milliseconds>(_limit, std::chrono::milliseconds(INT_MAX)));
}

void OrvikCompleter::complete() {
  if (_completed) return;
  _completed = true;
  if (!_waiting) return;
  _timer.stop();
  // The waiter's frame holds this completer: the resume may end it, so nothing of `this` is touched after it.
  const std::coroutine_handle<> handle = std::exchange(_waiting, {});
  if (!resumeDirectly(handle)) {
    _waiting = handle;
    _timer.start(0);
  }
}

void OrvikCompleter::_resume() {
  if (auto handle = std::exchange(_waiting, {})) handle.resume();
}
