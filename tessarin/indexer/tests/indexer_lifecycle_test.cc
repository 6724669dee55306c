/*
 * Checks how the indexer's thread starts, stops and treats items it has no use for, on
 * default-made indexes and with no library model set. The test thread and the worker share one
 * queue, and the tests read the worker's progress from the log and the running flag. Because no
 * model is set, a library item is posted only where no worker will serve it.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "tessarin/common/msg_queue.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/indexer.h"
#include "testing/log_capture.h"

namespace {

using QVCLI_AGENT::CIndexer;
using std::chrono::seconds;

class IndexerLifecycle : public ::testing::Test {
 protected:
  tessarin::TermIndex term_index_;
  tessarin::SentIndex sent_index_;
  CValueQueue queue_;
};

// The popped item must be the library item itself, which shows that the call neither emptied the
// queue nor put a "quit" ahead of it.
TEST_F(IndexerLifecycle, WaitToQuitOnAThreadNeverStartedOnlyLogs) {
  CIndexer indexer(term_index_, sent_index_, queue_);
  indexer.PushMsg(LibIndexParam{1, 1});
  ts_testing::LogCapture log;
  indexer.WaitToQuit();
  EXPECT_TRUE(log.Contains("CIndexer WaitToQuit...!"));
  EXPECT_FALSE(log.Contains("CIndexer has quit!"));
  // Nothing was pushed or cleared: the item posted before the start waits.
  std::any item = queue_.Pop();
  ASSERT_NE(std::any_cast<LibIndexParam>(&item), nullptr);
}

TEST_F(IndexerLifecycle, WaitToQuitEndsTheThreadAndDropsWhatIsQueued) {
  CIndexer indexer(term_index_, sent_index_, queue_);
  testing::internal::CaptureStdout();
  indexer.Start();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CIndexer::Start......\n");
  ASSERT_TRUE(indexer.IsRunning());
  ts_testing::LogCapture log;
  auto done = std::async(std::launch::async, [&] { indexer.WaitToQuit(); });
  ASSERT_EQ(done.wait_for(seconds(10)), std::future_status::ready);
  EXPECT_FALSE(indexer.IsRunning());
  EXPECT_TRUE(log.Contains("CIndexer has quit!"));
  // The thread is gone; what is pushed now stays queued.
  indexer.PushMsg(std::string("late"));
  std::any item = queue_.Pop();
  ASSERT_NE(std::any_cast<std::string>(&item), nullptr);
}

// Everything is queued before the start, so the order served is fixed: a string other than "quit",
// an int and a foreign struct come first, and the library item stands behind the stop.
TEST_F(IndexerLifecycle, AQuitItemEndsTheThreadAndOtherItemsAreDropped) {
  CIndexer indexer(term_index_, sent_index_, queue_);
  ts_testing::LogCapture log;
  indexer.PushMsg(std::string("not an item"));
  indexer.PushMsg(42);
  indexer.PushMsg(RemoteMatchRet{7, "x"});
  indexer.PushMsg(std::string("quit"));
  indexer.PushMsg(LibIndexParam{1, 1});
  testing::internal::CaptureStdout();
  indexer.Start();
  testing::internal::GetCapturedStdout();
  // The worker logs in its own time, so this polls in 1 ms steps and gives up after 5000 of them.
  for (int i = 0; i < 5000 && !log.Contains("indexer receive quit msg!"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(log.Contains("indexer receive quit msg!"));
  // The item behind "quit" was never served.
  EXPECT_FALSE(log.Contains("get index msg"));
  EXPECT_TRUE(indexer.IsRunning()) << "the flag is cleared by WaitToQuit alone";
  indexer.WaitToQuit();
  EXPECT_FALSE(indexer.IsRunning());
}

}  // namespace
