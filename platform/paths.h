// Where the running program lies, and its version.
//
// The program's path comes from /proc/self/exe. Tests that need another
// program folder set one with SetExecutablePathForTesting.
#pragma once

#include <string>

namespace ts_platform {

// The full path of the program's file; empty when it cannot be read.
std::string ExecutablePath();

// The folder of ExecutablePath(), without a trailing '/'; empty when the
// path has no '/'.
std::string ExecutableDir();

// The file name of ExecutablePath(): what follows its last '/' (the whole
// path when it has none).
std::string ExecutableName();

// Replaces what ExecutablePath() returns; an empty text restores the real
// path. Meant for tests; set before other threads read it.
void SetExecutablePathForTesting(const std::string& path);

// The product version, e.g. "1.0.0".
const char* ProgramVersion();

}  // namespace ts_platform
