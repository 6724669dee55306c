/*
 * Derives the agent's and the watcher's file names by editing text, so that either program can
 * find the other in its own folder. The disk is not consulted.
 */
#include "tessarin/server/program_files.h"

namespace tessarin {

namespace {

constexpr char kWatcher[] = "Watcher";
constexpr char kExe[] = ".exe";

}  // namespace

std::string AgentFileName(const std::string& file_name) {
  const size_t at = file_name.find(kWatcher);
  if (at == std::string::npos) return file_name;
  const size_t exe = file_name.find(kExe, at);
  // Anything between the marker and the extension is dropped: "TessarinWatcher2.exe" gives
  // "Tessarin.exe".
  return file_name.substr(0, at) + (exe == std::string::npos ? "" : kExe);
}

// Expects the agent's name; a watcher's name would get the suffix a second time.
std::string WatcherFileName(const std::string& file_name) {
  const size_t exe = file_name.find(kExe);
  if (exe == std::string::npos) return file_name + kWatcher;
  return file_name.substr(0, exe) + kWatcher + kExe;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithFileName(const std::string& path, std::string (*rename)(const std::string&)) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return rename(path);
  return path.substr(0, slash + 1) + rename(path.substr(slash + 1));
}

}  // namespace tessarin
