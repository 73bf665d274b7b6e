#pragma once

#include <atomic>

// Set by the SIGINT/SIGTERM handler itself rather than through the event loop, so work that holds the event loop
// (the planner's search) sees a stop at once. Both are lock-free: a signal handler may store to them.
inline std::atomic<bool> gCliStopRequested{false};
inline std::atomic<int> gCliStopSignal{0};  // the signal that asked to stop; 0 while none

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
