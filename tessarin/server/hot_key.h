// The hot key for an on-demand crash report: SIGUSR1. Each SIGUSR1 sent to
// the agent writes a report with the property "DumpType" = "user trigger
// dump" (platform/crash.h).
#pragma once

namespace tessarin {

// Blocks SIGUSR1 in the calling thread, and so in every thread it starts
// later. Call before the process's first thread, so that only the hot-key
// thread takes the signal.
void BlockHotKeySignal();

// Starts the hot-key thread; it waits for the signal until the process
// ends and is never joined.
void StartHotKeyThread();

}  // namespace tessarin
