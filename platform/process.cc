/*
 * Finds, ends and starts processes through Linux's own interfaces: /proc for the list and the
 * paths, pidfds for killing, posix_spawn for starting. The path read from a process's exe link
 * serves as its identity, both in the list and in the check before a kill, so a listed entry can
 * be passed straight to KillProcess. Starting is separate: SpawnSetup gathers what must be in
 * place before the child's program runs, and SpawnDetached hands that to posix_spawn.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ts_platform {

namespace {

constexpr char kDeletedSuffix[] = " (deleted)";

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int PidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Takes only names that are wholly a positive decimal number within the range of a pid. In /proc
// this passes "1234" and drops "self", "0" and "12a", the last because strtol stops at the 'a' and
// not at the end.
bool ParsePid(const char* text, pid_t* pid) {
  if (*text < '1' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || value > 0x7fffffffL) return false;
  *pid = static_cast<pid_t>(value);
  return true;
}

// Waits until the process behind `pidfd` has ended; a pidfd turns readable
// then.
bool WaitForEnd(int pidfd, int wait_ms) {
  struct pollfd pfd = {pidfd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&pfd, 1, wait_ms);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// Owns the two posix_spawn objects, so that they are destroyed on each return path of
// SpawnDetached. Copying is off, since two owners would destroy the same objects twice.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int Prepare() {
    int rc = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the blocked mask pass through exec, so both are reset here. The two sets
    // take effect only with the matching flags set below.
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr_, &all);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr_, &none);
    if (rc == 0)
      rc = ::posix_spawnattr_setflags(
          &attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return rc;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

bool ListProcesses(std::vector<ProcessEntry>* entries) {
  entries->clear();
  DIR* dir = ::opendir("/proc");
  if (!dir) return false;
  while (struct dirent* entry = ::readdir(dir)) {
    pid_t pid;
    if (!ParsePid(entry->d_name, &pid)) continue;
    std::string exe = ProcessExecutablePath(pid);
    if (!exe.empty()) entries->push_back({pid, std::move(exe)});
  }
  ::closedir(dir);
  std::sort(entries->begin(), entries->end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return true;
}

std::string ProcessExecutablePath(pid_t pid) {
  if (pid <= 0) return std::string();
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  // A link that fills the buffer may have been cut, and a cut path could name another program, so
  // it counts as unreadable.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
  buf.resize(static_cast<size_t>(n));
  const size_t suffix = sizeof(kDeletedSuffix) - 1;
  // The kernel appends this suffix once the file is unlinked or replaced. "/opt/a (deleted)"
  // becomes "/opt/a", which still matches the path of the program as started.
  if (buf.size() > suffix && buf.compare(buf.size() - suffix, suffix, kDeletedSuffix) == 0)
    buf.resize(buf.size() - suffix);
  return buf;
}

bool KillProcess(pid_t pid, const std::string& exe_path, int wait_ms) {
  if (pid <= 0 || exe_path.empty()) return false;
  const int pidfd = PidfdOpen(pid);
  if (pidfd < 0) return false;
  // The pidfd pins the process: if `pid` now names another program, or the
  // process behind the pidfd is gone, the check or the signal fails.
  bool ended = false;
  if (ProcessExecutablePath(pid) == exe_path && PidfdSendSignal(pidfd, SIGKILL) == 0)
    ended = WaitForEnd(pidfd, wait_ms);
  ::close(pidfd);
  return ended;
}

bool SpawnDetached(const std::vector<std::string>& argv, pid_t* pid, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program to start";
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  SpawnSetup setup;
  int rc = setup.Prepare();
  pid_t child = -1;
  // posix_spawn does no PATH search and returns the error number instead of setting errno, which
  // is why rc goes to strerror.
  if (rc == 0) rc = ::posix_spawn(&child, args[0], setup.actions(), setup.attr(), args.data(), environ);
  if (rc != 0) {
    if (error) *error = std::string("posix_spawn: ") + std::strerror(rc);
    return false;
  }
  if (pid) *pid = child;
  return true;
}

bool RedirectStdoutStderrToNull() {
  // No O_CLOEXEC: with stdout closed the open itself may land on fd 1.
  const int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd < 0) return false;
  const bool ok = ::dup2(null_fd, STDOUT_FILENO) >= 0 && ::dup2(null_fd, STDERR_FILENO) >= 0;
  // With stdout closed, open may return 1; dup2(1, 1) then changes nothing, and descriptor 1 must
  // stay open. Only an extra descriptor above 2 is closed.
  if (null_fd > STDERR_FILENO) ::close(null_fd);
  return ok;
}

}  // namespace ts_platform
