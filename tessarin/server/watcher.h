// The watcher: the agent's program run with "-w", normally from its second
// file "<name>Watcher" beside the agent. It keeps itself single through the
// watcher lock (the named shared memory "WatchQVTessarin"), finds the agent
// through config.check and restarts it when it hangs (watcher_loop.h).
// Nothing runs unless config.server holds the single-instance marker.
#pragma once

// kWatcherDone when the marker is missing or another watcher runs,
// kWatcherLockFailed when the lock cannot be made; otherwise it never
// returns. `argv` also sets up each ping's RPC runtime (Ice options).
int RunWatcher(int argc, char** argv);

namespace tessarin {
constexpr char kWatcherLockName[] = "WatchQVTessarin";
constexpr char kWatcherLogName[] = "watch-qvtessarin.log";
}  // namespace tessarin
