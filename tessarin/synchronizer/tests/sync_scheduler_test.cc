// What the timing synchroniser queues, step by step, on a clock of the
// test's own.
#include "tessarin/synchronizer/sync_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tessarin/common/work_items.h"
#include "testing/sync_fixture.h"

namespace sync_test {
namespace {

using tessarin::CSyncScheduler;

class SchedulerTest : public SyncFixture {
 protected:
  CSyncScheduler Scheduler(CSyncScheduler::Intervals intervals = {900, 300, 30}) {
    return CSyncScheduler(queue_, delayed_, selected_, library_, [this] { return now_; },
                          intervals);
  }
  int64_t now_ = 1700000000;
  CIdSet delayed_, selected_;
};

// Libraries that are only collected (2) or only group libraries (64), and
// those of no class, are not synced on time; a group library that is also
// collected (66) is.
TEST_F(SchedulerTest, TheClassDecides) {
  const int zero = AddLibrary("zero", 1, 0, "P-0");
  const int collected = AddLibrary("collected", 1, 2, "P-2");
  const int group = AddLibrary("group", 2, 64, "P-64");
  const int both = AddLibrary("both", 2, 66, "P-66");
  CSyncScheduler scheduler = Scheduler();
  EXPECT_GE(scheduler.QueueDueLibraries(), 5);
  std::vector<std::string> queued = Drain(queue_);
  std::sort(queued.begin(), queued.end());
  std::vector<std::string> expected = {tessarin::MakeSyncRequest(lib_a_, 1, 1),
                                       tessarin::MakeSyncRequest(both, 2, 1)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(queued, expected);
  EXPECT_EQ(library_->GetLastSyncTime(both), now_);
  for (int skipped : {zero, collected, group}) EXPECT_EQ(library_->GetLastSyncTime(skipped), 0);
}

TEST_F(SchedulerTest, ALibraryIsDueAfterTheWholeTimingInterval) {
  CSyncScheduler scheduler = Scheduler({60, 20, 10});
  library_->SetLastSyncTime(lib_a_, now_ - 59);
  scheduler.QueueDueLibraries();
  EXPECT_TRUE(queue_.Empty());
  now_ += 1;
  scheduler.QueueDueLibraries();
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 1)});
  EXPECT_EQ(library_->GetLastSyncTime(lib_a_), now_);
}

// While a manual request waits, no timed request is queued; the flag goes
// when the queue is found empty.
TEST_F(SchedulerTest, ThePriorityFlagHoldsTimedRequestsBack) {
  CModelSysSetting* settings = CModelSysSetting::Instance();
  settings->SetPriorityFlag(true);
  queue_.PushFront(tessarin::MakeSyncRequest(77, 1, 0));
  CSyncScheduler scheduler = Scheduler();
  scheduler.QueueDueLibraries();
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(77, 1, 0)});
  EXPECT_TRUE(settings->GetPriorityFlag());
  scheduler.QueueDueLibraries();
  EXPECT_FALSE(settings->GetPriorityFlag());
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 1)});
}

// A timed request already queued stays where it is.
TEST_F(SchedulerTest, TimedRequestsAreQueuedOnce) {
  CSyncScheduler scheduler = Scheduler({60, 20, 10});
  scheduler.QueueDueLibraries();
  now_ += 60;
  scheduler.QueueDueLibraries();
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 1)});
}

// A delayed manual request comes back at the front at the first tick that
// is a multiple of the manual interval once the interval has passed.
TEST_F(SchedulerTest, DelayedRequestsComeBackAtTheFront) {
  CSyncScheduler scheduler = Scheduler({60, 20, 10});
  library_->SetLastSyncTime(lib_a_, now_);
  delayed_.Push(lib_a_);
  queue_.PushBack(tessarin::MakeSyncRequest(55, 1, 1));
  for (int tick = 0; tick < 10; ++tick, ++now_) scheduler.Tick(tick);
  EXPECT_EQ(queue_.Front(), tessarin::MakeSyncRequest(55, 1, 1));
  scheduler.Tick(10);
  EXPECT_EQ(Drain(queue_),
            (std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 0), tessarin::MakeSyncRequest(55, 1, 1)}));
  EXPECT_TRUE(delayed_.Snapshot().empty());
  EXPECT_EQ(library_->GetLastSyncTime(lib_a_), now_);
}

TEST_F(SchedulerTest, SelectedLibrariesComeBackAndStaySelected) {
  CSyncScheduler scheduler = Scheduler({60, 20, 10});
  selected_.Push(lib_a_);
  scheduler.Tick(0);
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 0)});
  now_ += 10;
  scheduler.Tick(10);
  EXPECT_TRUE(queue_.Empty());
  now_ += 10;
  scheduler.Tick(20);
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 0)});
  EXPECT_EQ(selected_.Snapshot(), std::vector<int32_t>{lib_a_});
}

// An id whose library is gone is queued with the model's negative type;
// the synchroniser drops such a request.
TEST_F(SchedulerTest, AGoneLibraryIsQueuedWithANegativeType) {
  CSyncScheduler scheduler = Scheduler();
  delayed_.Push(4242);
  scheduler.Tick(0);
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(
                               4242, tessarin::kLibraryNoType, 0)});
}

// Intervals of 0 are taken as 1 second: every tick re-queues.
TEST_F(SchedulerTest, IntervalsAreAtLeastOneSecond) {
  CSyncScheduler scheduler = Scheduler({0, -3, 0});
  EXPECT_EQ(scheduler.intervals().timing, 1);
  EXPECT_EQ(scheduler.intervals().selected, 1);
  EXPECT_EQ(scheduler.intervals().manual, 1);
  delayed_.Push(lib_a_);
  library_->SetLastSyncTime(lib_a_, now_);
  scheduler.Tick(7);
  EXPECT_TRUE(queue_.Empty());
  ++now_;
  scheduler.Tick(8);
  EXPECT_EQ(Drain(queue_), std::vector<std::string>{tessarin::MakeSyncRequest(lib_a_, 1, 0)});
}

}  // namespace
}  // namespace sync_test
