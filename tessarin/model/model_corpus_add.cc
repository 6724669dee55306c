// Adding entries: one at a time, in batches, and the plain insert that the
// writes of platform entries share.
#include <set>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/corpus_rules.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/sql_guard.h"

namespace EntryState = tessarin::EntryState;

using tessarin::CheckCorpusTexts;
using tessarin::CheckSameCorpusText;
using tessarin::CorpusKind;
using tessarin::CorpusNow;
using tessarin::GuardedSql;
using tessarin::InsertCorpusRow;
using tessarin::WithCorpusConn;

namespace {

void StampNew(CorpusRecord& r, int64_t now) {
  r.CreateTime = r.LastModifyTime = r.LocalModifyTime = now;
  r.SyncStatus = EntryState::kSyncChanged;
  r.Status = EntryState::kNew;
}

}  // namespace

int CModelCorpus::AddTermCorpus(CorpusRecord& record) { return AddPooled(CorpusKind::kTerm, record); }
int CModelCorpus::AddSentCorpus(CorpusRecord& record) { return AddPooled(CorpusKind::kSent, record); }

int CModelCorpus::AddPooled(CorpusKind kind, CorpusRecord& record) {
  StampNew(record, CorpusNow());
  int rc = WithCorpusConn(kind, [&](CppSQLite3DB* db) { return AddCorpus(db, record); });
  if (rc > 0) library_->AddLibraryCount(record.LibraryLocalID, 1);
  return rc;
}

int CModelCorpus::AddCorpus(CppSQLite3DB* db, CorpusRecord& record) {
  if (!library_->IsLibraryExist(record.LibraryLocalID)) return tessarin::kLibraryNotLoaded;
  if (int rc = CheckCorpusTexts(record)) return rc;
  return GuardedSql(db, [&] {
    // The same-text test runs inside the transaction, so that two
    // connections cannot both find the pair absent and both insert it.
    db->Execute("begin EXCLUSIVE transaction;");
    if (int rc = CheckSameCorpusText(db, record, 0)) {
      db->RollbackIfOpen();
      return rc;
    }
    int inserted = InsertCorpusRow(db, record);
    int64_t id = db->LastRowId();
    db->Execute("commit transaction;");
    if (inserted == 0) {
      QV_LOG_ERROR << "Add Corpus src:" << record.Source << ",target:" << record.Target
                   << ",lib_id:" << record.LibraryLocalID << " failed!";
      return tessarin::kCorpusInsertFailed;
    }
    record.LocalID = static_cast<int32_t>(id);
    return inserted;
  });
}

int CModelCorpus::CreateCorpus(CppSQLite3DB* db, const CorpusRecord& record) {
  return InsertCorpus(db, record, true);
}

int CModelCorpus::InsertCorpus(CppSQLite3DB* db, const CorpusRecord& record, bool check_same) {
  if (int rc = CheckCorpusTexts(record)) return rc;
  // No connection for the guard: a failure must not roll back a transaction
  // that belongs to the caller.
  return GuardedSql(nullptr, [&] {
    if (check_same) {
      if (int rc = CheckSameCorpusText(db, record, 0)) return rc;
    }
    int inserted = InsertCorpusRow(db, record);
    if (inserted == 0) {
      QV_LOG_ERROR << "Create Corpus src:" << record.Source << ",target:" << record.Target
                   << ",lib_id:" << record.LibraryLocalID << " failed!";
      return tessarin::kCorpusInsertFailed;
    }
    return inserted;
  });
}

int CModelCorpus::BatchAddTermCorpus(std::vector<CorpusRecord>& records) {
  return BatchAddPooled(CorpusKind::kTerm, records);
}
int CModelCorpus::BatchAddSentCorpus(std::vector<CorpusRecord>& records) {
  return BatchAddPooled(CorpusKind::kSent, records);
}

int CModelCorpus::BatchAddPooled(CorpusKind kind, std::vector<CorpusRecord>& records) {
  int rc = WithCorpusConn(kind, [&](CppSQLite3DB* db) { return BatchAddCorpus(db, records); });
  // A batch belongs to one library.
  if (rc > 0) library_->AddLibraryCount(records.front().LibraryLocalID, rc);
  return rc;
}

int CModelCorpus::BatchAddCorpus(CppSQLite3DB* db, std::vector<CorpusRecord>& records) {
  std::set<int32_t> libraries;
  for (const CorpusRecord& r : records) libraries.insert(r.LibraryLocalID);
  for (int32_t library : libraries) {
    if (!library_->IsLibraryExist(library)) return tessarin::kLibraryNotLoaded;
  }
  const int64_t now = CorpusNow();
  return GuardedSql(db, [&] {
    db->Execute("begin EXCLUSIVE transaction;");
    int added = 0;
    for (CorpusRecord& r : records) {
      StampNew(r, now);
      int rc = CreateCorpus(db, r);
      if (rc > 0) {
        ++added;
      } else if (StorageError::IsDatabaseFailure(rc) && !db->InTransaction()) {
        // SQLite ended the transaction itself (full disk, I/O error): going
        // on would commit the remaining records one by one.
        QV_LOG_ERROR << "Batch Add Corpus failed!";
        return rc;
      }
    }
    db->Execute("commit transaction;");
    if (added == 0) {
      QV_LOG_ERROR << "Batch Add Corpus failed!";
      return tessarin::kCorpusBatchFailed;
    }
    return added;
  });
}
