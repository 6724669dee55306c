// A program folder and a runtime folder for the log tests, and a viewer
// that listens on a datagram socket there.
#pragma once

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "testing/temp_dir.h"

namespace ts_client_test {

// The lines of a text, each without its '\n'; a last line without one is
// left out.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Points the program's path into a fresh folder and $XDG_RUNTIME_DIR at
// another; undoes both when it goes.
class LogFolders {
 public:
  LogFolders() {
    ts_platform::SetExecutablePathForTesting(program_.Sub("Quillon"));
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
  }
  ~LogFolders() {
    ts_platform::SetExecutablePathForTesting("");
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  const ts_testing::TempDir& program() const { return program_; }
  const ts_testing::TempDir& runtime() const { return runtime_; }

  // The names in the program's "Log" folder.
  std::vector<std::string> LogFiles() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(program_.Sub("Log").c_str())) {
      while (dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      ::closedir(dir);
    }
    return names;
  }

 private:
  ts_testing::TempDir program_;
  ts_testing::TempDir runtime_;
};

// A viewer: binds the socket and collects the datagrams sent so far.
class Viewer {
 public:
  explicit Viewer(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~Viewer() { ::close(fd_); }

  bool bound() const { return bound_; }

  std::vector<std::string> Received() {
    std::vector<std::string> all;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT)) >= 0;)
      all.emplace_back(buffer, static_cast<size_t>(n));
    return all;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

}  // namespace ts_client_test
