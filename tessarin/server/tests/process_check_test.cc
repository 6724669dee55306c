// Finding the agent among the processes and ending only ours.
#include "tessarin/server/process_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Works with real processes: copies of a small probe program, found through TS_PROCESS_PROBE, run
// under the file name Tessarin. Each started pid is kept so that TearDown can end it, even when an
// assertion stopped the test early.
class ProcessCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* probe = std::getenv("TS_PROCESS_PROBE");
    ASSERT_TRUE(probe) << "TS_PROCESS_PROBE not set";
    probe_ = probe;
    ts_platform::SetExecutablePathForTesting("");
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      int status;
      ::waitpid(pid, &status, 0);
    }
  }

  // A sleeping copy of the probe at `dir`/Tessarin.
  pid_t StartAgentAt(const std::string& dir) {
    fs::create_directories(dir);
    const std::string path = dir + "/Tessarin";
    // A second start in the same folder reuses the file, which gives two processes with one
    // executable path, as OneCallEndsOneProcess needs. Copying again would throw, because
    // copy_file refuses an existing target by default.
    if (!fs::exists(path)) {
      fs::copy_file(probe_, path);
      fs::permissions(path, fs::perms::owner_all);
    }
    pid_t pid = -1;
    if (!ts_platform::SpawnDetached({path, "sleep"}, &pid, nullptr)) return -1;
    started_.push_back(pid);
    // A new process shows the path of its parent's program until it has executed the copy, so a
    // check made too early would miss it. The wait lasts at most 500 times 10 ms, about 5 seconds,
    // and the pid is returned even if the path never matched.
    for (int i = 0; i < 500 && ts_platform::ProcessExecutablePath(pid) != path; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
  }

  std::string probe_;
  std::vector<pid_t> started_;
  ts_testing::TempDir dir_;
};

TEST_F(ProcessCheckTest, AliveNeedsBothPidAndFileName) {
  EXPECT_TRUE(IsProcessAlive(::getpid(), ts_platform::ExecutableName()));
  // The pid is right in both refusals. The name must be the bare file name, so the full path fails
  // as well, and further down "tessarin" fails because case counts.
  EXPECT_FALSE(IsProcessAlive(::getpid(), "Tessarin"));
  EXPECT_FALSE(IsProcessAlive(::getpid(), ts_platform::ExecutablePath()));
  const pid_t agent = StartAgentAt(dir_.Sub("app"));
  ASSERT_GT(agent, 0);
  EXPECT_TRUE(IsProcessAlive(agent, "Tessarin"));
  EXPECT_FALSE(IsProcessAlive(agent, "tessarin"));
  EXPECT_FALSE(IsProcessAlive(0, "Tessarin"));
}

TEST_F(ProcessCheckTest, KillsOnlyTheAgentAtThatPath) {
  const pid_t ours = StartAgentAt(dir_.Sub("ours"));
  const pid_t other = StartAgentAt(dir_.Sub("other"));
  ASSERT_GT(ours, 0);
  ASSERT_GT(other, 0);
  EXPECT_TRUE(KillProcessByName(dir_.Sub("ours/Tessarin")));
  // Checked without any wait, so KillProcessByName may return true only when the process no longer
  // counts as alive.
  EXPECT_FALSE(IsProcessAlive(ours, "Tessarin"));
  EXPECT_TRUE(IsProcessAlive(other, "Tessarin"));
  // Nothing runs at that path any more, so the result is false. The bare name in the next call
  // matches no full path and must not reach the agent in the other folder.
  EXPECT_FALSE(KillProcessByName(dir_.Sub("ours/Tessarin")));
  EXPECT_FALSE(KillProcessByName("Tessarin"));
  EXPECT_TRUE(IsProcessAlive(other, "Tessarin"));
}

TEST_F(ProcessCheckTest, OneCallEndsOneProcess) {
  const pid_t first = StartAgentAt(dir_.Sub("app"));
  const pid_t second = StartAgentAt(dir_.Sub("app"));
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_TRUE(KillProcessByName(dir_.Sub("app/Tessarin")));
  // Unequal answers mean that exactly one of the two is left. Which one goes first is not fixed,
  // so the test does not name it.
  EXPECT_NE(IsProcessAlive(first, "Tessarin"), IsProcessAlive(second, "Tessarin"));
  EXPECT_TRUE(KillProcessByName(dir_.Sub("app/Tessarin")));
  EXPECT_FALSE(IsProcessAlive(first, "Tessarin") || IsProcessAlive(second, "Tessarin"));
}

}  // namespace
