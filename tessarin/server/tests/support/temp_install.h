// A temporary installation of the Tessarin program for end-to-end tests:
// the program (a copy of $TS_TESSARIN) and its Watcher link in a fresh
// folder, conf/config.server for a free loopback port, and the environment
// that its processes inherit: the test's shared-memory scope (set by the
// caller's ts_testing::ShmScope), the watcher's waits divided by 10 and
// Ice's retries off (through ICE_CONFIG).
//
// The test process becomes a subreaper, so the agents and watchers it starts
// (also through the launcher) stay its descendants; the destructor ends
// every process that runs from the folder and reaps them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tessarin_test {

class TempInstall {
 public:
  TempInstall();
  ~TempInstall();
  TempInstall(const TempInstall&) = delete;
  TempInstall& operator=(const TempInstall&) = delete;

  // Empty when the installation is usable, else why not.
  const std::string& error() const { return error_; }
  const std::string& dir() const { return dir_.path(); }
  std::string agent_path() const { return dir_.Sub("Tessarin"); }
  std::string watcher_path() const { return dir_.Sub("TessarinWatcher"); }
  int port() const { return port_; }

  // Rewrites conf/config.server for `port`, with the single-instance marker
  // when `marker` is set; conf/config.check names the same port.
  void WriteServerConf(int port, bool marker);
  void WriteCheckConf(int port);
  std::string WatcherLog() const;

  // Runs `program` with `args` and waits up to `wait_ms`: its exit code
  // (-1000 after the wait), standard output and standard error together
  // into `out` when not null.
  int Run(const std::string& program, const std::vector<std::string>& args,
          std::string* out = nullptr, int wait_ms = 20000);
  // The same with standard output into `out` and standard error into `err`.
  int Run(const std::string& program, const std::vector<std::string>& args, std::string* out,
          std::string* err, int wait_ms = 20000);
  // Starts `program` with `args` without waiting; standard output and
  // standard error go to `output` (or /dev/null when empty), standard error
  // to `error_output` instead when that is given.
  pid_t Start(const std::string& program, const std::vector<std::string>& args,
              const std::string& output = "", const std::string& error_output = "");

  // Live processes of `program` (by executable path), lowest pid first.
  std::vector<pid_t> Pids(const std::string& program) const;
  // The first process of `program` other than `other`, waiting up to
  // `wait_ms`; -1 when none came.
  pid_t WaitForPid(const std::string& program, pid_t other = -1, int wait_ms = 15000) const;
  // Whether the agent answers at `port` as "qvAgent" within the time-out.
  static bool Ping(int port, int timeout_ms = 1000);
  bool WaitForAnswer(int port, int wait_ms = 15000) const;
  // conf/config.check once it is there whole, waiting up to `wait_ms`; what
  // it holds then. The agent answers before it writes the file: to wait for
  // the agent's own, remove the file before the agent starts.
  std::string WaitForCheckFile(int wait_ms = 15000) const;

  static std::vector<std::string> CommandLine(pid_t pid);
  static std::string DescriptorTarget(pid_t pid, int fd);
  static char State(pid_t pid);  // 'R', 'S', 'T', ... or 0 when gone
  static int FreePort();
  // A socket listening on 127.0.0.1:`port`, or -1 when the port is taken
  // (by something else: it is held either way). Connections of an earlier
  // listener still in TIME_WAIT do not count, as for Ice's own acceptor.
  static int Listen(int port);
  void ReapEnded() const;

 private:
  ts_testing::TempDir dir_;
  std::string error_;
  int port_ = 0;
};

}  // namespace tessarin_test
