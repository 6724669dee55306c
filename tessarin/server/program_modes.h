// The program entry of Tessarin: one executable in three roles, chosen by
// its first argument (compared exactly):
//   (none)          launcher, no work directory
//   -p <folder>     launcher with that work directory (exactly one folder)
//   -d [folder]     the agent, detached: stdout and stderr go to /dev/null
//   -c [folder]     the agent in the foreground
//   -w [...]        the watcher (further arguments go to its RPC runtime)
//   -h, --help      the modes on standard output; exit code 0
// Anything else (an unknown flag, a missing or second folder, a folder that
// begins with '-') prints what is wrong and the modes on standard error
// and ends with exit code 2.
#pragma once

#include <string>

namespace tessarin {

enum class ProgramMode { kUsage, kHelp, kLauncher, kDaemon, kConsole, kWatcher };

// The mode of a command line; for kUsage, *problem (when given) says what
// is wrong with it.
ProgramMode SelectMode(int argc, char** argv, std::string* problem = nullptr);

// The modes, as -h prints them, for the program called `program`.
std::string UsageText(const std::string& program);

// Runs the mode and gives the process's exit code.
int RunProgram(int argc, char** argv);

}  // namespace tessarin
