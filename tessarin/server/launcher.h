// Starting the agent and its watcher: the launcher mode, the two helpers
// that start children, and the work-directory buffer that the launcher
// fills and StartAgent passes on.
//
// Children start detached (platform/process.h): a session of their own,
// /dev/null on the standard handles, no inherited descriptors. The launcher
// never waits for them.
#pragma once

#include <string>
#include <vector>

// Starts argv[0] with `argv` and does not wait; true when it was started.
bool ExecuteCommandNoWait(const std::vector<std::string>& argv);

// Starts the agent with "-d" and, when `work_dir` is not empty, the work
// directory as its one further argument. The agent is this program, or,
// when this program's file name holds "Watcher", the agent's program beside
// it. Reports the outcome on standard output.
void StartAgent(const std::string& work_dir);

namespace tessarin {

// The work-directory buffer: at most 1023 bytes (cut at a character
// boundary), empty at start.
void SetLaunchWorkDir(const std::string& folder);
const std::string& LaunchWorkDir();

// The command lines that StartAgent and the launcher use, for the program
// at `exe_path`.
std::vector<std::string> AgentCommand(const std::string& exe_path, const std::string& work_dir);
std::vector<std::string> WatcherCommand(const std::string& exe_path);

// `argv` as one line for the reports: arguments with blanks (or empty ones)
// in double quotes.
std::string CommandText(const std::vector<std::string>& argv);

// The launcher: with a folder (null for none) it is stored with one final
// '/', then the agent and the watcher are started. Always 0.
int RunLauncher(const char* folder);

}  // namespace tessarin
