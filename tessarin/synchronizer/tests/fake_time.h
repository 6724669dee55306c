// A clock that moves only when the thread under test sleeps, and a sleeper
// that lets it sleep only as often as the test allows, so that a test can
// stop the thread at a known tick and look at what it queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "tessarin/synchronizer/sync_clock.h"

namespace sync_test {

class FakeTime {
 public:
  explicit FakeTime(int64_t start = 1700000000) : now_(start) {}

  int64_t Now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  tessarin::SecondsClock Clock() {
    return [this] { return Now(); };
  }
  tessarin::SyncSleeper Sleeper() {
    return [this](std::chrono::milliseconds d) { Sleep(d); };
  }

  // Waits (at most 10 s) until the thread sleeps.
  bool WaitAsleep() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return asleep_; });
  }
  // Lets the thread through `n` more sleeps and waits (at most 10 s) until
  // it sleeps again after them; false when it does not.
  bool Advance(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int64_t target = slept_ + n;
    allowed_ += n;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return slept_ >= target && asleep_; });
  }
  // From now on every sleep passes at once, so that the thread can quit.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int64_t sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slept_;
  }

 private:
  void Sleep(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(mutex_);
    asleep_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return allowed_ > 0 || released_; });
    if (allowed_ > 0) --allowed_;
    asleep_ = false;
    now_ += d.count() / 1000;
    ++slept_;
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_;
  int64_t slept_ = 0;
  int64_t allowed_ = 0;
  bool asleep_ = false;
  bool released_ = false;
};

}  // namespace sync_test
