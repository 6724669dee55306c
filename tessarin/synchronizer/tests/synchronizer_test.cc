// The synchroniser: manual requests through PushMsg, and the thread that
// runs the sync queue against the fake platform.
#include "tessarin/synchronizer/synchronizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tessarin/common/work_items.h"
#include "testing/sync_fixture.h"

namespace sync_test {
namespace {

using QVCLI_AGENT::CSynchronizer;
using ts_testing::ScriptedReply;

class SynchronizerTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    synchronizer_.SetLibraryModel(library_);
    synchronizer_.SetClock([this] { return now_.load(); });
    synchronizer_.SetPagePause([](std::chrono::milliseconds) {});
    fake_.SetReply("Entry", "sync_entry_update",
                   ScriptedReply::ZippedBsonFromJson(PageJson({})));
  }
  void TearDown() override {
    synchronizer_.WaitToQuit();
    SyncFixture::TearDown();
  }
  // The platform ids of the libraries updated, in request order.
  std::vector<std::string> UpdatedLibraries() {
    std::vector<std::string> ids;
    for (const auto& r : UpdateRequests()) ids.push_back(r.Field("entry_lib_id"));
    return ids;
  }

  std::atomic<int64_t> now_{1700000000};
  CIdSet delayed_;
  CSynchronizer synchronizer_{queue_, delayed_, 30};
};

TEST_F(SynchronizerTest, AManualRequestGoesToTheFront) {
  CModelSysSetting* settings = CModelSysSetting::Instance();
  settings->SetPriorityFlag(false);
  queue_.PushBack(tessarin::MakeSyncRequest(55, 1, 1));
  delayed_.Push(lib_a_);
  const std::string request = tessarin::MakeSyncRequest(lib_a_, 1, 0);
  synchronizer_.PushMsg(request);
  EXPECT_EQ(Drain(queue_), (std::vector<std::string>{request, tessarin::MakeSyncRequest(55, 1, 1)}));
  EXPECT_EQ(library_->GetLastSyncTime(lib_a_), now_.load());
  EXPECT_TRUE(settings->GetPriorityFlag());
  EXPECT_TRUE(delayed_.Snapshot().empty());
}

// A manual request for a library whose timed request is queued further
// back goes to the front; the timed request stays.
TEST_F(SynchronizerTest, TheTimedRequestOfTheLibraryStays) {
  queue_.PushBack(tessarin::MakeSyncRequest(55, 1, 1));
  queue_.PushBack(tessarin::MakeSyncRequest(lib_a_, 1, 1));
  synchronizer_.PushMsg(tessarin::MakeSyncRequest(lib_a_, 1, 0));
  EXPECT_EQ(Drain(queue_), (std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 0),
                                                     tessarin::MakeSyncRequest(55, 1, 1),
                                                     tessarin::MakeSyncRequest(lib_a_, 1, 1)}));
}

// A second request within the manual interval waits in the delayed set.
TEST_F(SynchronizerTest, TooSoonARequestIsDelayed) {
  ts_testing::LogCapture log;
  synchronizer_.PushMsg(tessarin::MakeSyncRequest(lib_a_, 1, 0));
  queue_.Clear();
  now_ += 29;
  synchronizer_.PushMsg(tessarin::MakeSyncRequest(lib_a_, 1, 0));
  EXPECT_TRUE(queue_.Empty());
  EXPECT_EQ(delayed_.Snapshot(), std::vector<int32_t>{lib_a_});
  EXPECT_TRUE(log.Contains("Manual sync interval is less than 30 s, will not sync, libid:"));
  now_ += 1;
  synchronizer_.PushMsg(tessarin::MakeSyncRequest(lib_a_, 1, 0));
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 0)});
  EXPECT_TRUE(delayed_.Snapshot().empty());
}

TEST_F(SynchronizerTest, AWrongRequestIsDropped) {
  ts_testing::LogCapture log;
  for (const char* text : {"quit", "[1]", R"({"lib_id":1})", R"({"libid":"1"})"})
    synchronizer_.PushMsg(text);
  EXPECT_TRUE(queue_.Empty());
  EXPECT_TRUE(log.Contains("CSynchronizer::PushMsg, wrong msg:{\"lib_id\":1}"));
}

TEST_F(SynchronizerTest, AManualIntervalOfZeroIsOneSecond) {
  CSynchronizer synchronizer(queue_, delayed_, 0);
  synchronizer.SetLibraryModel(library_);
  synchronizer.SetClock([this] { return now_.load(); });
  synchronizer.PushMsg(tessarin::MakeSyncRequest(lib_a_, 1, 0));
  queue_.Clear();
  synchronizer.PushMsg(tessarin::MakeSyncRequest(lib_a_, 1, 0));
  EXPECT_TRUE(queue_.Empty());
  ++now_;
  synchronizer.PushMsg(tessarin::MakeSyncRequest(lib_a_, 1, 0));
  EXPECT_FALSE(queue_.Empty());
}

// Requests run in queue order; those that name no entry database or are
// no requests are dropped, and the thread goes on.
TEST_F(SynchronizerTest, TheThreadRunsTheQueueInOrder) {
  const int lib_s = AddLibrary("S", 2, 32, "P-S");
  ts_testing::LogCapture log;
  queue_.PushBack(tessarin::MakeSyncRequest(lib_a_, 3, 1));
  queue_.PushBack("{not json");
  queue_.PushBack(tessarin::MakeSyncRequest(lib_s, 2, 0));
  queue_.PushBack(tessarin::MakeSyncRequest(lib_a_, 1, 1));
  synchronizer_.Start();
  ASSERT_TRUE(fake_.WaitForRequests(2, std::chrono::seconds(20)));
  EXPECT_TRUE(Eventually([&] { return log.Contains("sync lib:" + std::to_string(lib_a_)); }));
  EXPECT_EQ(UpdatedLibraries(), (std::vector<std::string>{"P-S", "P-A"}));
  EXPECT_TRUE(log.Contains("Do Sync GetConn failed! lib_id:" + std::to_string(lib_a_) +
                           " lib_type:3"));
  EXPECT_TRUE(log.Contains("wrong json msg!"));
  EXPECT_TRUE(log.Contains("synchronizer get msg:{not json"));
}

// The first recount of a library's entries comes with its 102nd sync.
TEST_F(SynchronizerTest, TheHundredAndSecondSyncRecounts) {
  Put(Local("one", "eins"));
  Put(Local("two", "zwei", "s2", 2, 0));
  // Nothing to commit: the new entry answers nothing; only updates go out.
  fake_.SetReply("Entry", "sync_entry_commit",
                 ScriptedReply::ZippedBsonFromJson(CommitJson({}, {}, {})));
  ASSERT_EQ(library_->ModifyLibraryCount(lib_a_, 999), 1);
  ts_testing::LogCapture log;
  synchronizer_.Start();
  for (int n = 1; n <= 102; ++n) {
    queue_.PushBack(tessarin::MakeSyncRequest(lib_a_, 1, 1));
    const std::string done = "sync lib:" + std::to_string(lib_a_) + " done";
    ASSERT_TRUE(Eventually([&] {
      int lines = 0;
      for (const auto& line : log.Lines()) lines += line.text.find(done) != std::string::npos;
      return lines == n;
    })) << n;
    if (n == 101) {
      // The 101st sync is counted, not recounted.
      EXPECT_FALSE(log.Contains("Corpus Count = "));
    }
  }
  EXPECT_TRUE(Eventually([&] { return library_->GetLibraryCount(lib_a_) == 2; }));
  EXPECT_TRUE(log.Contains("Library " + std::to_string(lib_a_) + " Corpus Count = 2"));
}

// A timed sync gives way before its next page when a manual request is
// queued meanwhile; the manual request runs next.
TEST_F(SynchronizerTest, AManualRequestOvertakesATimedSync) {
  const int lib_b = AddLibrary("B", 1, 32, "P-B");
  fake_.QueueReply("Entry", "sync_entry_update",
                   ScriptedReply::ZippedBsonFromJson(PageJson(Entries(1, 1000))).WithDelay(300));
  queue_.PushBack(tessarin::MakeSyncRequest(lib_a_, 1, 1));
  std::thread manual([&] {
    if (fake_.WaitForRequests(1, std::chrono::seconds(20)))
      synchronizer_.PushMsg(tessarin::MakeSyncRequest(lib_b, 1, 0));
  });
  ts_testing::LogCapture log;
  synchronizer_.Start();
  manual.join();
  ASSERT_TRUE(Eventually([&] { return log.Contains("sync lib:" + std::to_string(lib_b)); }));
  EXPECT_EQ(UpdatedLibraries(), (std::vector<std::string>{"P-A", "P-B"}));
  EXPECT_TRUE(log.Contains("Sync queue front has priority item"));
  // The page before stays, with its mark.
  EXPECT_EQ(Mark(lib_a_), 1000);
}

// Stopping the thread stops the sync under way at its next check.
TEST_F(SynchronizerTest, WaitToQuitStopsASyncUnderWay) {
  fake_.SetReply("Entry", "sync_entry_update",
                 ScriptedReply::ZippedBsonFromJson(PageJson(Entries(1, 1000, 0))));
  int pages = 0;
  synchronizer_.SetPagePause([&](std::chrono::milliseconds) {
    ++pages;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  ts_testing::LogCapture log;
  synchronizer_.Start();
  queue_.PushBack(tessarin::MakeSyncRequest(lib_a_, 1, 0));
  ASSERT_TRUE(fake_.WaitForRequests(1, std::chrono::seconds(20)));
  auto quit = std::async(std::launch::async, [&] { synchronizer_.WaitToQuit(); });
  ASSERT_EQ(quit.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(synchronizer_.IsRunning());
  EXPECT_TRUE(log.Contains("CSynchronizer has quit!"));
  EXPECT_TRUE(CModelSysSetting::Instance()->GetStopFlag());
  EXPECT_LT(pages, 50);
  // A stop is no failure of the sync.
  EXPECT_TRUE(log.Contains("DoSync cut short, lib_id:" + std::to_string(lib_a_)));
  for (const auto& line : log.Lines()) EXPECT_LT(line.severity, google::GLOG_ERROR) << line.text;
}

class FailingStart : public CSynchronizer {
 public:
  using CSynchronizer::CSynchronizer;

 protected:
  std::thread MakeThread(std::function<void()>) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

// The start of the environment hears of a thread that could not start.
TEST_F(SynchronizerTest, AFailedStartReachesTheCaller) {
  FailingStart synchronizer(queue_, delayed_, 30);
  EXPECT_THROW(synchronizer.Start(), std::system_error);
  EXPECT_FALSE(synchronizer.IsRunning());
}

}  // namespace
}  // namespace sync_test
