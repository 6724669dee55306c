// Helpers shared by the storage tests: running an outside program for its
// output. The temporary folder is testing/temp_dir.h.
#pragma once

#include <string>

namespace model_test {

// Runs `command` through the shell and returns its standard output; the exit
// status goes to `status` when given.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

bool FileExists(const std::string& path);

}  // namespace model_test
