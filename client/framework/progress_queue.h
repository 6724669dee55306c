// Long work off the UI thread: a job is an executing step, run on the
// queue's worker thread, and a completion step, run afterwards on the UI
// thread. A progress queue is one worker with a first-in, first-out list of
// jobs; one job runs at a time, in the order they were added.
//
// The executing step gets an IUiQueue through which it posts procedures to
// the UI thread (progress texts, counters); they and the job's completion
// run there in the order posted (client/framework/ui_dispatch.h). An
// exception of either step is caught and dropped: the job's own code
// reports its outcome to its completion. The completion always runs.
//
// A queue lives while it is held: by its callers, and by each job pending,
// running or waiting for its completion. When the last holder lets go, the
// worker is told to stop, finishes the job in hand and ends; nothing ever
// waits for it there (the last holder may be the worker itself). Workers
// are tracked threads (client/framework/background_threads.h).
//
//   TProgressUtils::Progress(nullptr,
//       [=](const IUiQueue& ui) { result = Build(); ui->Queue([=] { Show(step); }); },
//       [=] { if (!flag->IsFormDestroyed()) Update(result); });
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "client/framework/arc.h"

class TUiQueue;
using IUiQueue = std::shared_ptr<TUiQueue>;
// The executing step of a job.
using TUiQueueProc = std::function<void(const IUiQueue&)>;
using TProc = std::function<void()>;

// The overlays, declared here for TProgressUtils::ProgressHud
// (client/framework/hud/progress_hud.h).
class IProgressHud;
class IHudProgress;
struct THudTarget;
class QString;
using IProgressHudPtr = std::shared_ptr<IProgressHud>;
using TInitHudProc = std::function<void(const IProgressHudPtr&)>;
using THudExecutingProc = std::function<void(const IProgressHudPtr&, const IUiQueue&)>;
using THudCompletionProc = std::function<void(const IProgressHudPtr&, bool)>;

class TUiQueue {
 public:
  // Posts `proc` to run later on the UI thread; nothing when `proc` is
  // empty or the worker has ended.
  void Queue(TProc proc) const;

 private:
  friend class TProgressQueue;
  std::atomic<bool> worker_alive_{true};
};

// A job as an object.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void Executing(const IUiQueue& ui) = 0;
  virtual void Completion() = 0;
};

class TProgressQueue;
using IProgressQueue = std::shared_ptr<TProgressQueue>;

class TProgressQueue : public TArcObject, public std::enable_shared_from_this<TProgressQueue> {
 public:
  // How long an idle worker waits before it looks again, although it is
  // woken at once by a new job or the queue's release.
  static constexpr int kIdleWaitMs = 3000;

  // A new queue with its worker running.
  static IProgressQueue CreateQueue();
  static void ReleaseQueue(IProgressQueue& aQueue) { aQueue.reset(); }
  ~TProgressQueue() override;

  // Appends a job and returns at once; either step may be empty.
  void ExecProgress(TUiQueueProc aExecuting, TProc aCompletion);
  void ExecProgress(std::shared_ptr<IProgress> aProgress);

 private:
  struct Job;
  struct Worker;
  TProgressQueue();
  void Append(std::shared_ptr<Job> job);
  static void Run(std::shared_ptr<Worker> worker);
  static void RunJob(const std::shared_ptr<Worker>& worker, std::shared_ptr<Job> job);

  std::shared_ptr<Worker> worker_;
};

// A static class.
class TProgressUtils {
 public:
  TProgressUtils() = delete;

  // Runs one job on `aQueue`; when it is null, on a queue of its own, which
  // the job alone keeps until it is finished.
  static void Progress(const IProgressQueue& aQueue, TUiQueueProc aExecuting, TProc aCompletion);
  static void Progress(const IProgressQueue& aQueue, std::shared_ptr<IProgress> aProgress);

  // Runs one job under an overlay. Defined by the overlays' own target,
  // client_hud, on Qt Widgets, which its callers link; see
  // client/framework/hud/progress_hud.h.
  static void ProgressHud(const THudTarget& aHud, const QString& aMessage, bool aCancelable,
                          const IProgressQueue& aQueue, TInitHudProc aInitHudProc,
                          THudExecutingProc aExecutingProc, THudCompletionProc aCompletionProc);
  static void ProgressHud(const THudTarget& aHud, const QString& aMessage, bool aCancelable,
                          const IProgressQueue& aQueue, std::shared_ptr<IHudProgress> aProgress);
};
