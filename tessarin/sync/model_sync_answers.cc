// Applying a commit reply: the platform's answer for each entry sent.
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/sql_guard.h"
#include "tessarin/model/storage_error.h"
#include "tessarin/sync/bson_members.h"
#include "tessarin/sync/commit_answer.h"
#include "tessarin/sync/index_removal.h"
#include "tessarin/sync/model_sync.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/sync/sync_rows.h"
#include "tessarin/sync/sync_transaction.h"

namespace EntryState = tessarin::EntryState;

using tessarin::BsonShapeError;
using tessarin::CommitAnswer;

int CModelSync::DealCommitResponse(const bson_t* document, CModelCorpus& entry_model,
                                   CppSQLite3DB* connection, int lib_id) {
  if (!document) return tessarin::kSyncNoDocument;
  pending_index_.clear();
  reindex_ = false;
  commit_db_failed_ = false;
  int applied = 0, count_delta = 0;
  try {
    if (!tessarin::BsonBool(document, "result")) {
      const std::string msg = tessarin::BsonString(document, "msg");
      QV_LOG_ERROR << "After commit server return false! ErrMsg=" << msg;
      return tessarin::kSyncCommitFailed;
    }
    bson_t data;
    tessarin::BsonDocument(document, "data", &data);
    // All three are looked at first: a reply of the wrong shape changes
    // nothing.
    const bson_iter_t removed = tessarin::BsonArray(&data, "delete");
    const bson_iter_t added = tessarin::BsonArray(&data, "insert");
    const bson_iter_t modified = tessarin::BsonArray(&data, "modify");
    tessarin::CSyncTransaction transaction(connection);
    applied = DealCommitItem(removed, entry_model, connection, lib_id, kDelete, count_delta);
    applied += DealCommitItem(added, entry_model, connection, lib_id, kInsert, count_delta);
    applied += DealCommitItem(modified, entry_model, connection, lib_id, kModify, count_delta);
    if (commit_db_failed_) {
      QV_LOG_ERROR << "DealCommitResponse could not store the answers of library " << lib_id;
      return tessarin::kSyncCommitFailed;
    }
    transaction.Commit();
  } catch (const BsonShapeError& e) {
    QV_LOG_ERROR << "DealCommitResponse parse Bson failed, ErrMsg=" << e.what();
    return tessarin::kSyncCommitFailed;
  } catch (const CppSQLite3Exception& e) {
    tessarin::ReportSqlFailure(connection, e);
    return tessarin::kSyncCommitFailed;
  }
  for (std::any& item : pending_index_) PostIndex(std::move(item));
  pending_index_.clear();
  if (count_delta != 0) library_->AddLibraryCount(lib_id, count_delta);
  return applied;
}

int CModelSync::DealCommitItem(const bson_iter_t& items, CModelCorpus& entry_model,
                               CppSQLite3DB* connection, int lib_id, int kind, int& count_delta) {
  const int lib_type = library_->GetLibraryType(lib_id);
  int applied = 0;
  try {
    tessarin::ForEachElement(items, [&](const bson_iter_t& element) {
      bson_t item;
      if (!tessarin::ElementDocument(element, &item))
        throw BsonShapeError("enum \"insert\" data is not object type");
      const CommitAnswer answer = tessarin::ReadCommitAnswer(&item, kind);
      AnsweredRow row{entry_model, connection, lib_id, lib_type, kind};
      if (ApplyAnswer(answer, row, count_delta)) ++applied;
      return !commit_db_failed_;
    });
  } catch (const BsonShapeError& e) {
    QV_LOG_ERROR << "Parse Bson failed, ErrMsg=" << e.what();
  }
  return applied;
}

bool CModelSync::ApplyAnswer(const CommitAnswer& answer, const AnsweredRow& at,
                             int& count_delta) {
  int library = 0;
  const int found =
      NoteCommit(at.entry_model.GetCorpusLibraryID(at.connection, answer.local_id, library));
  // An answer for an entry of another library, or none, would change a row
  // that was never sent.
  if (found != 1 || library != at.lib_id) {
    if (!commit_db_failed_)
      QV_LOG_ERROR << "Commit answer for LocalID=" << answer.local_id
                   << " names no entry of library " << at.lib_id << ", ignored";
    return false;
  }
  if (answer.code == tessarin::kCommitOk) {
    if (at.kind == kDelete)
      NoteCommit(at.entry_model.DelCorpusByLocalID(at.connection, answer.local_id));
    else
      NoteCommit(at.entry_model.UpdateCorpusCommitResult(
          at.connection, answer.local_id, answer.server_id, answer.version, EntryState::kSynced,
          EntryState::kNormal, 0));
    return true;
  }
  QV_LOG_ERROR << "Commit data failed, LocalID=" << answer.local_id
               << ", ServerID=" << answer.server_id << ", SyncResult=" << answer.code;
  // The texts and the state of the row decide the index work.
  CorpusRecord row;
  if (NoteCommit(at.entry_model.GetCorpus(at.connection, answer.local_id, row, true)) != 1)
    return false;
  const bool gone = answer.code == tessarin::kCommitGone ||
                    (answer.code == tessarin::kCommitNotFound && at.kind == kDelete) ||
                    (answer.code == tessarin::kCommitTextTaken && at.kind == kInsert);
  if (gone)
    DropAnswered(row, at, count_delta);
  else if (answer.code == tessarin::kCommitTextTaken && at.kind == kModify)
    TakePlatformTexts(row, answer, at);
  return false;
}

void CModelSync::DropAnswered(const CorpusRecord& row, const AnsweredRow& at, int& count_delta) {
  if (NoteCommit(at.entry_model.DelCorpusByLocalID(at.connection, row.LocalID)) <= 0) return;
  // A removed entry has left the index and the count already.
  if (row.Status == EntryState::kDeleted) return;
  --count_delta;
  pending_index_.push_back(tessarin::IndexRemoval(at.lib_type, at.lib_id, row.LocalID, row));
}

void CModelSync::TakePlatformTexts(const CorpusRecord& row, const CommitAnswer& answer,
                                   const AnsweredRow& at) {
  if (NoteCommit(at.entry_model.UpdateCorpusCommitText(at.connection, row.LocalID, answer.source,
                                                       answer.target, EntryState::kSynced, 0,
                                                       static_cast<int>(answer.code))) <= 0)
    return;
  // The old texts leave the index now, the platform's come with the pass
  // that ends the batch.
  if (NoteCommit(tessarin::StampForIndex(at.connection, row.LocalID)) <= 0) return;
  pending_index_.push_back(tessarin::IndexRemoval(at.lib_type, at.lib_id, row.LocalID, row));
  reindex_ = true;
}

int CModelSync::NoteCommit(int rc) {
  if (StorageError::IsDatabaseFailure(rc)) commit_db_failed_ = true;
  return rc;
}
