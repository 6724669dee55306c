/*
 * Tests launching, looking up and killing processes, and redirecting output, against real
 * processes. Several tests launch the probe program: in report mode it writes what it sees to a
 * file, which WaitForReport polls and Field picks apart, and in sleep mode it stays alive to be
 * signalled. A launched probe remains a child of the test process, so the test that starts one
 * must also wait for it, or it stays behind as a zombie.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "testing/file_bytes.h"
#include "testing/forked_child.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Empty when the variable is not set; SetUp turns that into a failure before the test body runs.
std::string ProbePath() {
  const char* probe = std::getenv("TS_PROCESS_PROBE");
  return probe ? probe : "";
}

// The file's text once it has a final line end; empty after `wait_ms`.
std::string WaitForReport(const std::string& path, int wait_ms = 10000) {
  // Only the sleeps are counted: 10000 ms in steps of 20 ms makes at most 500 reads.
  for (int waited = 0; waited < wait_ms; waited += 20) {
    const std::string text = ts_testing::ReadBytes(path);
    // The probe creates the file before it writes the text, so an early read can find it empty.
    // The arguments come last and a line end closes them, so both marks together mean a whole
    // report.
    if (!text.empty() && text.back() == '\n' && text.find("args=") != std::string::npos)
      return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::string();
}

std::string Field(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  // Searching backwards from position 0 matches only at the start of the line, and the added "="
  // keeps "fd" from matching "fds=". A missing key and an empty value both give an empty string.
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return std::string();
}

void Reap(pid_t pid) {
  int status;
  ::waitpid(pid, &status, 0);
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(ProbePath().empty()) << "TS_PROCESS_PROBE not set"; }

  // A copy of the probe at `dir`/`name`, runnable.
  std::string InstallProbe(const std::string& dir, const std::string& name) {
    fs::create_directories(dir);
    const std::string path = dir + "/" + name;
    // A real copy is needed: Linux resolves links when it reports a running program's file, so two
    // symlinks to the probe would look like one path.
    fs::copy_file(ProbePath(), path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  ts_testing::TempDir dir_;
};

TEST_F(ProcessTest, MissingExecutableReportsFalse) {
  pid_t pid = -1;
  std::string error;
  EXPECT_FALSE(ts_platform::SpawnDetached({dir_.Sub("no-such-program")}, &pid, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // An empty argument list names no program, and a caller may pass null for the error text.
  EXPECT_FALSE(ts_platform::SpawnDetached({}, &pid, nullptr));
}

TEST_F(ProcessTest, ChildRunsInNewSessionWithOnlyNullStdio) {
  // Descriptors without close-on-exec, as a careless caller would leave them.
  int leak[2];
  ASSERT_EQ(::pipe(leak), 0);
  const int file = ::open(dir_.Sub("open.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);

  const std::string report = dir_.Sub("report.txt");
  pid_t pid = -1;
  std::string error;
  ASSERT_TRUE(ts_platform::SpawnDetached({ProbePath(), "report", report, "work dir/", ""}, &pid,
                                         &error))
      << error;
  const std::string text = WaitForReport(report);
  // The child is reaped and the descriptors closed before the next assertion, which could
  // otherwise leave the test with them still around.
  Reap(pid);
  ::close(leak[0]);
  ::close(leak[1]);
  ::close(file);
  ASSERT_FALSE(text.empty());

  EXPECT_EQ(Field(text, "pid"), std::to_string(pid));
  // A process that starts a session leads it, so its session id equals its own pid.
  EXPECT_EQ(Field(text, "sid"), std::to_string(pid));
  EXPECT_NE(Field(text, "sid"), std::to_string(::getsid(0)));
  // The probe leaves out the descriptors of its report file and of the folder it is listing, so
  // anything beyond 0, 1 and 2 would have been inherited, such as the pipe or file opened above.
  EXPECT_EQ(Field(text, "fds"), "0,1,2,");
  for (const char* fd : {"fd0", "fd1", "fd2"}) EXPECT_EQ(Field(text, fd), "/dev/null") << fd;
  // The probe puts a bar after each argument: "work dir/" gives "work dir/|" and the empty one
  // adds a lone "|", so both the space and the empty argument arrived intact.
  EXPECT_EQ(Field(text, "args"), "work dir/||");
}

TEST_F(ProcessTest, ChildStartsWithDefaultSignalHandling) {
  // An ignored SIGTERM would survive exec; the child must not inherit it.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
  pid_t pid = -1;
  // The result is kept and asserted later, so that this process has its old SIGTERM handling back
  // before a failure can leave the test.
  const bool spawned = ts_platform::SpawnDetached({ProbePath(), "sleep"}, &pid, nullptr);
  ::sigaction(SIGTERM, &previous, nullptr);
  ASSERT_TRUE(spawned);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Had the child ignored SIGTERM, it would have slept to its end and exited normally, and this
  // would be false.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST_F(ProcessTest, ListAndPathShowThisProcess) {
  // Any override must be gone first, because the process table knows only the real path.
  ts_platform::SetExecutablePathForTesting("");
  const std::string self = ts_platform::ExecutablePath();
  EXPECT_EQ(ts_platform::ProcessExecutablePath(::getpid()), self);
  std::vector<ts_platform::ProcessEntry> entries;
  ASSERT_TRUE(ts_platform::ListProcesses(&entries));
  bool found = false;
  // Pid and path must match within the same entry; finding each in a different one does not count.
  for (const auto& entry : entries) found |= entry.pid == ::getpid() && entry.exe_path == self;
  EXPECT_TRUE(found);
  // Zero and negative numbers do not name a single process; kill, for one, takes them as groups.
  EXPECT_EQ(ts_platform::ProcessExecutablePath(0), "");
  EXPECT_EQ(ts_platform::ProcessExecutablePath(-5), "");
}

TEST_F(ProcessTest, EndedButUnreapedChildIsGone) {
  pid_t pid = -1;
  ASSERT_TRUE(ts_platform::SpawnDetached({ProbePath(), "sleep"}, &pid, nullptr));
  ASSERT_FALSE(ts_platform::ProcessExecutablePath(pid).empty());
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  siginfo_t info;
  // WNOWAIT waits for the child to end but leaves it unreaped, so its pid is still taken during
  // the lookup below. Reap then releases it.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(ts_platform::ProcessExecutablePath(pid), "");
  Reap(pid);
}

// Two installations of the same program name: only the one whose path is
// named may be ended.
TEST_F(ProcessTest, KillEndsOnlyTheProcessOfThatPath) {
  const std::string ours = InstallProbe(dir_.Sub("ours"), "Tessarin");
  const std::string other = InstallProbe(dir_.Sub("other"), "Tessarin");
  pid_t ours_pid = -1, other_pid = -1;
  ASSERT_TRUE(ts_platform::SpawnDetached({ours, "sleep"}, &ours_pid, nullptr));
  ASSERT_TRUE(ts_platform::SpawnDetached({other, "sleep"}, &other_pid, nullptr));
  // Waits until both lookups show the installed paths, since the kill calls compare against them:
  // at most 500 rounds of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && (ts_platform::ProcessExecutablePath(ours_pid) != ours ||
                              ts_platform::ProcessExecutablePath(other_pid) != other);
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // The wrong path is tried while the process is still alive; after the real kill a refusal would
  // prove nothing.
  EXPECT_FALSE(ts_platform::KillProcess(ours_pid, other, 1000));
  EXPECT_EQ(ts_platform::ProcessExecutablePath(ours_pid), ours);
  EXPECT_TRUE(ts_platform::KillProcess(ours_pid, ours, 5000));
  // The killed child has not been reaped yet, so this relies on an ended process having no path.
  EXPECT_EQ(ts_platform::ProcessExecutablePath(ours_pid), "");
  EXPECT_EQ(ts_platform::ProcessExecutablePath(other_pid), other);

  Reap(ours_pid);
  ::kill(other_pid, SIGKILL);
  Reap(other_pid);
  // Once reaped, the pid no longer belongs to this program, so there is nothing to kill.
  EXPECT_FALSE(ts_platform::KillProcess(ours_pid, ours, 100));
}

TEST_F(ProcessTest, RedirectKeepsStdoutAndStderrOpenOnNull) {
  const std::string file = dir_.Sub("after.txt");
  ts_testing::ForkedChild child;
  // Runs in a forked child because closing descriptors 1 and 2 here would cut off the test's own
  // output. The return value, 1 to 5, tells which step failed.
  ASSERT_TRUE(child.Start([&file] {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    if (!ts_platform::RedirectStdoutStderrToNull()) return 1;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    // readlink adds no final NUL; the zeroed buffers and the byte held back supply it.
    char out[64] = {}, err[64] = {};
    if (::readlink("/proc/self/fd/1", out, sizeof(out) - 1) < 0) return 2;
    if (::readlink("/proc/self/fd/2", err, sizeof(err) - 1) < 0) return 3;
    if (std::string(out) != "/dev/null" || std::string(err) != "/dev/null") return 4;
    // open takes the lowest free number, so it would get 1 or 2 if either were still closed. A
    // failed open gives -1 and ends in 5 as well.
    return fd > STDERR_FILENO ? 0 : 5;
  }));
  EXPECT_EQ(child.result(), 0);
}

}  // namespace
