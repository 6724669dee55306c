// The index pass: paging through a library's entries that are newer than
// its IndexTime, recording how far the indexer got, and marking the
// libraries whose index was lost.
#include <cstdint>
#include <mutex>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/corpus_row.h"
#include "tessarin/model/library_conn_guard.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/sql_guard.h"

using tessarin::CorpusKind;
using tessarin::CorpusKindOfType;
using tessarin::GuardedSql;
using tessarin::ReadCorpusRow;
using tessarin::WithCorpusConn;
using tessarin::WithLibraryConn;

namespace {

// Full syncing on one connection for the life of the object. The agent's
// connections run without it for speed; a write that other state relies on
// being on disk takes it for itself.
class FullSync {
 public:
  explicit FullSync(CppSQLite3DB* db) : db_(db) { db_->Execute("PRAGMA synchronous = FULL;"); }
  ~FullSync() {
    try {
      db_->Execute("PRAGMA synchronous = OFF;");
    } catch (const CppSQLite3Exception&) {
      // Only slower from here on.
    }
  }
  FullSync(const FullSync&) = delete;
  FullSync& operator=(const FullSync&) = delete;

 private:
  CppSQLite3DB* db_;
};

}  // namespace

int CModelLibrary::StartGetNotIndexedCorpus(int local_id) {
  return StartGetNotIndexedCorpus(local_id, false);
}

int CModelLibrary::StartGetNotIndexedCorpus(int local_id, bool reread_index_second) {
  std::shared_lock lock(maps_mutex_);
  auto it = libraries_.find(local_id);
  if (it == libraries_.end()) {
    lock.unlock();
    QV_LOG_WARNING << "Library " << local_id << " does not exist in memory!";
    return tessarin::kLibraryNotLoaded;
  }
  pass_ = IndexPass();
  pass_.index_time = it->second.IndexTime;
  pass_.library_type = it->second.LibraryType;
  pass_.last_time = pass_.index_time;
  // The key (IndexTime, INT32_MIN) lies before every entry of that second.
  if (reread_index_second) pass_.last_id = INT32_MIN;
  return 1;
}

int CModelLibrary::GetNotIndexedCorpus(int local_id, std::vector<CorpusRecord>& records,
                                       int page_size) {
  CorpusKind kind;
  if (!CorpusKindOfType(pass_.library_type, &kind)) return StorageError::kNoCorpusConn;
  return WithCorpusConn(kind, [&](CppSQLite3DB* db) {
    int n = GuardedSql(db, [&] {
      // Paging by key rather than by offset: an entry rewritten meanwhile
      // moves behind the key instead of shifting the entries not yet read.
      // The index range starts at the key's time, so a page costs the same
      // wherever it lies in the pass.
      CppSQLite3Statement s = db->Prepare(
          "select * from SyncData where LibraryLocalID = ? and LocalModifyTime >= ? and "
          "(LocalModifyTime, LocalID) > (?, ?) order by LocalModifyTime, LocalID limit ?");
      s.BindInt(1, local_id);
      s.BindInt64(2, pass_.last_time);
      s.BindInt64(3, pass_.last_time);
      s.BindInt(4, pass_.last_id);
      s.BindInt(5, page_size);
      int count = 0;
      int64_t last_time = pass_.last_time;
      int32_t last_id = pass_.last_id;
      CppSQLite3Query q = s.Query();
      const int time_column = q.AtEnd() ? -1 : q.ColumnIndex("LocalModifyTime");
      for (; !q.AtEnd(); q.NextRow()) {
        records.emplace_back();
        ReadCorpusRow(q, records.back());
        // The key keeps the stored value whole, which the record's 32-bit
        // time may not.
        last_time = q.GetInt64(time_column, 0);
        last_id = records.back().LocalID;
        ++count;
      }
      // A page that failed half-way moves the key nowhere.
      pass_.last_time = last_time;
      pass_.last_id = last_id;
      return count;
    });
    QV_LOG_INFO << "Get Not Indexed Corpus Count = " << n;
    if (n > 0) pass_.fetched += n;
    return n;
  });
}

int CModelLibrary::EndGetNotIndexedCorpus(int local_id, int64_t index_time) {
  const IndexPass pass = pass_;
  pass_ = IndexPass();
  pass_.library_type = pass.library_type;
  if (index_time < pass.index_time) return 0;
  int rc = ModifyLibraryIndexTime(local_id, index_time);
  return rc < 0 ? rc : pass.fetched;
}

bool CModelLibrary::IsIndexFinished(int local_id) {
  bool found = false;
  int type = 0;
  int64_t index_time = 0;
  {
    std::shared_lock lock(maps_mutex_);
    auto it = libraries_.find(local_id);
    if (it != libraries_.end()) {
      found = true;
      type = it->second.LibraryType;
      index_time = it->second.IndexTime;
    }
  }
  if (!found) {
    QV_LOG_ERROR << "IsIndexFinished failed! Library " << local_id << " does not exist in memory!";
    return false;
  }
  CorpusKind kind;
  // A library type without an entry database has no connection either.
  int newer = CorpusKindOfType(type, &kind) ? WithCorpusConn(kind, [&](CppSQLite3DB* db) {
    return GuardedSql(db, [&] {
      CppSQLite3Statement s = db->Prepare(
          "select count(*) from SyncData where LibraryLocalID = ? and LocalModifyTime > ?");
      s.BindInt(1, local_id);
      s.BindInt64(2, index_time);
      CppSQLite3Query q = s.Query();
      return q.AtEnd() ? 0 : q.GetInt(0, 0);
    });
  }) : StorageError::kNoCorpusConn;
  if (newer == StorageError::kNoCorpusConn) QV_LOG_ERROR << "IsIndexFinished failed! Get Conn failed!";
  return newer == 0;
}

int CModelLibrary::ResetIndexTimes(int library_type) {
  const int rc = WithLibraryConn(GetConn("ResetIndexTimes"), [&](CppSQLite3DB* db) {
    return GuardedSql(db, [&] {
      FullSync full(db);
      CppSQLite3Statement s =
          db->Prepare("update Library set IndexTime = ? where LibraryType = ?");
      s.BindInt64(1, kIndexTimeLost);
      s.BindInt(2, library_type);
      return s.Execute();
    });
  });
  if (rc < 0) return rc;
  std::unique_lock lock(maps_mutex_);
  for (auto& [id, record] : libraries_) {
    if (record.LibraryType == library_type) record.IndexTime = kIndexTimeLost;
  }
  return rc;
}
