// The timing synchroniser thread on a clock that moves only when it sleeps.
#include "tessarin/synchronizer/timing_synchronizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tessarin/common/work_items.h"
#include "tessarin/synchronizer/tests/fake_time.h"
#include "testing/sync_fixture.h"

namespace sync_test {
namespace {

using QVCLI_AGENT::CTimingSynchronizer;
using ts_testing::ScriptedReply;

class TimingTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    timing_.SetLibraryModel(library_);
    timing_.SetClock(time_.Clock());
    timing_.SetSleeper(time_.Sleeper());
  }
  void TearDown() override {
    Stop();
    SyncFixture::TearDown();
  }
  void Stop() {
    time_.Release();
    timing_.WaitToQuit();
  }
  // Starts the thread and lets it through its five seconds of start: it then
  // sleeps after tick 0 of its first cycle.
  void StartAndRunTheFirstTick() {
    timing_.Start();
    ASSERT_TRUE(time_.WaitAsleep());
    ASSERT_TRUE(queue_.Empty()) << "nothing before the five seconds";
    ASSERT_TRUE(time_.Advance(5));
  }

  FakeTime time_;
  CIdSet delayed_, selected_;
  // Timing 60 s, selected 20 s, manual 10 s.
  CTimingSynchronizer timing_{queue_, delayed_, selected_, 60, 20, 10};
};

TEST_F(TimingTest, AfterFiveSecondsTheDueLibrariesAreQueued) {
  StartAndRunTheFirstTick();
  EXPECT_EQ(time_.sleeps(), 5);
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 1)});
  EXPECT_EQ(library_->GetLastSyncTime(lib_a_), time_.Now());
}

// A cycle is as many one-second ticks as the timing interval; the next
// cycle queues the library again.
TEST_F(TimingTest, EachCycleQueuesTheLibraryAgain) {
  StartAndRunTheFirstTick();
  Drain(queue_);
  ASSERT_TRUE(time_.Advance(59));
  EXPECT_TRUE(queue_.Empty());
  ASSERT_TRUE(time_.Advance(1));
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 1)});
}

// Two manual requests within the manual interval: the second waits in the
// delayed set until a tick that is a multiple of the manual interval comes
// after the interval has passed.
TEST_F(TimingTest, ADelayedRequestComesBackAtTheFront) {
  library_->SetLastSyncTime(lib_a_, time_.Now() + 5);  // the first manual request
  StartAndRunTheFirstTick();
  delayed_.Push(lib_a_);
  Drain(queue_);
  ASSERT_TRUE(time_.Advance(9));  // tick 9
  EXPECT_TRUE(queue_.Empty());
  ASSERT_TRUE(time_.Advance(1));  // tick 10, ten seconds after the request
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 0)});
  EXPECT_TRUE(delayed_.Snapshot().empty());
}

// While a manual request waits the cycle queues nothing timed.
TEST_F(TimingTest, APendingManualRequestHoldsTheCycleBack) {
  timing_.Start();
  ASSERT_TRUE(time_.WaitAsleep());
  CModelSysSetting::Instance()->SetPriorityFlag(true);
  queue_.PushFront(tessarin::MakeSyncRequest(77, 1, 0));
  ASSERT_TRUE(time_.Advance(5));
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(77, 1, 0)});
  ASSERT_TRUE(time_.Advance(60));
  EXPECT_FALSE(CModelSysSetting::Instance()->GetPriorityFlag());
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 1)});
}

// Each cycle first offers the libraries added locally to the platform.
TEST_F(TimingTest, ACycleCreatesNewLibrariesOnThePlatform) {
  LibraryRecord added;
  added.LibraryName = "mine";
  added.LibraryType = 1;
  added.SrcLangID = 2;
  added.TarLangID = 1;
  ASSERT_EQ(library_->AddLibrary(added, false, true), 1);
  fake_.SetReply("Lib", "create_lib",
                 ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"ok","data":{"library_id":"P-N"}})"));
  StartAndRunTheFirstTick();
  EXPECT_EQ(fake_.Requests("Lib", "create_lib").size(), 1u);
}

TEST_F(TimingTest, QuittingEmptiesTheQueueAndTheDelayedSet) {
  StartAndRunTheFirstTick();
  delayed_.Push(9);
  ts_testing::LogCapture log;
  Stop();
  EXPECT_FALSE(timing_.IsRunning());
  EXPECT_TRUE(queue_.Empty());
  EXPECT_TRUE(delayed_.Snapshot().empty());
  EXPECT_TRUE(log.Contains("CTimingSynchronizer thread will quit!"));
  EXPECT_TRUE(log.Contains("CTimingSynchronizer has quit!"));
}

// The quit flag is seen within a second, also during the start's pause.
TEST_F(TimingTest, QuittingDuringTheStartTakesOneSleep) {
  timing_.Start();
  ASSERT_TRUE(time_.WaitAsleep());
  auto quit = std::async(std::launch::async, [&] { timing_.WaitToQuit(); });
  for (int i = 0; i < 1000 && !timing_.QuitFlag(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  time_.Release();
  ASSERT_EQ(quit.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(time_.sleeps(), 1);
  EXPECT_TRUE(fake_.Requests().empty());
}

// With timed sync off, a delayed manual request still runs once its
// interval has passed; nothing is queued on time.
TEST_F(TimingTest, WithTimedSyncOffDelayedRequestsStillComeBack) {
  timing_.SetTimedSync(false);
  library_->SetLastSyncTime(lib_a_, time_.Now() + 5);
  delayed_.Push(lib_a_);
  StartAndRunTheFirstTick();
  EXPECT_TRUE(queue_.Empty());
  ASSERT_TRUE(time_.Advance(9));
  EXPECT_TRUE(queue_.Empty());
  ASSERT_TRUE(time_.Advance(1));
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 0)});
  ASSERT_TRUE(time_.Advance(60));
  EXPECT_TRUE(queue_.Empty());
}

}  // namespace
}  // namespace sync_test
