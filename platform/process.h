// Processes: the list of running programs, ending one, and starting one
// detached.
//
// The list comes from /proc and holds the processes whose executable this
// user may read (so, as a rule, only the user's own). A process is named by
// the full path of its executable; for a program started through a hard
// link that is the link's path. Processes that have ended but are not yet
// reaped are not in the list.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ts_platform {

struct ProcessEntry {
  pid_t pid;
  std::string exe_path;
};

// False when /proc cannot be read. `entries` is sorted by pid.
bool ListProcesses(std::vector<ProcessEntry>* entries);

// The executable of `pid`; empty when the process is gone, has ended or
// cannot be read. A program file replaced since the start still counts by
// its path.
std::string ProcessExecutablePath(pid_t pid);

// Ends `pid` with SIGKILL through a pidfd, but only while its executable is
// `exe_path`, and waits up to `wait_ms` until it has ended. True when it has
// ended by then. A pid that was reused meanwhile is never signalled.
bool KillProcess(pid_t pid, const std::string& exe_path, int wait_ms);

// Starts argv[0] (a path) with `argv` and does not wait. The child runs in
// a session of its own, reads and writes /dev/null on its standard handles,
// inherits no other descriptor, and starts with default signal handling and
// an empty signal mask. False, with a reason in `error` (which may be
// null), when it could not be started, a missing executable included.
bool SpawnDetached(const std::vector<std::string>& argv, pid_t* pid, std::string* error);

// Points standard output and standard error at /dev/null. They stay open,
// so later files never land on descriptors 1 and 2.
bool RedirectStdoutStderrToNull();

}  // namespace ts_platform
