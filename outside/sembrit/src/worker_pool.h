// A few threads that the searches of a process share for the work that
// splits by document range. The pool never holds more than half the cores
// (the caller's thread included), so that the process that asks stays
// responsive while a search runs. On a machine whose cores are all busy a
// task that a thread of the pool took may wait long for a core, and the
// caller with it: the pool advises against splitting while fewer than two
// cores are idle, and for a while after runs that did not pay.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sembrit {

// A load of less than this is done on the caller's thread alone: the pool
// pays for the opens of large indexes only.
constexpr size_t kParallelLoadBytes = 64u << 20;

class WorkerPool {
 public:
  // The process-wide pool; its threads start at its first Run.
  static WorkerPool& Shared();

  explicit WorkerPool(size_t parallelism);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // How many tasks run at once at most: the threads and the caller.
  size_t parallelism() const { return parallelism_; }

  // Runs task(0) to task(n - 1), each once, on the pool's threads and the
  // caller's, and returns when all have ended. The caller takes tasks
  // itself as long as any is left, so a busy pool only slows a Run down.
  void Run(size_t n, const std::function<void(size_t)>& task);

  // Whether splitting work pays now: false while the machine's cores are
  // busy, and for a while after runs that took about as long as their
  // tasks would have on the caller's thread alone.
  bool WorthSplitting();

 private:
  struct Batch {
    const std::function<void(size_t)>* task;
    size_t n;
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> busyNs{0};  // the tasks' own time
    std::atomic<size_t> done{0};      // tasks ended
    std::atomic<size_t> users{0};     // threads of the pool that may still take a task
  };

  void Start();
  void Serve();
  // Notes whether a run paid: busyNs of its tasks' time in elapsedNs.
  void Judge(uint64_t busyNs, uint64_t elapsedNs);
  // Runs tasks of the batch until none is left to take.
  void Drain(Batch* b);

  const size_t parallelism_;
  std::mutex mu_;
  std::condition_variable work_, finished_;
  std::deque<Batch*> queue_;
  std::atomic<size_t> pending_{0};  // batches in the queue, for a look without the lock
  bool stop_ = false;
  std::vector<std::thread> threads_;
  // Runs still to be advised against, and how many the next slow run sets.
  uint32_t skip_ = 0, backoff_ = 1;
  // Whether cores were idle when the load was last read.
  const unsigned cores_;
  bool idle_ = true;
  std::chrono::steady_clock::time_point loadReadAt_{};
};

}  // namespace sembrit
