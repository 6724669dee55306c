// Changing an entry's texts and removing entries.
#include "tessarin/common/log_guard.h"
#include "tessarin/model/corpus_row.h"
#include "tessarin/model/corpus_rules.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/sql_guard.h"

namespace EntryState = tessarin::EntryState;

using tessarin::CheckCorpusTexts;
using tessarin::CheckSameCorpusText;
using tessarin::CorpusKind;
using tessarin::CorpusNow;
using tessarin::GuardedSql;
using tessarin::LogNoCorpus;
using tessarin::ReadCorpusRow;
using tessarin::WithCorpusConn;

namespace {

// The stamps go on before a connection is taken, so the caller's record keeps them even when the
// change then fails. SyncPack selects by kSyncChanged: an entry with a ServerID then goes out in
// the kMod pack, and one without still goes out as kNew, whose condition shuts out only kDeleted.
int ModifyPooled(CModelCorpus* model, CorpusKind kind, CorpusRecord& record) {
  record.LastModifyTime = record.LocalModifyTime = CorpusNow();
  record.SyncStatus = EntryState::kSyncChanged;
  record.Status = EntryState::kModified;
  return WithCorpusConn(kind, [&](CppSQLite3DB* db) { return model->ModifyCorpusText(db, record); });
}

}  // namespace

int CModelCorpus::ModifyTermCorpus(CorpusRecord& record) {
  return ModifyPooled(this, CorpusKind::kTerm, record);
}
int CModelCorpus::ModifySentCorpus(CorpusRecord& record) {
  return ModifyPooled(this, CorpusKind::kSent, record);
}

// Stores the states and the time it finds in the record and sets none itself, so a caller of this
// form has to fill them first. The result is 1, or the code of the check or step that failed.
int CModelCorpus::ModifyCorpusText(CppSQLite3DB* db, CorpusRecord& record) {
  if (int rc = CheckCorpusTexts(record)) return rc;
  return GuardedSql(db, [&] {
    if (int rc = CheckSameCorpusText(db, record, record.LocalID)) return rc;
    CppSQLite3Statement s = db->Prepare(
        "update SyncData set Source = ?, Target = ?, LastModifyUserID = ?, SyncStatus = ?, "
        "Status = ?, LocalModifyTime = ? where LocalID = ? and LibraryLocalID = ?");
    s.BindText(1, record.Source);
    s.BindText(2, record.Target);
    s.BindText(3, record.LastModifyUserID);
    s.BindInt(4, record.SyncStatus);
    s.BindInt(5, record.Status);
    s.BindInt64(6, record.LocalModifyTime);
    s.BindInt(7, record.LocalID);
    s.BindInt(8, record.LibraryLocalID);
    // SQLite counts a matched row even when its values stay the same, so 0 means that no row has
    // this LocalID in this library. The lookup below tells a foreign entry from a missing one.
    if (s.Execute() == 0) {
      // An entry of another library is not the caller's to change.
      int library = 0;
      if (GetCorpusLibraryID(db, record.LocalID, library) == 1) return LogNoCorpus(record.LocalID);
      QV_LOG_ERROR << "Modify Corpus " << record.LocalID << " failed!";
      return tessarin::kCorpusModifyFailed;
    }
    CppSQLite3Statement back = db->Prepare(tessarin::CorpusKeptByTextChangeSql());
    back.BindInt(1, record.LocalID);
    CppSQLite3Query q = back.Query();
    if (q.AtEnd()) {
      QV_LOG_ERROR << "Corpus " << record.LocalID << "does not exist in SQLite!";
      return tessarin::kCorpusNotFound;
    }
    ReadCorpusRow(q, record);
    return 1;
  });
}

int CModelCorpus::RemoveTermCorpus(int library_local_id, int local_id) {
  return WithCorpusConn(CorpusKind::kTerm, [&](CppSQLite3DB* db) {
    return RemoveCorpus(db, library_local_id, local_id);
  });
}

int CModelCorpus::RemoveSentCorpus(int library_local_id, int local_id) {
  return WithCorpusConn(CorpusKind::kSent, [&](CppSQLite3DB* db) {
    return RemoveCorpus(db, library_local_id, local_id);
  });
}

// Takes an entry out in one of two ways: a row without a ServerID is deleted, any other is only
// marked, so that SyncPackDelData still has its ServerID to send.
int CModelCorpus::RemoveCorpus(CppSQLite3DB* db, int library_local_id, int local_id) {
  int library = 0;
  int found = GetCorpusLibraryID(db, local_id, library);
  // A row that is merely missing goes on from here: both statements below then change nothing, and
  // RemoveCorpusByLocalID logs it and gives kCorpusRemoveFailed.
  if (StorageError::IsDatabaseFailure(found)) return found;
  // An entry of another library is not the caller's to remove.
  if (found == 1 && library != library_local_id) return LogNoCorpus(local_id);
  int rc = GuardedSql(db, [&] {
    // An entry that never reached the platform goes at once.
    CppSQLite3Statement s = db->Prepare("delete from SyncData where LocalID = ? and ServerID = ''");
    s.BindInt(1, local_id);
    return s.Execute();
  });
  if (rc == 0) rc = RemoveCorpusByLocalID(db, local_id);
  if (rc < 1) return rc;
  // Reached only when a row was deleted or newly marked, so removing a marked entry that has a
  // ServerID again does not lower the count twice. The result of the count update does not change
  // the answer.
  if (found == 1) library_->DelLibraryCount(library, 1);
  return rc;
}

// Neither compares libraries nor touches the count; RemoveCorpus does both around it. The Status
// condition keeps the first DeleteTime: a second call matches no row and fails.
int CModelCorpus::RemoveCorpusByLocalID(CppSQLite3DB* db, int local_id) {
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare(
        "update SyncData set DeleteTime = ?, SyncStatus = ?, Status = ? where LocalID = ? and "
        "Status <> ?");
    s.BindInt(1, static_cast<int32_t>(CorpusNow()));
    s.BindInt(2, EntryState::kSyncChanged);
    s.BindInt(3, EntryState::kDeleted);
    s.BindInt(4, local_id);
    s.BindInt(5, EntryState::kDeleted);
    int n = s.Execute();
    if (n == 0) {
      QV_LOG_ERROR << "Remove Corpus " << local_id << " failed!";
      return tessarin::kCorpusRemoveFailed;
    }
    return n;
  });
}
