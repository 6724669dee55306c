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

// Stores the answers of all three arrays in one transaction and only then lets their side effects
// out. DealCommitItem and the methods below it report through the members reset here: queued index
// work, the wish for an index pass and the database failure flag.
int CModelSync::DealCommitResponse(const bson_t* document, CModelCorpus& entry_model,
                                   CppSQLite3DB* connection, int lib_id) {
  if (!document) return tessarin::kSyncNoDocument;
  // Index work queued for an earlier reply that failed is still in the list and must not go out
  // with this one.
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
    // The model reports database failures as result codes, not always as exceptions, so the flag
    // is checked before Commit. Returning here leaves the transaction uncommitted, whatever the
    // count in `applied` says.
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
  // Posted only after Commit, because a removal sent earlier would take an entry out of the index
  // although a failed transaction kept its row. The library count waits for the same reason: two
  // live entries dropped give a count_delta of -2, applied once here.
  for (std::any& item : pending_index_) PostIndex(std::move(item));
  pending_index_.clear();
  if (count_delta != 0) library_->AddLibraryCount(lib_id, count_delta);
  return applied;
}

// Walks one array and hands each answer to ApplyAnswer. A malformed answer ends this array only:
// the exception is caught here, the answers before it stay applied and counted, and the caller
// goes on with the next array.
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
      // After a database failure nothing of the reply will be committed, so the rest of the array
      // is not worth applying.
      return !commit_db_failed_;
    });
  } catch (const BsonShapeError& e) {
    QV_LOG_ERROR << "Parse Bson failed, ErrMsg=" << e.what();
  }
  return applied;
}

bool CModelSync::ApplyAnswer(const CommitAnswer& answer, const AnsweredRow& at,
                             int& count_delta) {
  CorpusRecord sent;
  if (!FindSent(answer, at, sent)) return false;
  if (answer.code == tessarin::kCommitOk) {
    StoreAccepted(sent, answer, at);
    return true;
  }
  QV_LOG_ERROR << "Commit data failed, LocalID=" << answer.local_id
               << ", ServerID=" << answer.server_id << ", SyncResult=" << answer.code;
  const bool gone = answer.code == tessarin::kCommitGone ||
                    (answer.code == tessarin::kCommitNotFound && at.kind == kDelete) ||
                    (answer.code == tessarin::kCommitTextTaken && at.kind == kInsert);
  if (gone)
    DropAnswered(sent, at, count_delta);
  else if (answer.code == tessarin::kCommitTextTaken && at.kind == kModify)
    TakePlatformTexts(sent, answer, at);
  return false;
}

bool CModelSync::FindSent(const CommitAnswer& answer, const AnsweredRow& at, CorpusRecord& sent) {
  if (sent_) {
    if (const CorpusRecord* packed = sent_->Find(at.kind, answer.local_id)) {
      sent = *packed;
      return true;
    }
  } else if (NoteCommit(at.entry_model.GetCorpus(at.connection, answer.local_id, sent, true)) ==
                 1 &&
             sent.LibraryLocalID == at.lib_id) {
    return true;
  }
  // An answer for an entry not sent, or of another library, would change a
  // row that it does not answer.
  if (!commit_db_failed_)
    QV_LOG_ERROR << "Commit answer for LocalID=" << answer.local_id << " names no entry of library "
                 << at.lib_id << " that was sent, ignored";
  return false;
}

void CModelSync::StoreAccepted(const CorpusRecord& sent, const CommitAnswer& answer,
                               const AnsweredRow& at) {
  if (at.kind == kDelete) {
    NoteCommit(at.entry_model.DelCorpusByLocalID(at.connection, sent.LocalID));
    return;
  }
  const int stored = NoteCommit(
      at.entry_model.StoreCommitResult(at.connection, sent, answer.server_id, answer.version));
  if (stored == 0) {
    QV_LOG_INFO << "Entry " << sent.LocalID
                << " changed while it was committed, its change goes with the next commit";
  } else if (stored == tessarin::kCorpusModifyFailed && at.kind == kInsert &&
             library_->IsLibraryExist(at.lib_id)) {
    // Removed while the platform created it: the platform's copy goes too.
    QV_LOG_INFO << "Entry " << sent.LocalID << " was removed while it was committed, "
                << answer.server_id << " is removed with the next commit";
    NoteCommit(
        at.entry_model.RestoreRemoved(at.connection, sent, answer.server_id, answer.version));
  }
}

void CModelSync::DropAnswered(const CorpusRecord& sent, const AnsweredRow& at, int& count_delta) {
  // An entry changed since it was sent is answered by its next commit.
  if (NoteCommit(at.entry_model.DelCommitted(at.connection, sent)) <= 0) return;
  // A removed entry has left the index and the count already.
  if (sent.Status == EntryState::kDeleted) return;
  --count_delta;
  pending_index_.push_back(tessarin::IndexRemoval(at.lib_type, at.lib_id, sent.LocalID, sent));
}

void CModelSync::TakePlatformTexts(const CorpusRecord& sent, const CommitAnswer& answer,
                                   const AnsweredRow& at) {
  if (NoteCommit(at.entry_model.StoreCommitText(at.connection, sent, answer.source, answer.target,
                                                static_cast<int>(answer.code))) <= 0)
    return;
  // The old texts leave the index now, the platform's come with the pass
  // that ends the batch.
  if (NoteCommit(tessarin::StampForIndex(at.connection, sent.LocalID)) <= 0) return;
  pending_index_.push_back(tessarin::IndexRemoval(at.lib_type, at.lib_id, sent.LocalID, sent));
  reindex_ = true;
}

// Hands the code back unchanged so that callers can test it in place. The flag stays set until the
// next reply is dealt with.
int CModelSync::NoteCommit(int rc) {
  if (StorageError::IsDatabaseFailure(rc)) commit_db_failed_ = true;
  return rc;
}
