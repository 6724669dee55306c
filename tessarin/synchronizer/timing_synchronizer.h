// The timing synchroniser thread: 5 seconds after its start, and then once
// per cycle of about the timing interval, it offers the libraries added
// locally to the platform and queues the due libraries for a timed sync;
// in one-second ticks in between it re-queues delayed manual requests and
// the user's selected libraries (CSyncScheduler has the rules).
//
// With timed sync off (TIMINGSYNC_ON not 1) the thread does nothing but the
// re-queue of delayed manual requests, so that a manual sync asked for too
// soon still runs once its interval has passed.
#pragma once

#include "tessarin/common/msg_queue.h"
#include "tessarin/common/worker_thread.h"
#include "tessarin/model/model_library.h"
#include "tessarin/synchronizer/sync_clock.h"
#include "tessarin/synchronizer/sync_scheduler.h"

namespace QVCLI_AGENT {

class CTimingSynchronizer : public tessarin::WorkerThread {
 public:
  // The queue and the sets belong to the caller and outlive the thread;
  // `selected` is the library model's selected set. Intervals in seconds,
  // each at least 1.
  CTimingSynchronizer(CTextQueue& sync_queue, CIdSet& delayed, CIdSet& selected,
                      int timing_interval, int selected_interval, int manual_interval);
  ~CTimingSynchronizer() override;

  // Logs "CTimingSynchronizer WaitToQuit...!"; when running: sets the quit
  // flag, joins (the thread sees the flag within a second), clears the
  // running flag and logs "CTimingSynchronizer has quit!". On its way out
  // the thread empties the sync queue and the delayed set.
  void WaitToQuit();

  // Set before Start.
  void SetTimedSync(bool on) { timed_sync_ = on; }
  void SetLibraryModel(CModelLibrary* library) { library_ = library; }
  void SetClock(tessarin::SecondsClock clock) { clock_ = std::move(clock); }
  void SetSleeper(tessarin::SyncSleeper sleeper) { sleeper_ = std::move(sleeper); }

 protected:
  void run() override;

 private:
  // Sleeps `seconds` in steps of one; false as soon as the quit flag is set.
  bool Pause(int seconds);
  // One cycle; false when the thread is to end.
  bool RunCycle(tessarin::CSyncScheduler& scheduler);
  // Only the delayed requests, until the quit flag.
  void RequeueDelayedOnly(tessarin::CSyncScheduler& scheduler);
  void Quit();

  CTextQueue& sync_queue_;
  CIdSet& delayed_;
  CIdSet& selected_;
  const tessarin::CSyncScheduler::Intervals intervals_;
  bool timed_sync_ = true;
  CModelLibrary* library_;
  tessarin::SecondsClock clock_;
  tessarin::SyncSleeper sleeper_;
};

}  // namespace QVCLI_AGENT
