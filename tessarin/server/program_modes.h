// The program entry of Tessarin: one executable in three roles, chosen by
// its first argument (compared exactly):
//   (none)          launcher, no work directory
//   -p <folder>     launcher with that work directory (exactly one folder)
//   -d [...]        the agent, detached: stdout and stderr go to /dev/null
//   -c [...]        the agent in the foreground
//   -w [...]        the watcher
//   anything else   nothing; exit code 0
#pragma once

namespace tessarin {

enum class ProgramMode { kNothing, kLauncher, kDaemon, kConsole, kWatcher };

ProgramMode SelectMode(int argc, char** argv);

// Runs the mode and gives the process's exit code.
int RunProgram(int argc, char** argv);

}  // namespace tessarin
