#include "client/framework/background_threads.h"

#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>

namespace ts_client {

namespace {

class ThreadRegistry {
 public:
  // Never destroyed: a std::thread still running at exit must not be
  // destroyed (that would terminate the process).
  static ThreadRegistry& Get() {
    static ThreadRegistry* registry = new ThreadRegistry;
    return *registry;
  }

  void Start(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(mutex_);
    JoinEnded();
    entries_.emplace_back();
    const auto entry = std::prev(entries_.end());
    // The new thread waits for the lock before it marks its entry, so the
    // entry is complete by then.
    entry->thread = std::thread([this, entry, body = std::move(body)]() mutable {
      Run(std::move(body));
      std::lock_guard<std::mutex> done(mutex_);
      entry->ended = true;
      ++ended_;
      changed_.notify_all();
    });
  }

  size_t Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size() - ended_;
  }

  bool Wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return ended_ == entries_.size(); });
    JoinEnded();
    return entries_.empty();
  }

 private:
  struct Entry {
    std::thread thread;
    bool ended = false;
  };

  // The body and all it holds are gone before the thread counts as ended.
  static void Run(std::function<void()> body) {
    try {
      body();
    } catch (...) {
    }
  }

  // Joins the threads that marked themselves ended: all they have left is
  // to return. Called with the lock held.
  void JoinEnded() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      it->thread.join();
      it = entries_.erase(it);
      --ended_;
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Entry> entries_;
  size_t ended_ = 0;
};

}  // namespace

void StartBackgroundThread(std::function<void()> body) {
  ThreadRegistry::Get().Start(std::move(body));
}

size_t RunningBackgroundThreads() { return ThreadRegistry::Get().Running(); }

bool WaitForBackgroundThreads(std::chrono::milliseconds limit) {
  return ThreadRegistry::Get().Wait(limit);
}

void EndBackgroundThreads(std::chrono::milliseconds limit, int exit_code) {
  if (!WaitForBackgroundThreads(limit)) std::_Exit(exit_code);
}

}  // namespace ts_client
