// What the timing synchroniser queues, and when: the libraries whose timing
// interval has passed at the back of the sync queue, the delayed manual
// requests and the user's selected libraries at the front.
//
// The scheduler does one step per call and never waits; the thread around
// it (CTimingSynchronizer) owns the pauses. Requests are queued for
// libraries and set their last-sync time, so a library waits a whole
// interval from when it was queued, not from when its sync ended.
#pragma once

#include <cstdint>
#include <vector>

#include "tessarin/common/msg_queue.h"
#include "tessarin/model/model_library.h"
#include "tessarin/synchronizer/sync_clock.h"

namespace tessarin {

class CSyncScheduler {
 public:
  // Seconds; each at least 1.
  struct Intervals {
    int timing = 900;
    int selected = 300;
    int manual = 30;
  };

  CSyncScheduler(CTextQueue& sync_queue, CIdSet& delayed, CIdSet& selected,
                 CModelLibrary* library, SecondsClock clock, Intervals intervals);

  // The timed part of a cycle: clears the priority flag when the sync queue
  // is empty, then, in list order and until the priority flag is set,
  // queues at the back every library that is due. Libraries that are only
  // collected (class 2) or only group libraries (64) are left out. The
  // number of libraries, or the library list's negative code.
  int QueueDueLibraries();
  // Tick `tick` of a cycle: the delayed requests at every multiple of the
  // manual interval, the selected libraries at every multiple of the
  // selected interval.
  void Tick(int tick);
  // The delayed manual requests whose interval has passed, to the front,
  // and out of the delayed set.
  void RequeueDelayed();

  const Intervals& intervals() const { return intervals_; }

 private:
  // Queues each of `ids` whose `interval` has passed at the front as a
  // manual request; with `erase` it also leaves `ids_set`.
  void Requeue(CIdSet& ids_set, int interval, bool erase);

  CTextQueue& sync_queue_;
  CIdSet& delayed_;
  CIdSet& selected_;
  CModelLibrary* library_;
  SecondsClock clock_;
  Intervals intervals_;
};

}  // namespace tessarin
