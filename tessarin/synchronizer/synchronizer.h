// The synchroniser thread: runs the sync queue's requests one at a time
// through one sync model (CModelSync::DoSync) that it keeps for its life.
//
// Manual requests (from RPC operations) come in through PushMsg: they go to
// the front of the queue, unless the same library was queued less than the
// manual interval ago; then the library waits in the delayed-library set,
// which the timing synchroniser re-queues once the interval has passed.
// Queuing a manual request sets the priority flag of the settings, so that
// no timed request is queued meanwhile; a timed sync under way gives way by
// itself before its next page or batch.
//
// Every 101st sync of a library (the first with the 102nd) recounts the
// library's entries into its Count.
#pragma once

#include <string>

#include "tessarin/common/msg_queue.h"
#include "tessarin/common/worker_thread.h"
#include "tessarin/model/model_library.h"
#include "tessarin/sync/model_sync.h"
#include "tessarin/synchronizer/sync_clock.h"
#include "tessarin/synchronizer/sync_counter.h"

namespace QVCLI_AGENT {

class CSynchronizer : public tessarin::WorkerThread {
 public:
  // The queue and the set belong to the caller and outlive the thread.
  // `manual_interval` is in seconds (at least 1).
  CSynchronizer(CTextQueue& sync_queue, CIdSet& delayed, int manual_interval);
  ~CSynchronizer() override;

  // A manual request from the caller's thread; see above. A text that is
  // no JSON object with "libid" is logged and dropped.
  void PushMsg(const std::string& request);
  // Logs "CSynchronizer WaitToQuit...!"; when running: clears the running
  // flag, sets the quit flag and the stop flag of the settings (a sync under
  // way stops at its next check), puts "quit" at the front of the queue,
  // joins and logs "CSynchronizer has quit!".
  void WaitToQuit();

  // Set before Start: the library model (the process-wide one unless told
  // otherwise), the clock of the last-sync times, the sync model's pause
  // between update pages, and where the sync model's index work goes (the
  // user environment's indexer; dropped with a warning while unset).
  void SetLibraryModel(CModelLibrary* library) { library_ = library; }
  void SetClock(tessarin::SecondsClock clock) { clock_ = std::move(clock); }
  void SetPagePause(CModelSync::Sleeper pause) { page_pause_ = std::move(pause); }
  void SetIndexPoster(CModelSync::IndexPoster poster) { index_poster_ = std::move(poster); }

 protected:
  void run() override;

 private:
  // Runs one request text popped from the queue.
  void Serve(CModelSync& sync, const std::string& text);
  // The recount of every 101st sync.
  void CountSync(int lib_id);

  CTextQueue& sync_queue_;
  CIdSet& delayed_;
  const int manual_interval_;
  CModelLibrary* library_;
  tessarin::SecondsClock clock_;
  CModelSync::Sleeper page_pause_;
  CModelSync::IndexPoster index_poster_;
  tessarin::CSyncCounter counter_;
};

}  // namespace QVCLI_AGENT
