// The watcher against the real program in a temporary installation: hung
// agents are restarted, idle or just-started ones never, and only one
// watcher and one agent run. Waits are bounded; the watcher runs with its
// waits divided by 10 and Ice's retries off.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "tessarin/common/heartbeat.h"
#include "tessarin/server/tests/support/temp_install.h"
#include "testing/file_bytes.h"
#include "testing/shm_scope.h"

namespace {

using tessarin_test::TempInstall;

// Enough time for several heartbeat checks of the fast watcher: each ping
// of a stopped agent takes 600 ms, and every third failure makes a check.
constexpr int kSeveralChecksMs = 8000;
constexpr int kRestartWaitMs = 30000;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Whether `pid` maps the file `path`, waiting up to `wait_ms`.
bool WaitForMapping(pid_t pid, const std::string& path, int wait_ms = 15000) {
  for (int waited = 0; waited <= wait_ms; waited += 20) {
    if (ts_testing::ReadBytes("/proc/" + std::to_string(pid) + "/maps").find(path) !=
        std::string::npos)
      return true;
    Sleep(20);
  }
  return false;
}

class WatcherE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(install_.error(), ""); }

  // The launcher starts the agent and its watcher; both are running and the
  // agent answers.
  void StartPair() {
    std::string out;
    ASSERT_EQ(install_.Run(install_.agent_path(), {}, &out), 0) << out;
    agent_ = install_.WaitForPid(install_.agent_path());
    watcher_ = install_.WaitForPid(install_.watcher_path());
    ASSERT_GT(agent_, 0);
    ASSERT_GT(watcher_, 0);
    ASSERT_TRUE(install_.WaitForAnswer(install_.port()));
  }

  // Makes the agent look as if it served its last operation `age` seconds ago.
  static void AgeHeartbeat(int64_t age) {
    tessarin::HeartbeatRecord beat;
    ASSERT_TRUE(beat.Open());
    beat.Write(static_cast<int64_t>(std::time(nullptr)) - age);
  }

  // The watcher log once it holds one of `lines`, waiting up to
  // kRestartWaitMs; what it holds then.
  std::string WaitForLog(const std::vector<std::string>& lines) const {
    std::string log = install_.WatcherLog();
    for (int waited = 0; waited < kRestartWaitMs; waited += 50) {
      for (const std::string& line : lines)
        if (log.find(line) != std::string::npos) return log;
      Sleep(50);
      log = install_.WatcherLog();
    }
    return log;
  }

  // Waits for an agent other than `old` that answers; its pid or -1.
  pid_t WaitForRestart(pid_t old) {
    const pid_t restarted = install_.WaitForPid(install_.agent_path(), old, kRestartWaitMs);
    if (restarted < 0 || !install_.WaitForAnswer(install_.port())) return -1;
    return restarted;
  }

  ts_testing::ShmScope scope_;
  TempInstall install_;
  pid_t agent_ = -1;
  pid_t watcher_ = -1;
};

TEST_F(WatcherE2eTest, StoppedAgentWithAgedHeartbeatIsKilledAndRestarted) {
  StartPair();
  AgeHeartbeat(120);
  ASSERT_EQ(::kill(agent_, SIGSTOP), 0);
  const pid_t restarted = WaitForRestart(agent_);
  ASSERT_GT(restarted, 0) << install_.WatcherLog();
  EXPECT_EQ(TempInstall::State(agent_), 0);  // gone, not merely stopped
  EXPECT_EQ(TempInstall::CommandLine(restarted),
            (std::vector<std::string>{install_.agent_path(), "-d"}));
  EXPECT_EQ(install_.Pids(install_.agent_path()).size(), 1u);
  const std::string log = install_.WatcherLog();
  EXPECT_NE(log.find("past time:"), std::string::npos) << log;
  EXPECT_NE(log.find(",error:"), std::string::npos) << log;
  // The restarted agent starts with a heartbeat of 1, so it is left alone.
  Sleep(2000);
  EXPECT_EQ(install_.WaitForPid(install_.agent_path(), -1, 0), restarted);
}

TEST_F(WatcherE2eTest, HeartbeatOfOneIsNeverActedOn) {
  StartPair();
  ASSERT_EQ(::kill(agent_, SIGSTOP), 0);
  Sleep(kSeveralChecksMs);
  EXPECT_EQ(TempInstall::State(agent_), 'T');
  EXPECT_EQ(install_.Pids(install_.agent_path()), std::vector<pid_t>{agent_});
  EXPECT_EQ(install_.WatcherLog().find("past time:"), std::string::npos);
  // The same watcher acts once the heartbeat ages: it was checking all along.
  AgeHeartbeat(120);
  EXPECT_GT(WaitForRestart(agent_), 0) << install_.WatcherLog();
}

TEST_F(WatcherE2eTest, IdleAgentThatAnswersIsNeverKilled) {
  StartPair();
  AgeHeartbeat(100000);
  Sleep(kSeveralChecksMs / 2);
  EXPECT_EQ(install_.Pids(install_.agent_path()), std::vector<pid_t>{agent_});
  EXPECT_TRUE(TempInstall::Ping(install_.port()));
  EXPECT_EQ(install_.WatcherLog().find("past time:"), std::string::npos);
}

TEST_F(WatcherE2eTest, SecondWatcherAndSecondAgentExit) {
  StartPair();
  // The watcher may be running before it has written its first line.
  std::string log = install_.WatcherLog();
  for (int i = 0; i < 100 && log.find('\n') == std::string::npos; ++i) {
    Sleep(50);
    log = install_.WatcherLog();
  }
  ASSERT_EQ(log.rfind("module_name:" + install_.watcher_path() + ", app version:V", 0), 0u) << log;

  std::string out;
  EXPECT_EQ(install_.Run(install_.watcher_path(), {"-w"}, &out, 10000), 0) << out;
  EXPECT_EQ(install_.Run(install_.agent_path(), {"-c"}, &out, 10000), 0) << out;
  EXPECT_NE(out.find("Tessarin: another agent of this installation runs already; this one ends\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(install_.Run(install_.agent_path(), {"-d"}, &out, 10000), 0) << out;
  EXPECT_EQ(install_.Pids(install_.agent_path()), std::vector<pid_t>{agent_});
  EXPECT_EQ(install_.Pids(install_.watcher_path()), std::vector<pid_t>{watcher_});
  // The watcher that gave way left the running one's log as it was.
  EXPECT_EQ(install_.WatcherLog().rfind(log, 0), 0u);
  EXPECT_TRUE(TempInstall::Ping(install_.port()));
}

TEST_F(WatcherE2eTest, WatcherWithoutMarkerExitsAtOnceAndWritesNothing) {
  install_.WriteServerConf(install_.port(), false);
  EXPECT_EQ(install_.Run(install_.watcher_path(), {"-w"}, nullptr, 10000), 0);
  EXPECT_EQ(install_.WatcherLog(), "");
}

// The agent listens on another port than the one the watcher read at its
// start; config.check names the new one. The watcher must not kill it.
TEST_F(WatcherE2eTest, AgentThatMovedToAnotherPortIsNotKilled) {
  // The agent writes config.check after it answers, and ours must come
  // later. The installation's own config.check would pass for the agent's,
  // so that the agent's could overwrite ours and send the watcher to the
  // agent from its start.
  ASSERT_TRUE(std::filesystem::remove(install_.dir() + "/conf/config.check"));
  install_.Start(install_.agent_path(), {"-d"});
  agent_ = install_.WaitForPid(install_.agent_path());
  ASSERT_GT(agent_, 0);
  ASSERT_TRUE(install_.WaitForAnswer(install_.port()));
  ASSERT_NE(install_.WaitForCheckFile().find("finish=true"), std::string::npos);
  const int old_port = TempInstall::FreePort();
  install_.WriteCheckConf(old_port);
  install_.Start(install_.watcher_path(), {"-w"});
  const pid_t watcher = install_.WaitForPid(install_.watcher_path());
  ASSERT_GT(watcher, 0);
  // It maps the heartbeat once it has read the old port; heartbeat 1 then
  // holds it back.
  ASSERT_TRUE(WaitForMapping(watcher, scope_.FileOf("watch_time_name")));
  install_.WriteCheckConf(install_.port());
  AgeHeartbeat(1000);
  // Until the check that finds the heartbeat old has decided, either way.
  const std::string log = WaitForLog({"agent answers at", "past time:"});
  EXPECT_EQ(install_.Pids(install_.agent_path()), std::vector<pid_t>{agent_}) << log;
  EXPECT_NE(log.find("config.check now names 127.0.0.1:" + std::to_string(install_.port())),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("agent answers at"), std::string::npos) << log;
  EXPECT_EQ(log.find("past time:"), std::string::npos) << log;
}

}  // namespace
