/*
 * Decides which libraries enter the sync queue and at which end. QueueDueLibraries adds timed
 * requests at the back, while Tick puts delayed and selected libraries at the front as manual
 * ones. All paths compare the clock with the library's last-sync time and set that time when they
 * queue, so one path's request also holds back the others.
 */
#include "tessarin/synchronizer/sync_scheduler.h"

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/work_items.h"
#include "tessarin/model/library_record.h"

namespace tessarin {

namespace {

// The synchroniser treats just the value 1 as a timed sync.
constexpr int kTimed = 1;
constexpr int kManual = 0;

// A library with no class bit besides "group", or besides "collected", is
// not synced on time.
bool TimedSyncSkips(int library_class) {
  // Class 0 is skipped as well, as no bit remains. A library with both bits passes, since each
  // test leaves the other bit standing.
  return (library_class & ~tessarin::LibraryClassBit::kGroup) == 0 ||
         (library_class & ~tessarin::LibraryClassBit::kCollected) == 0;
}

}  // namespace

CSyncScheduler::CSyncScheduler(CTextQueue& sync_queue, CIdSet& delayed, CIdSet& selected,
                               CModelLibrary* library, SecondsClock clock, Intervals intervals)
    : sync_queue_(sync_queue),
      delayed_(delayed),
      selected_(selected),
      library_(library),
      clock_(std::move(clock)),
      intervals_{AtLeastOneSecond(intervals.timing), AtLeastOneSecond(intervals.selected),
                 AtLeastOneSecond(intervals.manual)} {}

int CSyncScheduler::QueueDueLibraries() {
  std::vector<LibraryRecord> libraries;
  const int rc = library_->GetAllLibrary(libraries);
  if (rc < 0) {
    QV_LOG_WARNING << "GetLibraryList error, code:" << rc;
    return rc;
  }
  CModelSysSetting* settings = CModelSysSetting::Instance();
  if (sync_queue_.Empty()) settings->SetPriorityFlag(false);
  for (const LibraryRecord& library : libraries) {
    // Read again for each library, because a manual request may set the flag from another thread
    // during the loop.
    if (settings->GetPriorityFlag()) break;
    if (TimedSyncSkips(library.LibraryClass)) continue;
    const int64_t now = clock_();
    // With an interval of 900, a library queued at 1000 is passed over at 1899 and due at 1900.
    if (now - library_->GetLastSyncTime(library.LocalID) < intervals_.timing) continue;
    sync_queue_.PushBack(tessarin::MakeSyncRequest(library.LocalID, library.LibraryType, kTimed));
    library_->SetLastSyncTime(library.LocalID, now);
  }
  return rc;
}

void CSyncScheduler::Tick(int tick) {
  // Delayed requests go first: where both intervals meet, a library in both sets is queued once,
  // as its fresh last-sync time fails the selected check.
  if (tick % intervals_.manual == 0) RequeueDelayed();
  if (tick % intervals_.selected == 0) Requeue(selected_, intervals_.selected, false);
}

void CSyncScheduler::RequeueDelayed() { Requeue(delayed_, intervals_.manual, true); }

void CSyncScheduler::Requeue(CIdSet& ids_set, int interval, bool erase) {
  for (int32_t id : ids_set.Snapshot()) {
    // A library no longer held gives a negative type; the synchroniser
    // drops such a request.
    const int type = library_->GetLibraryType(id);
    // A library skipped here or by the interval check stays in its set, and a later tick tries it
    // again.
    if (type == 0) continue;
    const int64_t now = clock_();
    if (now - library_->GetLastSyncTime(id) < interval) continue;
    sync_queue_.PushFront(tessarin::MakeSyncRequest(id, type, kManual));
    if (erase) ids_set.Erase(id);
    library_->SetLastSyncTime(id, now);
  }
}

}  // namespace tessarin
