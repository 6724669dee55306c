#include "client/framework/progress_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "client/framework/background_threads.h"
#include "client/framework/ui_dispatch.h"

// One pending job. It holds its queue, so the queue lives until the job's
// completion has run.
struct TProgressQueue::Job {
  IProgressQueue owner;
  std::shared_ptr<IProgress> progress;  // set: the job is this object
  TUiQueueProc executing;
  TProc completion;
};

// What the worker thread and the queue share: the list and its monitor.
struct TProgressQueue::Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Job>> jobs;
  bool stop = false;
  IUiQueue ui = std::make_shared<TUiQueue>();
};

namespace {

// Runs a step, dropping what it throws.
template <typename Step>
void Guarded(Step&& step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

void TUiQueue::Queue(TProc proc) const {
  if (!proc || !worker_alive_.load()) return;
  ts_client::PostToUi([proc = std::move(proc)] { Guarded(proc); });
}

TProgressQueue::TProgressQueue() : worker_(std::make_shared<Worker>()) {}

IProgressQueue TProgressQueue::CreateQueue() {
  IProgressQueue queue(new TProgressQueue);
  ts_client::StartBackgroundThread([worker = queue->worker_] { Run(worker); });
  return queue;
}

TProgressQueue::~TProgressQueue() {
  {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->stop = true;
  }
  worker_->changed.notify_all();
}

void TProgressQueue::ExecProgress(TUiQueueProc aExecuting, TProc aCompletion) {
  Append(std::make_shared<Job>(
      Job{shared_from_this(), nullptr, std::move(aExecuting), std::move(aCompletion)}));
}

void TProgressQueue::ExecProgress(std::shared_ptr<IProgress> aProgress) {
  Append(std::make_shared<Job>(Job{shared_from_this(), std::move(aProgress), nullptr, nullptr}));
}

void TProgressQueue::Append(std::shared_ptr<Job> job) {
  {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->jobs.push_back(std::move(job));
  }
  worker_->changed.notify_one();
}

void TProgressQueue::Run(std::shared_ptr<Worker> worker) {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(worker->mutex);
      if (!worker->stop && worker->jobs.empty())
        worker->changed.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs));
      if (worker->stop) break;
      if (!worker->jobs.empty()) {
        job = std::move(worker->jobs.front());
        worker->jobs.pop_front();
      }
    }
    if (job) RunJob(worker, std::move(job));
  }
  worker->ui->worker_alive_ = false;
}

void TProgressQueue::RunJob(const std::shared_ptr<Worker>& worker, std::shared_ptr<Job> job) {
  if (job->progress)
    Guarded([&] { job->progress->Executing(worker->ui); });
  else if (job->executing)
    Guarded([&] { job->executing(worker->ui); });
  // The posted step holds the job, and through it the queue; should it not
  // be posted, the job goes here and may take the queue with it, which
  // only tells this worker to stop.
  ts_client::PostToUi([job = std::move(job)] {
    if (job->progress)
      Guarded([&] { job->progress->Completion(); });
    else if (job->completion)
      Guarded(job->completion);
  });
}

void TProgressUtils::Progress(const IProgressQueue& aQueue, TUiQueueProc aExecuting,
                              TProc aCompletion) {
  const IProgressQueue queue = aQueue ? aQueue : TProgressQueue::CreateQueue();
  queue->ExecProgress(std::move(aExecuting), std::move(aCompletion));
}

void TProgressUtils::Progress(const IProgressQueue& aQueue, std::shared_ptr<IProgress> aProgress) {
  const IProgressQueue queue = aQueue ? aQueue : TProgressQueue::CreateQueue();
  queue->ExecProgress(std::move(aProgress));
}
