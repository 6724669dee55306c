/*
 * Starts and joins the one thread of a worker. Start and Join take the same mutex, so thread_ is
 * not replaced while it is being joined; clearing the running flag is left to the derived worker.
 */
#include "tessarin/common/worker_thread.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "tessarin/common/log_guard.h"

namespace tessarin {

WorkerThread::WorkerThread(std::string name, StartFailure on_failure)
    : name_(std::move(name)), on_failure_(on_failure) {}

WorkerThread::~WorkerThread() = default;

void WorkerThread::Start() {
  std::printf("%s::Start......\n", name_.c_str());
  std::fflush(stdout);
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (running_.load()) return;
  // A thread that ended by itself is joined before the next one starts.
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = MakeThread([this] { run(); });
  } catch (const std::exception& e) {
    if (on_failure_ == StartFailure::kThrow) throw;
    QV_LOG_ERROR << "start thread error:" << e.what();
    return;
  }
  // Set last, so a thread that could not be made leaves the flag false and a later Start tries
  // again.
  running_.store(true);
}

std::thread WorkerThread::MakeThread(std::function<void()> body) {
  return std::thread(std::move(body));
}

void WorkerThread::Join() {
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace tessarin
