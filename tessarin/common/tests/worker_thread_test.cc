/*
 * Checks the start, stop, failure and restart rules of tessarin::WorkerThread. GateWorker is the
 * worker under test: its body counts a run and then polls until the quit flag or end_ is set, and
 * its MakeThread can be told to fail once. Start prints to standard output, so the tests capture
 * that stream around it.
 */
#include "tessarin/common/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "testing/log_capture.h"

namespace {

using std::chrono::seconds;

// A worker whose body waits until it is told to end, counting its runs.
class GateWorker : public tessarin::WorkerThread {
 public:
  explicit GateWorker(StartFailure on_failure = StartFailure::kLog)
      : WorkerThread("GateWorker", on_failure) {}
  // The body reads end_, which belongs to this class, so the thread must be joined before the
  // members go away.
  ~GateWorker() override { WaitToQuit(); }

  void WaitToQuit() {
    if (!IsRunning()) return;
    SetQuitFlag();
    Join();
    SetRunning(false);
  }

  // Ends run() without the quit flag, as a "quit" item would.
  void EndBody() { end_.store(true); }
  // Lets the next Start fail as the thread runtime does when it has no
  // thread to give.
  void FailNextThread() { fail_.store(true); }

  std::atomic<int> runs{0};

 protected:
  void run() override {
    runs.fetch_add(1);
    // The count limits the wait to 10000 sleeps of 1 ms or a little more each, so a body that
    // nobody ends still returns.
    for (int i = 0; i < 10000 && !QuitFlag() && !end_.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::thread MakeThread(std::function<void()> body) override {
    // exchange clears the request as it reads it, so one thread fails and the next one is made as
    // usual.
    if (fail_.exchange(false))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "no thread");
    return WorkerThread::MakeThread(std::move(body));
  }

 private:
  std::atomic<bool> end_{false};
  std::atomic<bool> fail_{false};
};

bool WaitFor(const std::atomic<int>& value, int at_least) {
  for (int i = 0; i < 5000 && value.load() < at_least; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return value.load() >= at_least;
}

TEST(WorkerThread, StartWritesItsLineAndStartsOnce) {
  GateWorker w;
  EXPECT_FALSE(w.IsRunning());
  testing::internal::CaptureStdout();
  w.Start();
  w.Start();
  const std::string out = testing::internal::GetCapturedStdout();
  // The line is printed before the running check, so the second call writes it too.
  EXPECT_EQ(out, "GateWorker::Start......\nGateWorker::Start......\n");
  EXPECT_TRUE(w.IsRunning());
  ASSERT_TRUE(WaitFor(w.runs, 1));
  w.WaitToQuit();
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.runs.load(), 1) << "a second Start while running starts nothing";
}

TEST(WorkerThread, RunningFlagOutlivesABodyThatEndedByItself) {
  GateWorker w;
  testing::internal::CaptureStdout();
  w.Start();
  w.EndBody();
  // end_ may be set before the body begins, but the run is counted first, so this wait still
  // succeeds.
  ASSERT_TRUE(WaitFor(w.runs, 1));
  // The body has returned (or is about to); the flag is the worker's.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(w.IsRunning());
  w.Start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(w.runs.load(), 1);
  w.WaitToQuit();
  EXPECT_FALSE(w.IsRunning());
}

TEST(WorkerThread, AFailedStartIsLoggedAndLeavesTheFlagFalse) {
  GateWorker w;
  w.FailNextThread();
  ts_testing::LogCapture log;
  testing::internal::CaptureStdout();
  w.Start();
  // This capture must end before the next one begins, since GoogleTest allows one stdout capture
  // at a time.
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(w.IsRunning());
  EXPECT_TRUE(log.Contains("start thread error:no thread"));
  // The next start finds a thread.
  testing::internal::CaptureStdout();
  w.Start();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(w.IsRunning());
  ASSERT_TRUE(WaitFor(w.runs, 1));
}

TEST(WorkerThread, AFailedStartReachesTheCallerWhenAsked) {
  GateWorker w(tessarin::WorkerThread::StartFailure::kThrow);
  w.FailNextThread();
  ts_testing::LogCapture log;
  testing::internal::CaptureStdout();
  // The exception leaves Start before the running flag is set, and in place of the log line.
  EXPECT_THROW(w.Start(), std::system_error);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(w.IsRunning());
  EXPECT_FALSE(log.Contains("start thread error:"));
}

TEST(WorkerThread, JoinWithoutAThreadReturnsAtOnce) {
  GateWorker w;
  auto done = std::async(std::launch::async, [&] { w.WaitToQuit(); });
  EXPECT_EQ(done.wait_for(seconds(5)), std::future_status::ready);
  EXPECT_EQ(w.runs.load(), 0);
}

TEST(WorkerThread, ARestartAfterTheJoinRunsTheBodyAgain) {
  GateWorker w;
  testing::internal::CaptureStdout();
  w.Start();
  ASSERT_TRUE(WaitFor(w.runs, 1));
  w.EndBody();
  w.WaitToQuit();
  // end_ and the quit flag are still set from the first round, so the second body counts its run
  // and returns at once; the running flag stays up all the same.
  w.Start();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(WaitFor(w.runs, 2));
  EXPECT_TRUE(w.IsRunning());
}

}  // namespace
