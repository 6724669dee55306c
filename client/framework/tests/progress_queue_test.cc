/*
 * Checks that progress jobs run one after another on a worker thread while their queued steps and
 * completions run on the UI thread, and that workers end when their queue is released. The first
 * test needs a process without a Qt application; the fixture then creates one for its whole suite.
 * Tests start jobs, pump the event loop until the expected number of events is recorded, and
 * compare the order. The fixture's teardown waits for the background threads, whose count is
 * shared by the process.
 */
#include "client/framework/progress_queue.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/framework/background_threads.h"
#include "client/framework/tests/ui_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What happened, in order, from any thread.
class Events {
 public:
  void Add(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(what));
  }
  std::vector<std::string> Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Goes through Get and takes no lock itself, since locking a std::mutex twice on one thread is
  // undefined.
  size_t Size() const { return Get().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Runs first, before any application object exists: a completion that
// cannot be posted is dropped on the worker, which then holds the last
// reference of its queue and must end without waiting for itself.
TEST(ProgressQueueWithoutApplicationTest, TheLastReleaseOnTheWorkerEndsIt) {
  // This test has a suite of its own because ProgressQueueTest creates the application in its
  // suite setup.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  Events events;
  TProgressUtils::Progress(
      nullptr, [&](const IUiQueue&) { events.Add("executing"); },
      [&] { events.Add("completion"); });
  // The callbacks refer to the local events, so the worker must have ended before it is read and
  // destroyed.
  EXPECT_TRUE(ts_client::WaitForBackgroundThreads(2000ms));
  EXPECT_EQ(events.Get(), std::vector<std::string>{"executing"});
}

class ProgressQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = ts_client_test::MakeTestApplication<QCoreApplication>("progress_queue_test");
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void TearDown() override {
    // Every queue of a test is released by its end; their workers end.
    EXPECT_TRUE(Pump([] { return ts_client::RunningBackgroundThreads() == 0; }));
    EXPECT_TRUE(ts_client::WaitForBackgroundThreads(1000ms));
  }

  static bool Pump(const std::function<bool()>& done) { return ts_client_test::PumpUntil(done); }

  static QCoreApplication* app_;
  // Set when the fixture is built, on the thread that runs the test body and pumps the events.
  const std::thread::id ui_thread_ = std::this_thread::get_id();
};

QCoreApplication* ProgressQueueTest::app_ = nullptr;

TEST_F(ProgressQueueTest, JobsRunOneAtATimeAndCompleteInOrderOnTheUiThread) {
  Events events;
  bool completions_on_ui = true;
  IProgressQueue queue = TProgressQueue::CreateQueue();
  for (int job = 1; job <= 2; ++job) {
    // Captured by value below, since the callbacks run after this loop pass has ended.
    const std::string n = std::to_string(job);
    queue->ExecProgress(
        [&events, n](const IUiQueue& ui) {
          events.Add("start " + n);
          for (int step = 0; step < 50; ++step)
            ui->Queue([&events, n, step] { events.Add("step " + n + "." + std::to_string(step)); });
          // Keeps the first job busy long enough for a second one running beside it to record its
          // start before "end 1".
          std::this_thread::sleep_for(50ms);
          events.Add("end " + n);
        },
        [&, n] {
          completions_on_ui = completions_on_ui && std::this_thread::get_id() == ui_thread_;
          events.Add("completion " + n);
        });
  }
  TProgressQueue::ReleaseQueue(queue);  // the jobs keep it
  // Each job records a start, an end, a completion and 50 steps, so two jobs give 106 events.
  ASSERT_TRUE(Pump([&] { return events.Size() == 2 * (3 + 50); }));
  EXPECT_TRUE(completions_on_ui);

  const std::vector<std::string> got = events.Get();
  auto at = [&](const std::string& e) {
    return std::find(got.begin(), got.end(), e) - got.begin();
  };
  EXPECT_LT(at("end 1"), at("start 2"));
  std::vector<std::string> ui_side;  // what ran on the UI thread, in its order
  // Start and end are recorded on the worker and may fall anywhere between the steps, so they are
  // left out. What remains must be steps 1.0 to 1.49, completion 1, then the same for job 2.
  for (const std::string& e : got)
    if (e.rfind("step", 0) == 0 || e.rfind("completion", 0) == 0) ui_side.push_back(e);
  std::vector<std::string> expected;
  for (const char* n : {"1", "2"}) {
    for (int step = 0; step < 50; ++step)
      expected.push_back(std::string("step ") + n + "." + std::to_string(step));
    expected.push_back(std::string("completion ") + n);
  }
  EXPECT_EQ(ui_side, expected);
}

// The object form of a job. Its step throws a std::exception type, where the lambda below throws a
// plain int; neither may stop the completion.
struct Counting : IProgress {
  explicit Counting(Events* events) : events(events) {}
  void Executing(const IUiQueue&) override { throw std::runtime_error("step failed"); }
  void Completion() override { events->Add("completion"); }
  Events* events;
};

TEST_F(ProgressQueueTest, AFailingStepStillCompletes) {
  Events events;
  TProgressUtils::Progress(
      nullptr, [](const IUiQueue&) { throw 42; }, [&] { events.Add("completion 1"); });
  // The test keeps no reference, so the job object must be held until its completion has run.
  TProgressUtils::Progress(nullptr, std::make_shared<Counting>(&events));
  IProgressQueue queue = TProgressQueue::CreateQueue();
  // Adds no event, which is why three are awaited although four jobs are started.
  TProgressUtils::Progress(queue, nullptr, nullptr);  // empty steps do nothing
  TProgressUtils::Progress(
      queue, [](const IUiQueue&) {}, [&] { events.Add("completion 3"); });
  queue.reset();
  ASSERT_TRUE(Pump([&] { return events.Size() == 3; }));
}

TEST_F(ProgressQueueTest, AnIdleQueueEndsAtOnceWhenReleased) {
  IProgressQueue queue = TProgressQueue::CreateQueue();
  std::this_thread::sleep_for(50ms);  // its worker is waiting by now
  // An idle queue still has its worker, so a release has something to end.
  ASSERT_EQ(ts_client::RunningBackgroundThreads(), 1u);
  const auto start = Clock::now();
  queue.reset();
  EXPECT_TRUE(ts_client::WaitForBackgroundThreads(2000ms));
  EXPECT_LT(Clock::now() - start, 1000ms);  // well inside the idle wait of 3000 ms
}

TEST_F(ProgressQueueTest, AUiQueueOfAnEndedWorkerPostsNothing) {
  Events events;
  // Outlives the job that received it, which lets the test post through it when the worker is
  // gone.
  IUiQueue kept;
  TProgressUtils::Progress(
      nullptr, [&](const IUiQueue& ui) { kept = ui; }, [&] { events.Add("completion"); });
  ASSERT_TRUE(Pump([&] { return events.Size() == 1; }));
  ASSERT_TRUE(ts_client::WaitForBackgroundThreads(2000ms));
  kept->Queue([&] { events.Add("late"); });
  kept->Queue(nullptr);
  // Gives a wrongly posted event several chances to run before the list is compared.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(events.Get(), std::vector<std::string>{"completion"});
}

TEST_F(ProgressQueueTest, BackgroundThreadsAreWaitedFor) {
  std::atomic<int> ran{0};
  for (int i = 0; i < 8; ++i)
    ts_client::StartBackgroundThread([&] {
      std::this_thread::sleep_for(20ms);
      ++ran;
      // Thrown after the increment, so the total is 8 whichever threads see the value 3. The
      // exception must stay inside its thread.
      if (ran == 3) throw std::runtime_error("dropped");
    });
  EXPECT_TRUE(ts_client::WaitForBackgroundThreads(5000ms));
  EXPECT_EQ(ran, 8);
  std::atomic<bool> release{false};
  ts_client::StartBackgroundThread([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  // Giving up does not forget the thread: the wait after the release must still find it and see it
  // end.
  EXPECT_FALSE(ts_client::WaitForBackgroundThreads(50ms));  // a bounded wait
  release = true;
  EXPECT_TRUE(ts_client::WaitForBackgroundThreads(2000ms));
}

// A thread still running after the bounded wait ends the process at once.
TEST_F(ProgressQueueTest, AThreadThatDoesNotEndEndsTheProcess) {
  // In this style the child starts the test binary afresh instead of continuing from a fork of a
  // process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The endless thread lives only in the child, so the teardown here can still reach a count of
  // zero. The 7 handed to EndBackgroundThreads must come back as the exit code.
  EXPECT_EXIT(
      {
        ts_client::StartBackgroundThread([] {
          for (;;) std::this_thread::sleep_for(10ms);
        });
        ts_client::EndBackgroundThreads(100ms, 7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
