/*
 * Resumes coroutines inline, with a per-thread nesting count that limits recursion.
 */
#include "orvik_connect/direct_resume.h"

namespace {
thread_local int depth = 0;
}

bool resumeDirectly(std::coroutine_handle<> handle) {
  if (depth >= kDirectResumeDepth) return false;
  ++depth;
  handle.resume();
  --depth;
  return true;
}
