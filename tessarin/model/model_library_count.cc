// The counters kept per library: local entry count, the platform's entry
// count, the highest entry version fetched, the last sync time, and the
// recount of a library's entry rows.
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/library_conn_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/sql_guard.h"

using tessarin::CorpusKind;
using tessarin::CorpusKindOfType;
using tessarin::GuardedSql;
using tessarin::WithCorpusConn;
using tessarin::WithLibraryConn;

namespace {

// Runs "update Library set <column> = ? where LocalID = ?" (the `sql`) with
// `value`; 1, or `missing_code` after logging `before_id`, the id and
// `after_id` when there is no such row.
int StoreColumn(CppSQLite3DB* db, const char* sql, int local_id, int64_t value,
                const std::string& before_id, const std::string& after_id, int missing_code) {
  // The row is written through whatever connection the caller already holds. Execute gives the
  // number of rows changed, so 0 means that no row has this LocalID.
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare(sql);
    // Bound as 64 bits because the same helper stores versions and times as well as counts, which
    // widen without loss.
    s.BindInt64(1, value);
    s.BindInt(2, local_id);
    if (s.Execute() > 0) return 1;
    QV_LOG_ERROR << before_id << local_id << after_id;
    return missing_code;
  });
}

constexpr char kCountSql[] = "update Library set Count = ? where LocalID = ?";

}  // namespace

// Runs `edit` on the loaded record under the exclusive lock, and returns false when the library is
// not loaded. The callback must not take maps_mutex_ again, nor change LibraryID, because ids_ is
// not updated here; ChangeInMap does that.
bool CModelLibrary::EditRecord(int local_id, const std::function<void(LibraryRecord&)>& edit) {
  std::unique_lock lock(maps_mutex_);
  auto it = libraries_.find(local_id);
  if (it == libraries_.end()) return false;
  edit(it->second);
  return true;
}

int CModelLibrary::AddLibraryCount(int local_id, int n) {
  return ChangeLibraryCount(local_id, n, "AddLibraryCount", " count plus ", n,
                            tessarin::kLibraryCountPlusFailed);
}

// The delta is negated but `n` is passed on as given, so the log reads "count sub 3", not "count
// sub -3".
int CModelLibrary::DelLibraryCount(int local_id, int n) {
  return ChangeLibraryCount(local_id, -n, "DelLibraryCount", " count sub ", n,
                            tessarin::kLibraryCountSubFailed);
}

// Adds the delta in memory first, then writes the resulting total, not the delta, to the row. With
// Count at 10, adds of 2 and 3 from two threads make 15 in memory, and whichever thread gets the
// connection last stores 15.
int CModelLibrary::ChangeLibraryCount(int local_id, int delta, const char* caller,
                                      const char* what, int n, int missing_code) {
  {
    // Count is atomic, so concurrent writers need no more than the shared lock.
    std::shared_lock lock(maps_mutex_);
    auto it = libraries_.find(local_id);
    if (it != libraries_.end()) it->second.Count.fetch_add(delta);
  }
  return WithLibraryConn(GetConn(caller), [&](CppSQLite3DB* db) {
    // Read while the connection is held: the last writer stores the latest value.
    int count = 0;
    {
      std::shared_lock lock(maps_mutex_);
      auto it = libraries_.find(local_id);
      if (it != libraries_.end()) count = it->second.Count.load();
    }
    return StoreColumn(db, kCountSql, local_id, count, "Library ",
                       std::string(what) + std::to_string(n) + " failed!", missing_code);
  });
}

int CModelLibrary::ModifyLibraryCount(int local_id, int count) {
  return WithLibraryConn(GetConn("ModifyLibraryCount"),
                         [&](CppSQLite3DB* db) { return ModifyLibraryCount(db, local_id, count); });
}

// Sets an absolute count, where ChangeLibraryCount moves it by a delta.
int CModelLibrary::ModifyLibraryCount(CppSQLite3DB* db, int local_id, int count) {
  const int rc = StoreColumn(db, kCountSql, local_id, count, "Modify Library ", " Count failed!",
                             tessarin::kLibraryModifyFailed);
  // Memory follows only a successful write, so a missing row leaves the loaded count as it was.
  if (rc == 1) EditRecord(local_id, [&](LibraryRecord& r) { r.Count.store(count); });
  return rc;
}

// Changes the loaded record only; no column is written. A library that is not loaded is skipped
// silently.
void CModelLibrary::SetLibraryServerCount(int local_id, int count) {
  EditRecord(local_id, [&](LibraryRecord& r) { r.ServerCount = count; });
}

int CModelLibrary::ModifyLibraryLastUpdateVersion(int local_id, int64_t version) {
  return WithLibraryConn(GetConn("ModifyLibraryLastUpdateVersion"), [&](CppSQLite3DB* db) {
    return ModifyLibraryLastUpdateVersion(db, local_id, version);
  });
}

// The version is stored as given, without comparing it with the old one, so keeping it the highest
// is up to the caller.
int CModelLibrary::ModifyLibraryLastUpdateVersion(CppSQLite3DB* db, int local_id,
                                                  int64_t version) {
  EditRecord(local_id, [&](LibraryRecord& r) { r.LastUpdateVersion = version; });
  return StoreColumn(db, "update Library set LastUpdateVersion = ? where LocalID = ?", local_id,
                     version, "Modify Library LastUpdateVersion", " failed!",
                     tessarin::kLibraryModifyFailed);
}

int CModelLibrary::ModifyLibraryIndexTime(int local_id, int64_t index_time) {
  return WithLibraryConn(GetConn("ModifyLibraryIndexTime"), [&](CppSQLite3DB* db) {
    return ModifyLibraryIndexTime(db, local_id, index_time);
  });
}

int CModelLibrary::ModifyLibraryIndexTime(CppSQLite3DB* db, int local_id, int64_t index_time) {
  EditRecord(local_id, [&](LibraryRecord& r) { r.IndexTime = index_time; });
  return StoreColumn(db, "update Library set IndexTime = ? where LocalID = ?", local_id, index_time,
                     "Modify Library ", " IndexTime failed!", tessarin::kLibraryModifyFailed);
}

// Kept in the loaded record only, with no write to the Library table.
void CModelLibrary::SetLastSyncTime(int local_id, int64_t time) {
  std::printf("sync_time:%" PRId64 "\n", time);
  EditRecord(local_id, [&](LibraryRecord& r) { r.LastSyncTime = time; });
}

// Returns 0 for a library that is not loaded, which a caller cannot tell from a stored time of 0.
int64_t CModelLibrary::GetLastSyncTime(int local_id) {
  std::shared_lock lock(maps_mutex_);
  auto it = libraries_.find(local_id);
  return it == libraries_.end() ? 0 : it->second.LastSyncTime;
}

// Counts the entry rows themselves instead of reading the kept Count, and does not store the
// result back. The library must be loaded, since its type decides which corpus database to ask.
int CModelLibrary::GetCorpusCount(int local_id) {
  int type = 0;
  {
    std::shared_lock lock(maps_mutex_);
    auto it = libraries_.find(local_id);
    if (it == libraries_.end()) return tessarin::kLibraryNotLoaded;
    // Only the type is copied out, so maps_mutex_ is released before the corpus connection is
    // taken and the query runs.
    type = it->second.LibraryType;
  }
  CorpusKind kind;
  // A type without a corpus kind has no database to count in, so it ends here with an error code
  // and `kind` is never read unset.
  if (!CorpusKindOfType(type, &kind)) return StorageError::kNoCorpusConn;
  return WithCorpusConn(kind, [&](CppSQLite3DB* db) {
    int count = CModelCorpus(this).GetCorpusCount(db, local_id);
    QV_LOG_INFO << "Library " << local_id << " Corpus Count = " << count;
    return count;
  });
}
