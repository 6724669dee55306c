#include "tessarin/server/process_check.h"

#include <cstdio>
#include <vector>

#include "platform/process.h"
#include "tessarin/server/program_files.h"

namespace {

// How long a kill waits for the process to be gone, so that a restarted
// agent never finds its predecessor still alive.
constexpr int kKillWaitMs = 3000;

}  // namespace

bool IsProcessAlive(int pid, const std::string& exe_name) {
  const std::string path = ts_platform::ProcessExecutablePath(pid);
  return !path.empty() && tessarin::FileNameOf(path) == exe_name;
}

bool KillProcessByName(const std::string& exe_path) {
  std::vector<ts_platform::ProcessEntry> entries;
  if (!ts_platform::ListProcesses(&entries)) {
    std::puts("CreateToolhelp32Snapshot failed!");
    return false;
  }
  if (entries.empty()) {
    std::puts("Process32First failed!");
    return false;
  }
  for (const auto& entry : entries) {
    if (entry.exe_path == exe_path) return ts_platform::KillProcess(entry.pid, exe_path, kKillWaitMs);
  }
  std::puts("Process32Next failed!");
  return false;
}
