// The heartbeat record as the agent writes it and the watcher reads it.
#include "tessarin/common/heartbeat.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "testing/file_bytes.h"
#include "testing/forked_child.h"
#include "testing/shm_scope.h"

namespace {

using tessarin::HeartbeatRecord;

class HeartbeatTest : public ::testing::Test {
 protected:
  ts_testing::ShmScope scope_;
};

TEST_F(HeartbeatTest, AgentMakesItWatcherOnlyOpensIt) {
  HeartbeatRecord watcher;
  // Open is tried before anything calls OpenOrCreate, since it must fail rather than make the
  // record; creating the agent's record first would empty this check.
  EXPECT_FALSE(watcher.Open());
  EXPECT_FALSE(watcher.is_open());

  HeartbeatRecord agent;
  ASSERT_TRUE(agent.OpenOrCreate());
  int64_t value = -1;
  ASSERT_TRUE(agent.Read(&value));
  EXPECT_EQ(value, tessarin::kHeartbeatUnwritten);
  agent.Write(tessarin::kHeartbeatStarted);

  ASSERT_TRUE(watcher.Open());
  ASSERT_TRUE(watcher.Read(&value));
  EXPECT_EQ(value, tessarin::kHeartbeatStarted);
  agent.Write(1798291888);
  ASSERT_TRUE(watcher.Read(&value));
  EXPECT_EQ(value, 1798291888);
}

TEST_F(HeartbeatTest, StoredAsEightLittleEndianBytes) {
  HeartbeatRecord agent;
  ASSERT_TRUE(agent.OpenOrCreate());
  // The eight bytes all differ, so any wrong order shows: the lowest byte, 08, must come first in
  // the file.
  agent.Write(0x0102030405060708LL);
  EXPECT_EQ(ts_testing::ReadBytes(scope_.FileOf(tessarin::kHeartbeatName)),
            std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
}

TEST_F(HeartbeatTest, WatcherThatHoldsItStillReadsADeadAgentsLastBeat) {
  ts_testing::ForkedChild agent;
  ASSERT_TRUE(agent.Start([] {
    // Being static, the record stays open after the lambda returns, until the child is killed.
    static HeartbeatRecord beat;
    if (!beat.OpenOrCreate()) return 1;
    beat.Write(1700000000);
    return 0;
  }));
  ASSERT_EQ(agent.result(), 0);
  HeartbeatRecord watcher;
  // The watcher has to open before the kill: its handle is what keeps the record alive, as the
  // next test shows by leaving it out. The restarted agent then finds 1700000000 instead of the
  // unwritten mark.
  ASSERT_TRUE(watcher.Open());
  agent.Kill();
  int64_t value = 0;
  ASSERT_TRUE(watcher.Read(&value));
  EXPECT_EQ(value, 1700000000);

  // A restarted agent opens the same record.
  HeartbeatRecord restarted;
  ASSERT_TRUE(restarted.OpenOrCreate());
  ASSERT_TRUE(restarted.Read(&value));
  EXPECT_EQ(value, 1700000000);
}

TEST_F(HeartbeatTest, RecordOfADeadAgentWithoutWatcherIsGone) {
  ts_testing::ForkedChild agent;
  ASSERT_TRUE(agent.Start([] {
    static HeartbeatRecord beat;
    return beat.OpenOrCreate() ? 0 : 1;
  }));
  agent.Kill();
  HeartbeatRecord watcher;
  EXPECT_FALSE(watcher.Open());
}

TEST_F(HeartbeatTest, ClosedRecordReadsNothing) {
  HeartbeatRecord beat;
  // Write on a record that was not opened must do no harm; it has no result to check, so the
  // failed Read stands for both.
  beat.Write(5);
  int64_t value = 0;
  EXPECT_FALSE(beat.Read(&value));
  ASSERT_TRUE(beat.OpenOrCreate());
  beat.Close();
  EXPECT_FALSE(beat.Read(&value));
}

}  // namespace
