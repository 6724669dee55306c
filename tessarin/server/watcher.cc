/*
 * Runs the watcher process: RunWatcher makes sure it may run, finds the agent's address and then
 * steps a WatcherLoop forever. ProcessWatcherEnv carries out the loop's requests with real pings,
 * processes, clock and log. The start-up order matters: the marker is checked before the log is
 * touched, and the log is emptied only after the lock shows that no other watcher holds it. Lock,
 * log and environment are locals of RunWatcher and live as long as the loop does.
 */
#include "tessarin/server/watcher.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/shm.h"
#include "tessarin/common/heartbeat.h"
#include "tessarin/server/agent_address.h"
#include "tessarin/server/agent_ping.h"
#include "tessarin/server/app_version.h"
#include "tessarin/server/launcher.h"
#include "tessarin/server/process_check.h"
#include "tessarin/server/program_files.h"
#include "tessarin/server/server_codes.h"
#include "tessarin/server/single_instance.h"
#include "tessarin/server/watcher_log.h"
#include "tessarin/server/watcher_loop.h"

namespace tessarin {

namespace {

constexpr size_t kLockSize = 8;

// The real world of the watcher loop.
class ProcessWatcherEnv : public WatcherEnv {
 public:
  // Keeps a reference to the log, which must outlive this object. The agent's path is this
  // executable's path with the file name replaced, so both programs must share a folder.
  ProcessWatcherEnv(int argc, char** argv, const WatcherSettings& settings, WatcherLog& log)
      : args_(argv, argv + argc), settings_(settings), log_(log),
        agent_path_(WithFileName(ts_platform::ExecutablePath(), AgentFileName)) {}

  PingResult Ping(const std::string& ip, int port) override {
    return PingAgent(args_, ip, port, settings_.ping_timeout_ms);
  }

  bool ReadAddress(std::string& ip, int& port) override {
    return GetIpPortFromConf(ip, port) == kAddressRead;
  }
  void OpenHeartbeat() override {
    if (!heartbeat_.is_open()) heartbeat_.Open();
  }
  bool ReadHeartbeat(int64_t* value) override {
    // Tries to open again before each read, so a record that appears after the watcher started is
    // still found.
    OpenHeartbeat();
    return heartbeat_.Read(value);
  }
  bool KillAgent() override { return KillProcessByName(agent_path_); }
  // The leading :: is needed: inside the class the plain name would find this member instead of
  // the free function.
  void StartAgent() override { ::StartAgent(LaunchWorkDir()); }
  int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void Log(const std::string& line) override { log_.Write(line); }
  void Print(const std::string& line) override {
    std::puts(line.c_str());
    // Flushed at once because stdout may be a buffered pipe or file, and the watcher does not
    // normally exit to flush it.
    std::fflush(stdout);
  }

  const std::string& agent_path() const { return agent_path_; }

 private:
  std::vector<std::string> args_;
  WatcherSettings settings_;
  WatcherLog& log_;
  std::string agent_path_;
  HeartbeatRecord heartbeat_;
};

}  // namespace

}  // namespace tessarin

int RunWatcher(int argc, char** argv) {
  using namespace tessarin;
  const std::string dir = ts_platform::ExecutableDir();
  if (!HasSingleInstanceKey(dir + "/conf/config.server")) return kWatcherDone;

  WatcherLog log;
  log.Open(dir + "/" + kWatcherLogName);
  ts_platform::SharedMemory lock;
  const ts_platform::ShmResult locked = lock.Create(kWatcherLockName, kLockSize);
  // Another watcher owns the log's contents, so this one leaves before Restart. Other lock
  // failures go on to be logged below.
  if (locked == ts_platform::ShmResult::kExists) return kWatcherDone;
  log.Restart();
  log.Write("module_name:" + ts_platform::ExecutablePath() + ", app version:" + GetAppVersion() +
            "\n");
  if (locked != ts_platform::ShmResult::kOk) {
    log.Write("CreateFileMapping WatchQVTessarin failed!\n");
    return kWatcherLockFailed;
  }
  // Agents this watcher restarts are its children; let the system reap them.
  ::signal(SIGCHLD, SIG_IGN);

  const WatcherSettings settings = WatcherSettings::FromEnvironment();
  ProcessWatcherEnv env(argc, argv, settings, log);
  std::string ip;
  int port = 0;
  // There is no limit on the tries: the watcher waits here until config.check names an address,
  // logging one line after each pause.
  while (!env.ReadAddress(ip, port)) {
    env.Sleep(settings.address_retry_ms);
    log.Write("GetIpPortFromConf failed!@watcher.cc:" + std::to_string(__LINE__) + "\n");
  }
  env.OpenHeartbeat();
  WatcherLoop loop(env, settings, ip, port, env.agent_path());
  for (;;) loop.Step();
}
