/*
 * Sets up a throwaway installation folder and runs real processes from it. The constructor has to
 * succeed before anything is started, because Start hands on the environment it prepares. Run
 * builds on Start and waits for the exit itself, while background processes are found again by
 * executable path through Pids and watched by polling. ReapEnded collects ended children, and the
 * destructor kills what still runs before it calls it.
 */
#include "tessarin/server/tests/support/temp_install.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/server/agent_ping.h"
#include "testing/file_bytes.h"
#include "testing/loopback_port.h"

extern char** environ;

namespace tessarin_test {

namespace fs = std::filesystem;

namespace {

constexpr int kPollMs = 20;

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs)); }

// The pointers lead into `storage`, which must outlive the result and stay unchanged; the closing
// null is what posix_spawn needs to find the end.
std::vector<char*> ArgvOf(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

TempInstall::TempInstall() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const char* program = std::getenv("TS_TESSARIN");
  if (!program || dir_.path().empty()) {
    error_ = "TS_TESSARIN not set or no temporary folder";
    return;
  }
  std::error_code ec;
  fs::copy_file(program, agent_path(), ec);
  // A hard link gives the same file a second real path; a symbolic link would be resolved to its
  // target when run, and Pids could not tell watcher from agent.
  if (!ec) fs::create_hard_link(agent_path(), watcher_path(), ec);
  if (ec) {
    error_ = "cannot install: " + ec.message();
    return;
  }
  port_ = FreePort();
  WriteServerConf(port_, true);
  ts_testing::WriteBytes(dir_.Sub("ice_fast.cfg"), "Ice.RetryIntervals=-1\n");
  ::setenv("ICE_CONFIG", dir_.Sub("ice_fast.cfg").c_str(), 1);
  ::setenv("TS_WATCHER_TIME_DIVISOR", "10", 1);
}

TempInstall::~TempInstall() {
  for (const std::string& program : {agent_path(), watcher_path()}) {
    for (pid_t pid : Pids(program)) ts_platform::KillProcess(pid, program, 5000);
  }
  // A killed child stays a zombie until its parent waits for it, so this has to follow the kills.
  ReapEnded();
  ::unsetenv("ICE_CONFIG");
  ::unsetenv("TS_WATCHER_TIME_DIVISOR");
}

void TempInstall::WriteServerConf(int port, bool marker) {
  GenServerConf(dir(), port);
  if (marker) {
    // Append mode keeps what GenServerConf has just written.
    std::ofstream(dir_.Sub("conf/config.server"), std::ios::app) << "CHECK_SINGLE_INSTANCE=1\r\n";
  }
}

void TempInstall::WriteCheckConf(int port) {
  ts_testing::WriteBytes(dir_.Sub("conf/config.check"),
                         "ip=127.0.0.1\r\nport=" + std::to_string(port) + "\r\nfinish=true");
}

std::string TempInstall::WatcherLog() const {
  return ts_testing::ReadBytes(dir_.Sub("watch-qvtessarin.log"));
}

pid_t TempInstall::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& output, const std::string& error_output) {
  std::vector<std::string> storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv = ArgvOf(storage);
  const std::string sink = output.empty() ? "/dev/null" : output;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in order, so descriptor 1 is already the sink here; duplicating it shares one
  // file offset, and the two streams do not overwrite each other.
  if (error_output.empty()) {
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    ::posix_spawn_file_actions_addopen(&actions, 2, error_output.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno, and `pid` means something only
  // when that is 0.
  return rc == 0 ? pid : -1;
}

int TempInstall::Run(const std::string& program, const std::vector<std::string>& args,
                     std::string* out, int wait_ms) {
  return Run(program, args, out, nullptr, wait_ms);
}

int TempInstall::Run(const std::string& program, const std::vector<std::string>& args,
                     std::string* out, std::string* err, int wait_ms) {
  static int runs = 0;
  // The counter is shared by all instances, so each run gets its own file. A file, unlike a pipe,
  // lets Run finish while a background descendant still holds the output open.
  const std::string output = dir_.Sub("run" + std::to_string(++runs) + ".out");
  const std::string error_output = err ? output + ".err" : std::string();
  const pid_t pid = Start(program, args, output, error_output);
  if (pid < 0) return -1001;
  int status = 0;
  // waitpid gives 0 while the child runs. Only the pauses are counted: with `wait_ms` 50 the kill
  // comes after three of them, at a count of 60.
  for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += kPollMs) {
    if (waited >= wait_ms) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1000;
    }
    Pause();
  }
  if (out) *out = ts_testing::ReadBytes(output);
  if (err) *err = ts_testing::ReadBytes(error_output);
  // Death by signal comes back negative, SIGKILL as -9; exit codes are read as signed bytes, so
  // 255 becomes -1.
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return static_cast<signed char>(WEXITSTATUS(status));
}

std::vector<pid_t> TempInstall::Pids(const std::string& program) const {
  std::vector<ts_platform::ProcessEntry> entries;
  ts_platform::ListProcesses(&entries);
  std::vector<pid_t> pids;
  for (const auto& entry : entries)
    if (entry.exe_path == program) pids.push_back(entry.pid);
  return pids;
}

pid_t TempInstall::WaitForPid(const std::string& program, pid_t other, int wait_ms) const {
  // Looks at least once, even with a wait of 0. Reaping here also takes the exit status of
  // children begun with Start, so a later waitpid for them finds nothing.
  for (int waited = 0; waited <= wait_ms; waited += kPollMs) {
    ReapEnded();
    for (pid_t pid : Pids(program))
      if (pid != other) return pid;
    Pause();
  }
  return -1;
}

bool TempInstall::Ping(int port, int timeout_ms) {
  return tessarin::PingAgent({"--Ice.RetryIntervals=-1"}, "127.0.0.1", port, timeout_ms).status ==
         tessarin::PingResult::kAnswered;
}

bool TempInstall::WaitForAnswer(int port, int wait_ms) const {
  // Measured by the clock, since a single ping may take 500 ms that a count of pauses would miss.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (Ping(port, 500)) return true;
    Pause();
  }
  return false;
}

std::string TempInstall::WaitForCheckFile(int wait_ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  const std::string path = dir_.Sub("conf/config.check");
  std::string text = ts_testing::ReadBytes(path);
  // WriteCheckConf puts this marker last, so its presence shows the text is whole. On time-out the
  // text is returned without it, and callers have to look for it themselves.
  while (text.find("finish=true") == std::string::npos && std::chrono::steady_clock::now() < end) {
    Pause();
    text = ts_testing::ReadBytes(path);
  }
  return text;
}

std::vector<std::string> TempInstall::CommandLine(pid_t pid) {
  const std::string bytes = ts_testing::ReadBytes("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::string arg;
  for (char c : bytes) {
    // Every argument ends with a zero byte, so an empty argument is kept as an empty string.
    if (c == '\0') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += c;
    }
  }
  return args;
}

std::string TempInstall::DescriptorTarget(pid_t pid, int fd) {
  std::error_code ec;
  const auto target =
      fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
  return ec ? std::string() : target.string();
}

char TempInstall::State(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The program name stands in parentheses and may itself hold spaces or ')', so the last one
  // counts: "42 (a) b) S 1" gives 'S'. An ended process shows 'Z' until it is reaped.
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

int TempInstall::FreePort() { return ts_testing::ClosedLoopbackPort(); }

int TempInstall::Listen(int port) {
  // Close-on-exec keeps started programs from inheriting the socket and holding the port after the
  // test closes it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void TempInstall::ReapEnded() const {
  int status;
  // Stops when no child has ended (0) or none exists (-1); the cap bounds the loop.
  for (int i = 0; i < 1000 && ::waitpid(-1, &status, WNOHANG) > 0; ++i) {
  }
}

}  // namespace tessarin_test
