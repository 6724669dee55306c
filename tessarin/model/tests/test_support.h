// Helpers shared by the storage tests: a temporary folder that is removed
// with its contents, and running an outside program for its output.
#pragma once

#include <string>

namespace model_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs `command` through the shell and returns its standard output; the exit
// status goes to `status` when given.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

bool FileExists(const std::string& path);

}  // namespace model_test
