#include "tessarin/synchronizer/synchronizer.h"

#include <cstdio>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/sync/sync_request.h"

namespace QVCLI_AGENT {

CSynchronizer::CSynchronizer(CTextQueue& sync_queue, CIdSet& delayed, int manual_interval)
    : WorkerThread("CSynchronizer", StartFailure::kThrow),
      sync_queue_(sync_queue),
      delayed_(delayed),
      manual_interval_(tessarin::AtLeastOneSecond(manual_interval)),
      library_(CModelLibrary::Instance()),
      clock_(tessarin::SystemSeconds) {}

CSynchronizer::~CSynchronizer() {
  // A stop has asked already; only a worker still running is asked here.
  if (IsRunning()) WaitToQuit();
}

void CSynchronizer::PushMsg(const std::string& request) {
  const int64_t now = clock_();
  tessarin::SyncRequestFields fields;
  if (!tessarin::ParseSyncRequest(request, fields)) {
    QV_LOG_ERROR << "CSynchronizer::PushMsg, wrong msg:" << request;
    return;
  }
  const int64_t last = library_->GetLastSyncTime(fields.libid);
  // With an interval of 30 and a last sync at 1000, a request at 1020 is delayed and one at 1030
  // is queued.
  if (now - last < manual_interval_) {
    delayed_.Push(fields.libid);
    QV_LOG_INFO << "Manual sync interval is less than " << manual_interval_
                << " s, will not sync, libid:" << fields.libid;
    return;
  }
  QV_LOG_INFO << "put manual sync msg front, libid:" << fields.libid << " cur_time:" << now
              << " last_sync_time:" << last;
  library_->SetLastSyncTime(fields.libid, now);
  CModelSysSetting::Instance()->SetPriorityFlag(true);
  sync_queue_.PushFront(request);
  // This request also covers an earlier delayed one, which would otherwise be queued again later.
  delayed_.Erase(fields.libid);
}

void CSynchronizer::WaitToQuit() {
  QV_LOG_INFO << "CSynchronizer WaitToQuit...!";
  // Makes a second call harmless, such as the destructor's after an explicit WaitToQuit.
  if (!IsRunning()) return;
  SetRunning(false);
  SetQuitFlag();
  CModelSysSetting::Instance()->SetStopFlag(true);
  // At the front, so that requests still waiting are not served before the thread ends.
  sync_queue_.PushFront("quit");
  Join();
  QV_LOG_INFO << "CSynchronizer has quit!";
}

void CSynchronizer::run() {
  CModelSysSetting::Instance()->SetStopFlag(false);
  CModelSync sync(sync_queue_, library_);
  if (page_pause_) sync.SetSleeper(page_pause_);
  sync.SetIndexPoster(index_poster_);
  while (!QuitFlag()) {
    const std::string text = sync_queue_.Pop();
    std::printf("synchronizer get msg:%s\n", text.c_str());
    std::fflush(stdout);
    QV_LOG_INFO << "synchronizer get msg:" << text;
    if (text == "quit") return;
    Serve(sync, text);
  }
}

void CSynchronizer::Serve(CModelSync& sync, const std::string& text) {
  tessarin::SyncRequestFields request;
  if (!tessarin::ParseSyncRequest(text, request) || !request.has_type) {
    QV_LOG_ERROR << "wrong json msg!";
    return;
  }
  auto no_connection = [&] {
    QV_LOG_ERROR << "Do Sync GetConn failed! lib_id:" << request.libid
                 << " lib_type:" << request.lib_type;
  };
  tessarin::CorpusKind kind;
  if (!tessarin::CorpusKindOfType(request.lib_type, &kind)) return no_connection();
  // Held for the whole sync; taking it never waits.
  tessarin::CCorpusConnGuard connection(kind);
  if (!connection) return no_connection();
  CModelCorpus entry_model(library_);
  try {
    const bool synced = sync.DoSync(entry_model, request.libid, request.lib_type, connection.get(),
                                    request.sync_type != 1);
    // A sync that gave way to a stop or a manual request is no failure.
    if (!synced && sync.CutShort())
      QV_LOG_INFO << "DoSync cut short, lib_id:" << request.libid;
    else if (!synced)
      QV_LOG_ERROR << "DoSync failed! lib_id:" << request.libid;
  } catch (const std::exception& e) {
    QV_LOG_ERROR << "DoSync failed! lib_id:" << request.libid << " " << e.what();
  }
  QV_LOG_INFO << "sync lib:" << request.libid << " done, time:" << clock_();
  CountSync(request.libid);
}

void CSynchronizer::CountSync(int lib_id) {
  // The first sync stores 1 and the 101st raises it to 101, so the 102nd recounts. The reset to 1
  // puts the next recount at the 203rd.
  if (!counter_.RecountDue(lib_id)) return;
  const int count = library_->GetCorpusCount(lib_id);
  if (count < 0) return;
  library_->ModifyLibraryCount(lib_id, count);
  counter_.Recounted(lib_id);
}

}  // namespace QVCLI_AGENT
