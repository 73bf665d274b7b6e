#pragma once

#include <coroutine>

// Resumes a waiting coroutine inside the current call, so the next frame goes out without waiting behind the
// event loop's painting (a reply resumes its sender, which hands the link to the next sender, which writes).
// Such resumes nest only a few deep on a thread: past that, this returns false without resuming and the caller
// takes the event loop's way, which bounds the stack whatever a chain of waiters that never wait does.
//
//   if (!resumeDirectly(handle)) timer.start(0);
bool resumeDirectly(std::coroutine_handle<> handle);

// How deep direct resumes nest before they go through the event loop.
inline constexpr int kDirectResumeDepth = 4;
