/*
 * Drives a scheduler from a worker thread, one second at a time. The thread waits out a start
 * delay, loops either over full cycles or over the delayed requests alone, and cleans up when the
 * loop ends. Sleeps go through the injected sleeper in one-second steps with the quit flag checked
 * between them, so a stop waits for about one sleep plus the work in hand.
 */
#include "tessarin/synchronizer/timing_synchronizer.h"

#include <chrono>

#include "tessarin/common/log_guard.h"

namespace QVCLI_AGENT {

namespace {
constexpr int kStartDelay = 5;
constexpr int kListRetryDelay = 2;
}  // namespace

CTimingSynchronizer::CTimingSynchronizer(CTextQueue& sync_queue, CIdSet& delayed,
                                         CIdSet& selected, int timing_interval,
                                         int selected_interval, int manual_interval)
    : WorkerThread("CTimingSynchronizer"),
      sync_queue_(sync_queue),
      delayed_(delayed),
      selected_(selected),
      intervals_{timing_interval, selected_interval, manual_interval},
      library_(CModelLibrary::Instance()),
      clock_(tessarin::SystemSeconds),
      sleeper_(tessarin::RealSleep) {}

CTimingSynchronizer::~CTimingSynchronizer() {
  // A stop has asked already; only a worker still running is asked here.
  if (IsRunning()) WaitToQuit();
}

void CTimingSynchronizer::WaitToQuit() {
  QV_LOG_INFO << "CTimingSynchronizer WaitToQuit...!";
  if (!IsRunning()) return;
  SetQuitFlag();
  Join();
  SetRunning(false);
  QV_LOG_INFO << "CTimingSynchronizer has quit!";
}

void CTimingSynchronizer::run() {
  tessarin::CSyncScheduler scheduler(sync_queue_, delayed_, selected_, library_, clock_,
                                     intervals_);
  if (Pause(kStartDelay)) {
    if (timed_sync_) {
      while (RunCycle(scheduler)) {
      }
    } else {
      RequeueDelayedOnly(scheduler);
    }
  }
  Quit();
}

bool CTimingSynchronizer::Pause(int seconds) {
  for (int i = 0; i < seconds; ++i) {
    if (QuitFlag()) return false;
    sleeper_(std::chrono::seconds(1));
  }
  return !QuitFlag();
}

bool CTimingSynchronizer::RunCycle(tessarin::CSyncScheduler& scheduler) {
  if (QuitFlag()) return false;
  library_->CommitLibraryListChange();
  if (QuitFlag()) return false;
  // A negative result skips the ticks: after two seconds the next cycle starts over with the
  // library list commit, unless a quit came during the pause.
  if (scheduler.QueueDueLibraries() < 0) return Pause(kListRetryDelay);
  const int ticks = scheduler.intervals().timing;
  for (int tick = 0; tick < ticks; ++tick) {
    if (QuitFlag()) return false;
    scheduler.Tick(tick);
    sleeper_(std::chrono::seconds(1));
  }
  return true;
}

void CTimingSynchronizer::RequeueDelayedOnly(tessarin::CSyncScheduler& scheduler) {
  const int manual = scheduler.intervals().manual;
  // The tick wraps at the manual interval: with 10 the re-queue runs at once and then after every
  // tenth sleep. An interval of 0 would divide by zero here.
  for (int tick = 0; !QuitFlag(); tick = (tick + 1) % manual) {
    if (tick == 0) scheduler.RequeueDelayed();
    sleeper_(std::chrono::seconds(1));
  }
}

void CTimingSynchronizer::Quit() {
  // Runs on the worker after its last tick, so its scheduler cannot queue anything behind the
  // clearing.
  sync_queue_.Clear();
  delayed_.Clear();
  QV_LOG_INFO << "CTimingSynchronizer thread will quit!";
}

}  // namespace QVCLI_AGENT
