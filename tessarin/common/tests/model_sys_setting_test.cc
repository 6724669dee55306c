/*
 * Checks the process-wide settings object: its empty start, what Initial resets, the plain
 * setters, the log line for the stop flag, and reading the group id while another thread replaces
 * it. The tests all work on the one object that Instance returns. They therefore depend on
 * TearDown to bring it back to the empty state that the first test expects.
 */
#include "tessarin/common/model_sys_setting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tessarin/common/log_guard.h"
#include "testing/log_capture.h"

namespace {

// The singleton lives for the whole test binary, so each test puts back the
// state it changes.
class ModelSysSettingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    auto* s = CModelSysSetting::Instance();
    // Initial empties these four strings and clears the stop and priority flags. The values it
    // leaves alone need the calls that follow.
    s->Initial("", "", "", "");
    s->SetGroupID("");
    s->SetSharedSync(false);
    s->SetSyncReqTimeout(0);
    s->SetCommonReqTimeout(0);
    SetLogLevel(0);
  }
};

TEST_F(ModelSysSettingTest, StartsEmpty) {
  auto* s = CModelSysSetting::Instance();
  EXPECT_EQ(s, CModelSysSetting::Instance());
  EXPECT_EQ(s->GetApiUrl(), "");
  EXPECT_EQ(s->GetApiVersion(), "");
  EXPECT_EQ(s->GetUserID(), "");
  EXPECT_EQ(s->GetToken(), "");
  EXPECT_EQ(s->GetGroupID(), "");
  EXPECT_EQ(s->GetAgent(), nullptr);
  EXPECT_EQ(s->GetSyncReqTimeout(), 0);
  EXPECT_EQ(s->GetCommonReqTimeout(), 0);
  EXPECT_FALSE(s->GetStopFlag());
  EXPECT_FALSE(s->GetPriorityFlag());
  EXPECT_FALSE(s->GetSharedSync());
}

TEST_F(ModelSysSettingTest, InitialClearsStopAndPriorityButNotSharedSync) {
  auto* s = CModelSysSetting::Instance();
  s->SetStopFlag(true);
  s->SetPriorityFlag(true);
  // Set along with the other two flags to show that Initial leaves this one as it was.
  s->SetSharedSync(true);
  s->Initial("http://127.0.0.1:1/index.php?", "5.0", "u1", "t1");
  EXPECT_EQ(s->GetApiUrl(), "http://127.0.0.1:1/index.php?");
  EXPECT_EQ(s->GetApiVersion(), "5.0");
  EXPECT_EQ(s->GetUserID(), "u1");
  EXPECT_EQ(s->GetToken(), "t1");
  EXPECT_FALSE(s->GetStopFlag());
  EXPECT_FALSE(s->GetPriorityFlag());
  EXPECT_TRUE(s->GetSharedSync());
}

TEST_F(ModelSysSettingTest, SettersReplaceFields) {
  auto* s = CModelSysSetting::Instance();
  s->SetUserID("42");
  s->SetGroupID("g7");
  s->SetSyncReqTimeout(10);
  s->SetCommonReqTimeout(5);
  EXPECT_EQ(s->GetUserID(), "42");
  EXPECT_EQ(s->GetGroupID(), "g7");
  EXPECT_EQ(s->GetSyncReqTimeout(), 10);
  EXPECT_EQ(s->GetCommonReqTimeout(), 5);
}

TEST_F(ModelSysSettingTest, SetStopFlagLogsNewValue) {
  ts_testing::LogCapture log;
  CModelSysSetting::Instance()->SetStopFlag(true);
  CModelSysSetting::Instance()->SetStopFlag(false);
  // Asserted, because the checks below index both entries.
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].text, "Set Stop Flag 1");
  EXPECT_EQ(log.Lines()[1].text, "Set Stop Flag 0");
  EXPECT_EQ(log.Lines()[0].severity, google::GLOG_INFO);
}

// Readers get whole copies while another thread replaces the group id; a
// reference into the replaced text would be torn or freed under them.
TEST_F(ModelSysSettingTest, GroupIdCopiesStayWholeWhileReplaced) {
  auto* s = CModelSysSetting::Instance();
  // With the usual string libraries the long text needs heap memory and the short one fits inside
  // the string object, so each replacement also changes where the text is held.
  const std::string a(200, 'a');
  const std::string b(3, 'b');
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) s->SetGroupID(i % 2 ? a : b);
    done = true;
  });
  int bad = 0;
  // Ends when the writer is done or after 200000 reads. An empty value is accepted, because a read
  // can come before the first write.
  for (int i = 0; i < 200000 && !done; ++i) {
    std::string g = s->GetGroupID();
    if (!g.empty() && g != a && g != b) ++bad;
  }
  // The thread uses locals of this test by reference, so it must end before they go out of scope.
  writer.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
