/*
 * Resolves the running program's path anew on each call, from the mutex-guarded override when that
 * is not empty and otherwise from the kernel's link, and cuts folder and file name out at the last
 * '/'.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <mutex>

#include "platform/ts_version.h"

namespace ts_platform {

namespace {

std::mutex g_mutex;
std::string g_override;

std::string ReadSelfExe() {
  std::string buf(256, '\0');
  for (int i = 0; i < 8; ++i) {
    // readlink cuts a long path silently and adds no NUL, so a result that fills the buffer is
    // read again at twice the size, from 256 up to 32768 bytes.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
  return std::string();
}

}  // namespace

std::string ExecutablePath() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  return ReadSelfExe();
}

std::string ExecutableDir() {
  const std::string path = ExecutablePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ExecutableName() {
  const std::string path = ExecutablePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetExecutablePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = path;
}

const char* ProgramVersion() { return TS_PROGRAM_VERSION; }

}  // namespace ts_platform
