// Keeps a test's named shared memory and lock files apart from every other
// process of the user: sets $TS_SHM_SCOPE to a name of its own (children
// inherit it) and removes the scope's objects from /dev/shm when it goes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ts_testing {

class ShmScope {
 public:
  explicit ShmScope(const std::string& tag = "t")
      : scope_(tag + std::to_string(::getpid()) + "x" + std::to_string(++Counter())) {
    ::setenv("TS_SHM_SCOPE", scope_.c_str(), 1);
  }
  ~ShmScope() {
    ::unsetenv("TS_SHM_SCOPE");
    const std::string prefix = "ts-" + std::to_string(::geteuid()) + "-" + scope_ + "-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
      if (entry.path().filename().string().rfind(prefix, 0) == 0)
        std::filesystem::remove(entry.path(), ec);
    }
  }
  ShmScope(const ShmScope&) = delete;
  ShmScope& operator=(const ShmScope&) = delete;

  const std::string& scope() const { return scope_; }
  // The file behind the scope's object `name`.
  std::string FileOf(const std::string& name) const {
    return "/dev/shm/ts-" + std::to_string(::geteuid()) + "-" + scope_ + "-" + name;
  }

 private:
  static int& Counter() {
    static int counter = 0;
    return counter;
  }
  std::string scope_;
};

}  // namespace ts_testing
