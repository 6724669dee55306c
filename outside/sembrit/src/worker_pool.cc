#include "outside/sembrit/src/worker_pool.h"

#include <emmintrin.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace sembrit {

namespace {

using Clock = std::chrono::steady_clock;

// A run pays when its tasks took at least this many times its own length;
// runs of less work than kJudgedNs tell little either way.
constexpr double kPayingSpeedup = 1.3;
constexpr uint64_t kJudgedNs = 500000;
constexpr uint32_t kMaxBackoff = 256;
// A search runs several batches in a row: a thread looks this long for the
// next one, and the caller for the end of its own, before they sleep, so
// that neither waits for a core once the work is there.
constexpr auto kSpin = std::chrono::microseconds(200);

uint64_t Since(Clock::time_point t0) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

// How often the count of runnable threads is read again.
constexpr auto kLoadEvery = std::chrono::milliseconds(50);

// Threads of the machine that are runnable now, this one included; 0 when
// it cannot be told.
unsigned RunnableThreads() {
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[128];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  // "0.50 0.40 0.30 3/456 789": the fourth field's first number.
  const char* p = buf;
  for (int field = 0; field < 3 && p; ++field) {
    p = std::strchr(p, ' ');
    if (p) ++p;
  }
  return p ? static_cast<unsigned>(std::strtoul(p, nullptr, 10)) : 0;
}

// Spins until done() holds or kSpin has passed; whether it holds.
template <typename P>
bool SpinFor(P&& done) {
  const Clock::time_point until = Clock::now() + kSpin;
  while (!done()) {
    for (int i = 0; i < 64; ++i) _mm_pause();
    if (Clock::now() >= until) return done();
  }
  return true;
}

}  // namespace

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool(std::max<size_t>(1, std::thread::hardware_concurrency() / 2));
  return pool;
}

WorkerPool::WorkerPool(size_t parallelism)
    : parallelism_(std::max<size_t>(1, parallelism)), cores_(std::thread::hardware_concurrency()) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Start() {
  for (size_t i = threads_.size(); i + 1 < parallelism_; ++i) {
    threads_.emplace_back([this] { Serve(); });
  }
}

void WorkerPool::Run(size_t n, const std::function<void(size_t)>& task) {
  if (n == 0) return;
  if (n == 1 || parallelism_ == 1) {
    for (size_t i = 0; i < n; ++i) task(i);
    return;
  }
  const Clock::time_point t0 = Clock::now();
  Batch b;
  b.task = &task;
  b.n = n;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (threads_.empty()) Start();
    queue_.push_back(&b);
    pending_.fetch_add(1, std::memory_order_release);
  }
  work_.notify_all();
  Drain(&b);
  {
    // Once out of the queue, the batch is only touched by the threads that
    // took it from there before.
    std::lock_guard<std::mutex> lock(mu_);
    if (std::find(queue_.begin(), queue_.end(), &b) != queue_.end()) {
      queue_.erase(std::remove(queue_.begin(), queue_.end(), &b), queue_.end());
      pending_.fetch_sub(1, std::memory_order_release);
    }
  }
  auto ended = [&b] {
    return b.done.load(std::memory_order_acquire) == b.n &&
           b.users.load(std::memory_order_acquire) == 0;
  };
  if (!SpinFor(ended)) {
    std::unique_lock<std::mutex> lock(mu_);
    finished_.wait(lock, ended);
  }
  Judge(b.busyNs.load(std::memory_order_relaxed), Since(t0));
}

void WorkerPool::Judge(uint64_t busyNs, uint64_t elapsedNs) {
  if (busyNs < kJudgedNs) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (static_cast<double>(busyNs) >= kPayingSpeedup * static_cast<double>(elapsedNs)) {
    backoff_ = 1;
  } else {
    skip_ = backoff_;
    backoff_ = std::min(backoff_ * 2, kMaxBackoff);
  }
}

bool WorkerPool::WorthSplitting() {
  std::lock_guard<std::mutex> lock(mu_);
  // The pool takes only cores that nothing else wants: at least two of
  // them must be idle.
  const Clock::time_point now = Clock::now();
  if (now - loadReadAt_ >= kLoadEvery) {
    const unsigned runnable = RunnableThreads();
    idle_ = runnable == 0 || runnable + 2 <= cores_;
    loadReadAt_ = now;
  }
  if (!idle_) return false;
  if (skip_ == 0) return true;
  --skip_;
  return false;
}

void WorkerPool::Drain(Batch* b) {
  for (size_t i; (i = b->next.fetch_add(1, std::memory_order_relaxed)) < b->n;) {
    const Clock::time_point t0 = Clock::now();
    (*b->task)(i);
    b->busyNs.fetch_add(Since(t0), std::memory_order_relaxed);
    if (b->done.fetch_add(1, std::memory_order_acq_rel) + 1 == b->n) {
      std::lock_guard<std::mutex> lock(mu_);  // the caller may be about to sleep
      finished_.notify_all();
    }
  }
}

void WorkerPool::Serve() {
  for (;;) {
    SpinFor([this] { return pending_.load(std::memory_order_acquire) > 0; });
    std::unique_lock<std::mutex> lock(mu_);
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Batch* b = queue_.front();
    if (b->next.load(std::memory_order_relaxed) >= b->n) {
      queue_.pop_front();  // every task taken; its caller waits for the last ones
      pending_.fetch_sub(1, std::memory_order_release);
      continue;
    }
    b->users.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    Drain(b);
    // From here on the batch may be gone: only its caller looks at it.
    if (b->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      lock.lock();
      finished_.notify_all();
    }
  }
}

}  // namespace sembrit
