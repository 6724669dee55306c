/*
 * Works out the command lines of the agent and the watcher from this program's own path, starts
 * both detached and prints each outcome. RunLauncher stores the folder first, then starts the
 * agent with it, then the watcher. A failed start is only printed: it neither stops the next one
 * nor changes the exit code.
 */
#include "tessarin/server/launcher.h"

#include <cstdio>

#include "platform/paths.h"
#include "platform/process.h"
#include "tessarin/server/program_files.h"

namespace {

constexpr size_t kMaxWorkDir = 1023;

std::string g_launch_work_dir;

void StartAndReport(const std::vector<std::string>& argv) {
  const bool ok = ExecuteCommandNoWait(argv);
  std::printf("ExecuteCommandNoWait:%s%s\n", tessarin::CommandText(argv).c_str(),
              ok ? " success!" : " failed!");
  std::fflush(stdout);
}

}  // namespace

bool ExecuteCommandNoWait(const std::vector<std::string>& argv) {
  return ts_platform::SpawnDetached(argv, nullptr, nullptr);
}

void StartAgent(const std::string& work_dir) {
  StartAndReport(tessarin::AgentCommand(ts_platform::ExecutablePath(), work_dir));
}

namespace tessarin {

void SetLaunchWorkDir(const std::string& folder) {
  // The loop looks at the first byte to be dropped; a continuation byte there means the cut falls
  // inside a character, so it moves back. A three-byte character at offsets 1021 to 1023 is
  // dropped whole, leaving 1021 bytes.
  size_t size = folder.size() < kMaxWorkDir ? folder.size() : kMaxWorkDir;
  // Never leave half of a UTF-8 character at the end.
  while (size < folder.size() && size > 0 && (static_cast<unsigned char>(folder[size]) & 0xC0) == 0x80)
    --size;
  g_launch_work_dir = folder.substr(0, size);
}

const std::string& LaunchWorkDir() { return g_launch_work_dir; }

std::vector<std::string> AgentCommand(const std::string& exe_path, const std::string& work_dir) {
  std::vector<std::string> argv = {WithFileName(exe_path, AgentFileName), "-d"};
  // ServerMain takes a folder only when argc is 3, so an empty one is left out, not passed as an
  // empty argument.
  if (!work_dir.empty()) argv.push_back(work_dir);
  return argv;
}

std::vector<std::string> WatcherCommand(const std::string& exe_path) {
  return {WithFileName(exe_path, WatcherFileName), "-w"};
}

std::string CommandText(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& arg : argv) {
    // Quotes inside an argument are not escaped: the text is for reading, while the start itself
    // uses argv.
    const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (!text.empty()) text += ' ';
    text += quote ? "\"" + arg + "\"" : arg;
  }
  return text;
}

int RunLauncher(const char* folder) {
  if (folder) {
    SetLaunchWorkDir(folder);
    if (g_launch_work_dir.empty() || g_launch_work_dir.back() != '/') g_launch_work_dir += '/';
  }
  StartAgent(g_launch_work_dir);
  StartAndReport(WatcherCommand(ts_platform::ExecutablePath()));
  return 0;
}

}  // namespace tessarin
