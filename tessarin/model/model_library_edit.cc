// Local add, modify, state and id changes, and deletion of libraries.
#include <ctime>
#include <mutex>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/library_conn_guard.h"
#include "tessarin/model/library_row.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/sql_guard.h"

using tessarin::BindLibraryInsert;
using tessarin::BindLibraryModify;
using tessarin::CopyLibraryPlatformFields;
using tessarin::GuardedSql;
using tessarin::LibraryInsertSql;
using tessarin::LibraryModifySql;
using tessarin::WithLibraryConn;
namespace LibraryClassBit = tessarin::LibraryClassBit;
namespace LibraryState = tessarin::LibraryState;

namespace {

// Bounds the search for a free name: suffixes 1 to 100 are tried.
constexpr int kMaxNameSuffix = 100;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Leaves a platform record with no pending local change. The times and class it came with are not
// touched.
void StampFromPlatform(LibraryRecord& r) {
  r.SyncStatus = LibraryState::kSynced;
  r.Status = LibraryState::kNormal;
}

// Runs an update of one row by LocalID whose other values are `bind`-bound
// from 1; the LocalID goes last. Returns the rows changed.
template <typename Bind>
int UpdateRow(CppSQLite3DB* db, const char* sql, int local_id, int values, Bind&& bind) {
  // `values` must equal the number of placeholders before the LocalID: with 3 values the id is
  // bound at position 4.
  CppSQLite3Statement s = db->Prepare(sql);
  bind(s);
  s.BindInt(values + 1, local_id);
  return s.Execute();
}

}  // namespace

// Applies `change` to a loaded record and keeps ids_ in step with its LibraryID, all under one
// exclusive lock, so no reader sees the record and the index disagree. `change` must not lock
// maps_mutex_ itself. Returns false when the library is not loaded.
template <typename Change>
bool CModelLibrary::ChangeInMap(int local_id, Change&& change) {
  std::unique_lock lock(maps_mutex_);
  auto it = libraries_.find(local_id);
  if (it == libraries_.end()) return false;
  // This has to be a copy: a reference would show the new id once `change` has run, and the stale
  // key would never be found.
  const std::string old_id = it->second.LibraryID;
  change(it->second);
  const std::string& new_id = it->second.LibraryID;
  if (new_id != old_id) {
    // A stale key would lead a later look-up to the wrong library.
    auto stale = ids_.find(old_id);
    // The old key is dropped only if it points at this library; another library may hold the same
    // id, and its entry must stay.
    if (stale != ids_.end() && stale->second == local_id) ids_.erase(stale);
  }
  // Empty ids are kept out of the index, since several libraries not yet on the platform can have
  // one at the same time.
  if (!new_id.empty()) ids_.emplace(new_id, local_id);
  return true;
}

// Tries numbered names until `attempt` returns something other than a name clash, be it success or
// another error. For "Notes" with "Notes1" taken, the first try clashes and the second adds
// "Notes2". `attempt` must read the name from the same `record`, which keeps the last name tried.
template <typename Attempt>
int CModelLibrary::RetryWithNumberedNames(LibraryRecord& record, Attempt&& attempt) {
  // Each suffix is put on this copy; appending to the record's own name would turn "Notes1" into
  // "Notes12".
  const std::string base = record.LibraryName;
  // Starts as a clash so that the loop is entered.
  int rc = tessarin::kLibraryNameExists;
  for (int n = 1; n <= kMaxNameSuffix && rc == tessarin::kLibraryNameExists; ++n) {
    record.LibraryName = base + std::to_string(n);
    rc = attempt();
  }
  return rc;
}

// Returns the LocalID of an own library with the same name and type, or 0 when there is none. Rows
// marked deleted do not block a name. A zero `exclude_local_id` excludes nothing, as for a record
// that has no row yet.
int CModelLibrary::FindNameClash(CppSQLite3DB* db, const LibraryRecord& record,
                                 int exclude_local_id) {
  std::string sql =
      "select LocalID from Library where LibraryName = ? and LibraryType = ? and "
      "LibraryClass = ? and Status <> ?";
  if (exclude_local_id) sql += " and LocalID <> ?";
  CppSQLite3Statement s = db->Prepare(sql);
  s.BindText(1, record.LibraryName);
  s.BindInt(2, record.LibraryType);
  s.BindInt(3, LibraryClassBit::kOwn);
  s.BindInt(4, LibraryState::kDeleted);
  // The fifth placeholder exists only when the condition was appended above, so both tests must
  // stay the same.
  if (exclude_local_id) s.BindInt(5, exclude_local_id);
  CppSQLite3Query q = s.Query();
  return q.AtEnd() ? 0 : q.GetInt(0, 0);
}

// Stamps the record, then adds it, settling a name clash on the same connection. A platform record
// overwrites the clashing library, a local one gets a numbered name if `rename` is set, and
// otherwise the clash code is returned.
int CModelLibrary::AddLibrary(LibraryRecord& record, bool from_platform, bool rename) {
  if (from_platform) {
    StampFromPlatform(record);
  } else {
    record.LibraryClass = LibraryClassBit::kOwn;
    record.CreateTime = record.LastModifyTime = Now();
    record.SyncStatus = LibraryState::kSyncChanged;
    record.Status = LibraryState::kNew;
  }
  return WithLibraryConn(GetConn("AddLibrary"), [&](CppSQLite3DB* db) {
    int rc = AddLibrary(db, record);
    if (rc != tessarin::kLibraryNameExists) return rc;
    // A platform record takes the place of the local library of its name.
    if (from_platform) return ModifyLibrary(db, record);
    if (rename) rc = RetryWithNumberedNames(record, [&] { return AddLibrary(db, record); });
    return rc;
  });
}

int CModelLibrary::AddLibrary(CppSQLite3DB* db, LibraryRecord& record) {
  return GuardedSql(db, [&] {
    // Names are checked for own libraries only; others may share a name.
    if (record.LibraryClass & LibraryClassBit::kOwn) {
      int clash = FindNameClash(db, record, 0);
      if (clash) {
        // Hands the clashing row's id back through the record. The platform path relies on it: the
        // ModifyLibrary that follows updates the row with this LocalID.
        record.LocalID = clash;
        QV_LOG_ERROR << "Library name " << record.LibraryName << " already exists in SQLite!";
        return tessarin::kLibraryNameExists;
      }
    }
    db->Execute("begin EXCLUSIVE transaction;");
    CppSQLite3Statement ins = db->Prepare(LibraryInsertSql());
    BindLibraryInsert(&ins, record);
    int inserted = ins.Execute();
    // SQLite keeps one last row id per connection, so it is read before anything else can insert
    // on this one. It is used only if a row was inserted.
    int64_t id = db->LastRowId();
    db->Execute("commit transaction;");
    if (inserted == 0) {
      QV_LOG_ERROR << "Add Library " << record.LocalID << " failed!";
      return tessarin::kLibraryAddFailed;
    }
    // Must be set before InsertIntoMaps, because libraries_ is looked up by LocalID.
    record.LocalID = static_cast<int32_t>(id);
    InsertIntoMaps(record);
    return 1;
  });
}

// Stamps the record as synced or as locally modified, then updates its row. On a name clash it
// tries numbered names if `rename` is set, and otherwise returns the clash code.
int CModelLibrary::ModifyLibrary(LibraryRecord& record, bool from_platform, bool rename) {
  if (from_platform) {
    StampFromPlatform(record);
  } else {
    record.LastModifyTime = Now();
    record.SyncStatus = LibraryState::kSyncChanged;
    record.Status = LibraryState::kModified;
  }
  return WithLibraryConn(GetConn("ModifyLibrary"), [&](CppSQLite3DB* db) {
    int rc = ModifyLibrary(db, record);
    if (rc != tessarin::kLibraryNameExists || !rename) return rc;
    rc = RetryWithNumberedNames(record, [&] { return ModifyLibrary(db, record); });
    // The platform does not know the new name: mark it as a local change.
    if (rc == 1 && from_platform) {
      UpdateLibraryStatus(db, record.LocalID, LibraryState::kSyncChanged, LibraryState::kModified);
      // UpdateLibraryStatus changes the row and the loaded record; the caller's own record is
      // separate and is brought in line here.
      record.SyncStatus = LibraryState::kSyncChanged;
      record.Status = LibraryState::kModified;
    }
    return rc;
  });
}

int CModelLibrary::ModifyLibrary(CppSQLite3DB* db, LibraryRecord& record) {
  return GuardedSql(db, [&] {
    // The library's own row is excluded, or saving it under an unchanged name would clash with
    // itself.
    if ((record.LibraryClass & LibraryClassBit::kOwn) && FindNameClash(db, record, record.LocalID)) {
      QV_LOG_ERROR << "Library name " << record.LibraryName << " already exists in SQLite!";
      return tessarin::kLibraryNameExists;
    }
    CppSQLite3Statement s = db->Prepare(LibraryModifySql());
    BindLibraryModify(s, record);
    if (s.Execute() == 0) {
      QV_LOG_ERROR << "Modify Library " << record.LocalID << " failed!";
      return tessarin::kLibraryModifyFailed;
    }
    // Reached only once the row has changed. ChangeInMap is used so that ids_ follows if the
    // copied fields bring another LibraryID.
    ChangeInMap(record.LocalID, [&](LibraryRecord& r) { CopyLibraryPlatformFields(record, r); });
    return 1;
  });
}

int CModelLibrary::UpdateLibraryID(int local_id, const std::string& library_id) {
  return WithLibraryConn(GetConn("UpdateLibraryID"), [&](CppSQLite3DB* db) {
    return UpdateLibraryID(db, local_id, library_id);
  });
}

// Gives a library its platform id and marks it synced in the same statement, so the row never
// holds the new id with the old status.
int CModelLibrary::UpdateLibraryID(CppSQLite3DB* db, int local_id, const std::string& library_id) {
  return GuardedSql(db, [&] {
    int n = UpdateRow(db, "update Library set LibraryID = ?, SyncStatus = ?, Status = ? where LocalID = ?",
                      local_id, 3, [&](CppSQLite3Statement& s) {
                        s.BindText(1, library_id);
                        s.BindInt(2, LibraryState::kSynced);
                        s.BindInt(3, LibraryState::kNormal);
                      });
    if (n == 0) {
      QV_LOG_ERROR << "Update library " << local_id << " library id failed!";
      return tessarin::kLibraryModifyFailed;
    }
    // Moves the index entry too: when the id was empty before, there is no old key to drop and the
    // new one is simply added.
    ChangeInMap(local_id, [&](LibraryRecord& r) {
      r.LibraryID = library_id;
      r.SyncStatus = LibraryState::kSynced;
      r.Status = LibraryState::kNormal;
    });
    return 1;
  });
}

int CModelLibrary::UpdateLibraryStatus(int local_id, int sync_status, int status) {
  return WithLibraryConn(GetConn("UpdateLibraryStatus"), [&](CppSQLite3DB* db) {
    return UpdateLibraryStatus(db, local_id, sync_status, status);
  });
}

// Sets both states as given. Setting kDeleted this way keeps the row and the loaded record; it
// only frees the name in FindNameClash.
int CModelLibrary::UpdateLibraryStatus(CppSQLite3DB* db, int local_id, int sync_status,
                                       int status) {
  return GuardedSql(db, [&] {
    int n = UpdateRow(db, "update Library set SyncStatus = ? , Status = ? where LocalID = ?",
                      local_id, 2, [&](CppSQLite3Statement& s) {
                        s.BindInt(1, sync_status);
                        s.BindInt(2, status);
                      });
    if (n == 0) {
      QV_LOG_ERROR << "Modify Library " << local_id << " status failed!";
      return tessarin::kLibraryModifyFailed;
    }
    ChangeInMap(local_id, [&](LibraryRecord& r) {
      r.SyncStatus = sync_status;
      r.Status = status;
    });
    return 1;
  });
}

int CModelLibrary::ModifyLibraryClass(int local_id, int library_class) {
  return WithLibraryConn(GetConn("ModifyLibraryClass"), [&](CppSQLite3DB* db) {
    return ModifyLibraryClass(db, local_id, library_class);
  });
}

// The value replaces the whole class, so a caller that wants to add one bit must pass the existing
// bits as well. SyncStatus and Status stay as they are.
int CModelLibrary::ModifyLibraryClass(CppSQLite3DB* db, int local_id, int library_class) {
  return GuardedSql(db, [&] {
    int n = UpdateRow(db, "update Library set LibraryClass = ? where LocalID = ?", local_id, 1,
                      [&](CppSQLite3Statement& s) { s.BindInt(1, library_class); });
    if (n == 0) {
      QV_LOG_ERROR << "Modify Library " << local_id << " LibraryClass failed!";
      return tessarin::kLibraryModifyFailed;
    }
    ChangeInMap(local_id, [&](LibraryRecord& r) { r.LibraryClass = library_class; });
    return 1;
  });
}

int CModelLibrary::DelLibrary(const std::string& library_id) {
  return WithLibraryConn(GetConn("DelLibrary"),
                         [&](CppSQLite3DB* db) { return DelLibrary(db, library_id); });
}

int CModelLibrary::DelLibrary(int local_id) {
  return WithLibraryConn(GetConn("DelLibrary"),
                         [&](CppSQLite3DB* db) { return DelLibrary(db, local_id); });
}

// Returns the number of rows deleted, which can exceed 1 when several rows share the id.
int CModelLibrary::DelLibrary(CppSQLite3DB* db, const std::string& library_id) {
  // Every library not yet on the platform has an empty id; they are never
  // deleted together.
  if (library_id.empty()) {
    QV_LOG_ERROR << "Del Library " << library_id << " failed!";
    return tessarin::kLibraryDelFailed;
  }
  // The statement removes every row with the id, so do the maps.
  return DelLibraryRows(
      db, "delete from Library where LibraryID = ?", library_id,
      [&](CppSQLite3Statement& s) { s.BindText(1, library_id); },
      [&](const LibraryRecord& r) { return r.LibraryID == library_id; });
}

int CModelLibrary::DelLibrary(CppSQLite3DB* db, int local_id) {
  return DelLibraryRows(
      db, "delete from Library where LocalID = ?", std::to_string(local_id),
      [&](CppSQLite3Statement& s) { s.BindInt(1, local_id); },
      [&](const LibraryRecord& r) { return r.LocalID == local_id; });
}

// Deletes rows with `sql`, then drops the loaded records that `deleted` picks. The two must select
// the same libraries, or the maps and the table drift apart. `named` is used only in the log.
template <typename Bind, typename Deleted>
int CModelLibrary::DelLibraryRows(CppSQLite3DB* db, const char* sql, const std::string& named,
                                  Bind&& bind, Deleted&& deleted) {
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare(sql);
    bind(s);
    const int n = s.Execute();
    // With no row deleted, the maps are left untouched.
    if (n == 0) {
      QV_LOG_ERROR << "Del Library " << named << " failed!";
      return tessarin::kLibraryDelFailed;
    }
    // Taken after the statement has run, so readers of the maps do not wait for the delete, and
    // held for the whole walk, so they never see it half done.
    std::unique_lock lock(maps_mutex_);
    for (auto it = libraries_.begin(); it != libraries_.end();) {
      if (!deleted(it->second)) {
        ++it;
        continue;
      }
      // The id maps to this library, or to another one that stays.
      auto id = ids_.find(it->second.LibraryID);
      // The index entry goes first, because its key is read from the record that the next line
      // destroys.
      if (id != ids_.end() && id->second == it->first) ids_.erase(id);
      // The erased iterator is no longer valid, so the walk goes on from the one that erase
      // returns.
      it = libraries_.erase(it);
    }
    return n;
  });
}
