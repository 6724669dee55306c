#include "tessarin/sync/update_page.h"

#include <algorithm>
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/sql_guard.h"
#include "tessarin/model/storage_error.h"
#include "tessarin/sync/bson_members.h"
#include "tessarin/sync/index_removal.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/sync/sync_transaction.h"

namespace tessarin {

int CUpdatePage::Apply(const bson_t* document, int64_t& highest_version) {
  // Walk raises this copy, so the caller's mark moves only after Commit has returned.
  int64_t highest = highest_version;
  try {
    if (!Accepted(document)) return Failed();
    CSyncTransaction transaction(db_);
    // Returning here skips Commit, so the entries already written from this page are not kept.
    if (!Walk(document, highest)) return Failed();
    transaction.Commit();
  } catch (const BsonShapeError& e) {
    QV_LOG_WARNING << "Parse BSON failed! ErrMsg=" << e.what();
    return Failed();
  } catch (const CppSQLite3Exception& e) {
    tessarin::ReportSqlFailure(db_, e);
    return Failed();
  }
  highest_version = highest;
  return handled_;
}

int CUpdatePage::Failed() {
  // Entries before the failing one may have queued removals and changed the count; with their rows
  // not kept, that work must go too.
  index_items_.clear();
  count_delta_ = 0;
  handled_ = 0;
  return kSyncUpdateFailed;
}

bool CUpdatePage::Accepted(const bson_t* document) {
  if (BsonBool(document, "result")) return true;
  BsonInt32(document, "errno");
  const std::string msg = BsonString(document, "msg");
  QV_LOG_ERROR << "After update server return false! ErrMsg=" << msg;
  return false;
}

bool CUpdatePage::Walk(const bson_t* document, int64_t& highest) {
  const bson_iter_t data = BsonArray(document, "data");
  bool failed = false;
  ForEachElement(data, [&](const bson_iter_t& element) {
    // A stop ends the walk without failing it: interrupted before the third of five entries, the
    // page commits two and Apply returns 2.
    const Step step = ApplyElement(element, highest);
    failed = step == Step::kFail;
    return step == Step::kNext;
  });
  return !failed;
}

CUpdatePage::Step CUpdatePage::ApplyElement(const bson_iter_t& element, int64_t& highest) {
  if (CModelSysSetting::Instance()->GetStopFlag()) {
    QV_LOG_WARNING << "DoUpdate data sync has been interrupted!";
    return Step::kStop;
  }
  bson_t item;
  CorpusRecord record;
  if (!ElementDocument(element, &item) || entry_model_.ParseBsonCorpus(&item, record) < 0) {
    QV_LOG_ERROR << "DealUpdateResponse analyze single data failed!";
    return Step::kFail;
  }
  // Another library's entry would land in this library's database.
  if (record.LibraryLocalID != lib_id_) {
    QV_LOG_ERROR << "DealUpdateResponse analyze single data failed! Entry " << record.ServerID
                 << " belongs to library " << record.LibraryLocalID << ", not " << lib_id_;
    return Step::kFail;
  }
  if (record.Status == EntryState::kDeleted)
    ApplyDeleted(record);
  else
    ApplyLive(record);
  // A database failure has rolled the transaction back: the rest of the
  // page would be written outside it.
  if (db_failed_) return Step::kFail;
  ++handled_;
  if (record.Version > highest) highest = record.Version;
  return Step::kNext;
}

void CUpdatePage::ApplyDeleted(const CorpusRecord& record) {
  // The rows are read first: their local ids and texts are what the
  // indexes hold. An entry this agent never held has nothing to remove,
  // which is no failure worth a warning.
  std::vector<CorpusRecord> rows;
  if (Note(entry_model_.SelectCorpus(db_, "ServerID = ?", {record.ServerID}, rows)) <= 0) return;
  const bool live = std::any_of(rows.begin(), rows.end(), [](const CorpusRecord& row) {
    return row.Status != EntryState::kDeleted;
  });
  const int removed = live ? Note(entry_model_.RemoveCorpusByServerID(db_, record.ServerID)) : 0;
  if (removed > 0) {
    count_delta_ -= removed;
    for (const CorpusRecord& row : rows)
      if (row.Status != EntryState::kDeleted) QueueRemoval(row.LocalID, row);
  }
  Note(entry_model_.DelCorpusByServerID(db_, record.ServerID));
}

void CUpdatePage::ApplyLive(CorpusRecord& record) {
  CorpusRecord local;
  const int found = Note(entry_model_.GetCorpusByServerID(db_, record.ServerID, local));
  if (db_failed_) return;
  int own = 0;
  const bool texts_unique = RemoveSameTexts(record, found < 0 ? &own : nullptr);
  if (db_failed_) return;
  if (found < 0) {
    if (own != 0) {
      TakeOwnEntry(record, own);
      return;
    }
    const int created = Note(entry_model_.CreateCorpusFromServer(db_, record, texts_unique));
    if (created > 0) count_delta_ += created;
    return;
  }
  if (record.Version <= local.Version) return;
  if (ChangedSince(local)) {
    QV_LOG_INFO << "Entry " << local.LocalID << " changed while version " << record.Version
                << " was fetched, the local change is kept";
    Note(entry_model_.UpdateCorpusVersion(db_, local.LocalID, record.Version));
    return;
  }
  record.LocalID = local.LocalID;
  // Stamped, so that the index pass after the page adds the new texts; the
  // removal takes the old ones out first.
  if (Note(entry_model_.ModifyCorpusFromServer(db_, record)) <= 0) return;
  if (local.Status == EntryState::kDeleted)
    ++count_delta_;
  else
    QueueRemoval(local.LocalID, local);
}

// Entries under another platform id hold the record's texts. A new local
// entry among them, when `own` is given, is kept: the platform's entry is
// the one our commit created (the answer was lost: the agent ended, the
// call timed out), and that local entry takes its id, keeping the local id
// that its client holds. The others are removed; the result tells whether
// no live entry but the kept one holds the texts any more.
bool CUpdatePage::RemoveSameTexts(const CorpusRecord& record, int* own) {
  std::vector<CorpusRecord> same;
  const int found = Note(entry_model_.GetSameCorpus(db_, record, same));
  if (found < 0) return false;
  bool all_removed = true;
  for (const CorpusRecord& other : same) {
    if (own && *own == 0 && other.ServerID.empty()) {
      *own = other.LocalID;
      continue;
    }
    if (Note(entry_model_.RemoveCorpusByLocalID(db_, other.LocalID)) > 0) {
      --count_delta_;
      QueueRemoval(other.LocalID, record);
    } else {
      all_removed = false;
    }
    // An entry that never reached the platform has nothing to commit.
    if (other.ServerID.empty()) Note(entry_model_.DelCorpusByLocalID(db_, other.LocalID));
    if (db_failed_) return false;
  }
  return all_removed;
}

void CUpdatePage::TakeOwnEntry(CorpusRecord& record, int local_id) {
  record.LocalID = local_id;
  if (Note(entry_model_.ModifyCorpusFromServer(db_, record)) <= 0) return;
  QV_LOG_INFO << "Entry " << local_id << " takes the platform's id " << record.ServerID;
  // The texts may differ in case; the pass after the page indexes them again.
  QueueRemoval(local_id, record);
}

bool CUpdatePage::ChangedSince(const CorpusRecord& local) const {
  // A removal stamps only DeleteTime.
  return local.SyncStatus == EntryState::kSyncChanged &&
         std::max(local.LocalModifyTime, local.DeleteTime) >= changes_since_;
}

void CUpdatePage::QueueRemoval(int local_id, const CorpusRecord& texts) {
  index_items_.push_back(IndexRemoval(lib_type_, lib_id_, local_id, texts));
}

// Hands the code back unchanged, so callers can still test it. Other negative codes do not fail
// the page, and once set the flag stays set.
int CUpdatePage::Note(int rc) {
  if (StorageError::IsDatabaseFailure(rc)) db_failed_ = true;
  return rc;
}

}  // namespace tessarin
