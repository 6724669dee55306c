// The desktop programs' own threads: progress queue workers and the
// short-lived threads that send in the background. Every one is started
// here and tracked, so that none outlives main: at exit the program waits
// a bounded time for them, then ends at once rather than run its static
// destructors under a thread that still works.
//
//   int code = app.exec();
//   ... windows closed, queues released ...
//   ts_client::EndBackgroundThreads(std::chrono::seconds(3), code);
//   return code;
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace ts_client {

// Runs `body` on a new tracked thread. An exception that leaves `body` is
// dropped there.
void StartBackgroundThread(std::function<void()> body);

// Threads started and not yet ended.
size_t RunningBackgroundThreads();

// Waits up to `limit` for every tracked thread to end, joining those that
// did. True when none is left.
bool WaitForBackgroundThreads(std::chrono::milliseconds limit);

// WaitForBackgroundThreads, then, when a thread is still running, ends the
// process at once with `exit_code` (no destructors, no atexit handlers).
// Call it before the application object is destroyed: workers post to it.
void EndBackgroundThreads(std::chrono::milliseconds limit, int exit_code);

}  // namespace ts_client
