// The counters kept per library: local entry count, the platform's entry
// count, the highest entry version fetched, the last sync time, and the
// recount of a library's entry rows.
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <type_traits>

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

// Runs "update Library set <column> = ? where LocalID = ?"; the rows changed.
template <typename Value>
int UpdateColumn(CppSQLite3DB* db, const char* sql, int local_id, Value value) {
  CppSQLite3Statement s = db->Prepare(sql);
  // The exact type decides: an int64_t version or time goes through the 64-bit bind, so its upper
  // half is kept, while an int count takes the plain one.
  if constexpr (std::is_same_v<Value, int64_t>)
    s.BindInt64(1, value);
  else
    s.BindInt(1, value);
  s.BindInt(2, local_id);
  // SQLite counts a matched row as changed even when the value stays the same, so 0 means that no
  // row has this LocalID.
  return s.Execute();
}

}  // namespace

// Runs edit under the exclusive lock, so edit must not call a method that takes maps_mutex_ again.
// It must also leave LibraryID alone, because ids_ is not updated here; ChangeInMap does that.
// Returns false, without calling edit, when the library is not in memory.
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

int CModelLibrary::DelLibraryCount(int local_id, int n) {
  // Only the delta is negated; n keeps its sign for the log line.
  return ChangeLibraryCount(local_id, -n, "DelLibraryCount", " count sub ", n,
                            tessarin::kLibraryCountSubFailed);
}

// Changes the count in memory first, then stores the resulting total in the row rather than the
// delta. With Count at 10, one caller adding 5 and another taking 2 leave 13 in memory; whichever
// writes last reads 13, so the row ends at 13 in either order. Returns 1, or missing_code when no
// row has the LocalID.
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
    return GuardedSql(db, [&] {
      const char* sql = "update Library set Count = ? where LocalID = ?";
      if (UpdateColumn(db, sql, local_id, count) == 0) {
        QV_LOG_ERROR << "Library " << local_id << what << n << " failed!";
        return missing_code;
      }
      return 1;
    });
  });
}

int CModelLibrary::ModifyLibraryCount(int local_id, int count) {
  return WithLibraryConn(GetConn("ModifyLibraryCount"),
                         [&](CppSQLite3DB* db) { return ModifyLibraryCount(db, local_id, count); });
}

// Sets an absolute count on a connection the caller already holds. The row is written first, so
// when no row matches, the count in memory keeps its old value.
int CModelLibrary::ModifyLibraryCount(CppSQLite3DB* db, int local_id, int count) {
  return GuardedSql(db, [&] {
    if (UpdateColumn(db, "update Library set Count = ? where LocalID = ?", local_id, count) == 0) {
      QV_LOG_ERROR << "Modify Library " << local_id << " Count failed!";
      return tessarin::kLibraryModifyFailed;
    }
    EditRecord(local_id, [&](LibraryRecord& r) { r.Count.store(count); });
    return 1;
  });
}

// Changes memory only; no row is written for this count.
void CModelLibrary::SetLibraryServerCount(int local_id, int count) {
  EditRecord(local_id, [&](LibraryRecord& r) { r.ServerCount = count; });
}

int CModelLibrary::ModifyLibraryLastUpdateVersion(int local_id, int64_t version) {
  return WithLibraryConn(GetConn("ModifyLibraryLastUpdateVersion"), [&](CppSQLite3DB* db) {
    return ModifyLibraryLastUpdateVersion(db, local_id, version);
  });
}

int CModelLibrary::ModifyLibraryLastUpdateVersion(CppSQLite3DB* db, int local_id,
                                                  int64_t version) {
  // Memory takes the version before the row does, so readers see it even while the update is still
  // running.
  EditRecord(local_id, [&](LibraryRecord& r) { r.LastUpdateVersion = version; });
  return GuardedSql(db, [&] {
    if (UpdateColumn(db, "update Library set LastUpdateVersion = ? where LocalID = ?", local_id,
                     version) == 0) {
      QV_LOG_ERROR << "Modify Library LastUpdateVersion" << local_id << " failed!";
      return tessarin::kLibraryModifyFailed;
    }
    return 1;
  });
}

int CModelLibrary::ModifyLibraryIndexTime(int local_id, int64_t index_time) {
  return WithLibraryConn(GetConn("ModifyLibraryIndexTime"), [&](CppSQLite3DB* db) {
    return ModifyLibraryIndexTime(db, local_id, index_time);
  });
}

int CModelLibrary::ModifyLibraryIndexTime(CppSQLite3DB* db, int local_id, int64_t index_time) {
  // StartGetNotIndexedCorpus takes its starting point from this value in memory, so both the
  // record and the row have to be set.
  EditRecord(local_id, [&](LibraryRecord& r) { r.IndexTime = index_time; });
  return GuardedSql(db, [&] {
    if (UpdateColumn(db, "update Library set IndexTime = ? where LocalID = ?", local_id,
                     index_time) == 0) {
      QV_LOG_ERROR << "Modify Library " << local_id << " IndexTime failed!";
      return tessarin::kLibraryModifyFailed;
    }
    return 1;
  });
}

void CModelLibrary::SetLastSyncTime(int local_id, int64_t time) {
  std::printf("sync_time:%" PRId64 "\n", time);
  EditRecord(local_id, [&](LibraryRecord& r) { r.LastSyncTime = time; });
}

// Returns 0 for a library that is not in memory, which a caller cannot tell from a stored time of
// 0.
int64_t CModelLibrary::GetLastSyncTime(int local_id) {
  std::shared_lock lock(maps_mutex_);
  auto it = libraries_.find(local_id);
  return it == libraries_.end() ? 0 : it->second.LastSyncTime;
}

// Counts the entry rows themselves instead of reading the stored Count, and does not write the
// result back.
int CModelLibrary::GetCorpusCount(int local_id) {
  int type = 0;
  {
    std::shared_lock lock(maps_mutex_);
    auto it = libraries_.find(local_id);
    if (it == libraries_.end()) return tessarin::kLibraryNotLoaded;
    // The type is copied out so that the lock is released before the query runs.
    type = it->second.LibraryType;
  }
  CorpusKind kind;
  // kind has no value until this call succeeds, so it must not be used on the failing path.
  if (!CorpusKindOfType(type, &kind)) return StorageError::kNoCorpusConn;
  return WithCorpusConn(kind, [&](CppSQLite3DB* db) {
    int count = CModelCorpus(this).GetCorpusCount(db, local_id);
    QV_LOG_INFO << "Library " << local_id << " Corpus Count = " << count;
    return count;
  });
}
