#pragma once

#include <QTimer>

#include <coroutine>
#include <deque>
#include <memory>

// A first-come first-served lock for coroutines on one thread; not re-entrant.
//
//   const bool locked = co_await mutex.lock();
//   if (!locked) co_return;  // the mutex went away while we queued
//   ... one holder at a time ...
//   mutex.unlock();
//
// unlock() resumes the next waiter at once, inside the call, so the line is never idle while the event loop
// paints: the code after unlock() must not touch what the next holder may change. A hand-over made while another
// one is still running goes through the event loop instead, so a chain of holders that finish without waiting
// cannot grow the stack. Waiters abandoned by the destructor are always resumed from the event loop.
class AsyncMutex {
 public:
  class LockAwaiter {
   public:
    explicit LockAwaiter(AsyncMutex& mutex) : _mutex(&mutex) {}

    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    // True when the caller now holds the lock; false when the mutex was destroyed while it waited.
    bool await_resume() const { return _acquired; }

   private:
    friend class AsyncMutex;
    void _wake(bool acquired);

    AsyncMutex* _mutex;
    bool _acquired = false;
    std::coroutine_handle<> _handle;
    // Resumes the waiter from the event loop; made only for a waiter that had to queue, and lives in its frame.
    std::unique_ptr<QTimer> _resumeTimer;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;
  ~AsyncMutex();

  [[nodiscard]] LockAwaiter lock() { return LockAwaiter(*this); }
  // Hands the lock to the longest-waiting coroutine, or frees it.
  void unlock();
  bool isLocked() const { return _locked; }
  int waiterCount() const { return static_cast<int>(_waiters.size()); }

 private:
  bool _locked = false;
  std::deque<LockAwaiter*> _waiters;  // in arrival order; each lives in a suspended coroutine frame
};
