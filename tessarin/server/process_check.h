// Finding and ending agent processes by their executable.
#pragma once

#include <string>

// True when process `pid` runs and its executable's file name is exactly
// `exe_name` (case-sensitive).
bool IsProcessAlive(int pid, const std::string& exe_name);

// Ends the first process whose executable is exactly `exe_path` (a full
// path, so another installation's agent of the same name is never
// touched) and waits briefly until it has ended. False when no process
// matches or it could not be ended.
bool KillProcessByName(const std::string& exe_path);
