// Result codes of the agent's process layer: the single-instance check, the
// watcher's address file, the watcher's exit and the program's own exits. Tests and callers use the
// names, never the numbers.
#pragma once

namespace tessarin {

// CheckSingleInstance
constexpr int kInstanceHeld = 0;        // this process now holds the single-instance record
constexpr int kInstanceStale = -1;      // the record names a process that is not running
constexpr int kInstanceRunning = -2;    // another agent process is alive
constexpr int kInstanceBadRecord = -3;  // the record is not "<pid>/<file name>"
constexpr int kInstanceNoMapping = -4;  // the record cannot be created or mapped

// GetIpPortFromConf
constexpr int kAddressRead = 0;      // ip and port read from config.check
constexpr int kAddressMissing = -1;  // config.check missing, without ip, or without a port

// RunWatcher's exit codes
constexpr int kWatcherDone = 0;         // no marker, or another watcher runs
constexpr int kWatcherLockFailed = -1;  // the watcher lock cannot be created

// Exit codes of the program beyond those above.
constexpr int kExitStartFailed = 1;  // the agent cannot start for a reason that its start
                                     // table leaves without a code of its own
constexpr int kExitUsage = 2;        // a command line the program does not take

// The name of a CheckSingleInstance result, for logs.
const char* InstanceCodeName(int code);

}  // namespace tessarin
