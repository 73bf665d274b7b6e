#include "orvik_connect/async_mutex.h"

#include "orvik_connect/direct_resume.h"

bool AsyncMutex::LockAwaiter::await_ready() {
  if (_mutex->_locked) return false;
  _mutex->_locked = true;
  _acquired = true;
  return true;
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> handle) {
  _handle = handle;
  _mutex->_waiters.push_back(this);
}

void AsyncMutex::LockAwaiter::_wake(bool acquired) {
  _acquired = acquired;
  _mutex = nullptr;
  _resumeTimer = std::make_unique<QTimer>();
  _resumeTimer->setSingleShot(true);
  QObject::connect(_resumeTimer.get(), &QTimer::timeout, [handle = _handle] { handle.resume(); });
  _resumeTimer->start(0);
}

AsyncMutex::~AsyncMutex() {
  for (LockAwaiter* waiter : _waiters) waiter->_wake(false);
}

void AsyncMutex::unlock() {
  if (_waiters.empty()) {
    _locked = false;
    return;
  }
  // The lock passes straight to the next waiter, so nobody can slip in before it resumes.
  LockAwaiter* next = _waiters.front();
  _waiters.pop_front();
  next->_acquired = true;
  next->_mutex = nullptr;
  // `next` lives in the frame about to run: nothing of it is touched after this.
  if (!resumeDirectly(next->_handle)) next->_wake(true);
}
