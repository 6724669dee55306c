#include "tessarin/sync/model_sync.h"

#include <thread>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/sync/sync_request.h"

CModelSync::CModelSync(CTextQueue& sync_queue, CModelLibrary* library)
    : sync_queue_(sync_queue),
      library_(library),
      buffer_(kBufferSize),
      sleeper_([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

CModelSync::~CModelSync() = default;

bool CModelSync::DoSync(CModelCorpus& entry_model, int lib_id, int lib_type,
                        CppSQLite3DB* connection, bool manual) {
  QV_LOG_INFO << "Begin sync, Library LocalID=" << lib_id;
  // A request of the other kind (an entry of the other kind was added to
  // the library) would copy the library's platform entries into the entry
  // database of that kind.
  const int own_type = library_->GetLibraryType(lib_id);
  if (own_type > 0 && own_type != lib_type) {
    QV_LOG_WARNING << "Sync of library " << lib_id << " as type " << lib_type
                   << " refused, the library is of type " << own_type;
    return false;
  }
  cut_short_ = false;
  if (!DoUpdate(entry_model, lib_id, lib_type, connection, manual))
    return EndedEarly(lib_id, "DoUpdate failed!");
  if (!DoCommit(entry_model, lib_id, lib_type, connection, manual))
    return EndedEarly(lib_id, "DoCommit failed!");
  QV_LOG_INFO << "Sync accomplished, Library LocalID=" << lib_id;
  return true;
}

bool CModelSync::IsFrontPriority() {
  const std::string front = sync_queue_.Front();
  if (front.empty()) return false;
  tessarin::SyncRequestFields request;
  // A front request that does not parse or has no type counts as not manual, so it never stops a
  // timed sync.
  if (!tessarin::ParseSyncRequest(front, request) || !request.has_type) {
    QV_LOG_ERROR << "sync queue front is wrong json msg!";
    return false;
  }
  return request.sync_type == 0;
}

bool CModelSync::Interrupted(int lib_id, bool manual) {
  if (CModelSysSetting::Instance()->GetStopFlag()) {
    QV_LOG_WARNING << "DoUpdate data sync has been interrupted! libid:" << lib_id;
    return cut_short_ = true;
  }
  if (!manual && IsFrontPriority()) {
    QV_LOG_WARNING << "Sync queue front has priority item, DoUpdate data sync has been "
                      "interrupted! libid:"
                   << lib_id;
    return cut_short_ = true;
  }
  return false;
}

bool CModelSync::EndedEarly(int lib_id, const char* failure) {
  // A stop or a manual request in front is no failure: the library is
  // synced again later.
  if (cut_short_)
    QV_LOG_INFO << "Sync cut short, Library LocalID=" << lib_id;
  else
    QV_LOG_ERROR << failure;
  return false;
}

void CModelSync::PostIndex(std::any item) {
  if (index_poster_) {
    index_poster_(std::move(item));
    return;
  }
  // The next index pass of the library picks up what it would have done.
  QV_LOG_WARNING << "No indexer runs, index work dropped";
}
