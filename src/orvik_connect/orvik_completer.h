#pragma once

#include <QTimer>

#include <chrono>
#include <coroutine>

// The time-limited wait for one transaction's reply. It lives in the sending coroutine's frame, so its timer
// ends with the wait even when the link goes away meanwhile. A complete() that comes before the wait starts
// (the reply raced the write) is remembered.
class OrvikCompleter {
 public:
  class WaitAwaiter {
   public:
    WaitAwaiter(OrvikCompleter& completer, std::chrono::milliseconds limit) : _completer(completer), _limit(limit) {}
    bool await_ready() const { return _completer._completed; }
    void await_suspend(std::coroutine_handle<> handle);
    // True when completed before the limit.
    bool await_resume() const { return _completer._completed; }

   private:
    OrvikCompleter& _completer;
    std::chrono::milliseconds _limit;
  };

  OrvikCompleter();
  OrvikCompleter(const OrvikCompleter&) = delete;
  OrvikCompleter& operator=(const OrvikCompleter&) = delete;

  // Ends the wait with success. The waiter is resumed inside this call (from the event loop when another direct
  // resume is running): the caller touches nothing the waiter may have changed or ended after it.
  void complete();
  bool isCompleted() const { return _completed; }

  // co_await completer.wait(limit): at most one waiter.
  [[nodiscard]] WaitAwaiter wait(std::chrono::milliseconds limit) { return WaitAwaiter(*this, limit); }

 private:
  void _resume();

  bool _completed = false;
  std::coroutine_handle<> _waiting;
  QTimer _timer;  // the time limit, or a zero-time hop back to the event loop after complete()
};
