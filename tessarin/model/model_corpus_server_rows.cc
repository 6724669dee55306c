// Row operations of the sync protocol: rows by platform id, rows written
// from platform entries, and the commit answers.
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/corpus_row.h"
#include "tessarin/model/corpus_rules.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/sql_guard.h"

namespace EntryState = tessarin::EntryState;

using tessarin::BindCorpusColumns;
using tessarin::CheckCorpusTexts;
using tessarin::CheckSameCorpusText;
using tessarin::CorpusNow;
using tessarin::CorpusUpdateSql;
using tessarin::GuardedSql;
using tessarin::ReadCorpusRow;

namespace {

// Makes the row count as settled: SyncPack selects only kSyncChanged rows, so a stamped one is not
// sent back to the platform. The new LocalModifyTime is what the index pass goes by to find rows
// it has yet to read.
void StampFromServer(CorpusRecord& record) {
  record.SyncStatus = EntryState::kSynced;
  record.Status = EntryState::kNormal;
  record.LocalModifyTime = CorpusNow();
}

int LogModifyData(int local_id) {
  QV_LOG_ERROR << "Modify Data " << local_id << " failed!";
  return tessarin::kCorpusModifyFailed;
}

// Writes a commit answer: the two columns of `first_two`, bound by `bind`,
// then the states and the fail reason, into the row of `local_id`.
template <typename Bind>
int UpdateCommitRow(CppSQLite3DB* db, const char* first_two, int local_id, int sync_status,
                    int status, int fail_reason, Bind&& bind) {
  // `first_two` must hold exactly two parameters and `bind` must fill numbers 1 and 2, because
  // those from 3 on are fixed here. LocalID alone picks the row, so the values replace whatever
  // state it has by now; StoreCommitResult and StoreCommitText are the forms that first compare
  // the row with what was sent.
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare(std::string("update SyncData set ") + first_two +
                                        ", SyncStatus = ?, Status = ?, FailReason = ? where "
                                        "LocalID = ?");
    bind(s);
    s.BindInt(3, sync_status);
    s.BindInt(4, status);
    s.BindInt(5, fail_reason);
    s.BindInt(6, local_id);
    const int n = s.Execute();
    return n == 0 ? LogModifyData(local_id) : n;
  });
}

// Runs `body`, which gives the number of rows of `server_id` it read or
// changed, in the boundary of GuardedSql; no row, or an empty id, which
// every entry not yet on the platform has and which never matches, gives
// what `none` logs and returns.
template <typename None, typename Body>
int ByServerID(CppSQLite3DB* db, const std::string& server_id, None&& none, Body&& body) {
  if (server_id.empty()) return none();
  return GuardedSql(db, [&] {
    // A body need not log a missing row itself: its 0 is enough, and `none` supplies both the log
    // line and the code.
    const int n = body();
    return n == 0 ? none() : n;
  });
}

}  // namespace

// Rows marked deleted are found too; the Status in the record tells them apart. The record is
// written only when a row is there.
int CModelCorpus::GetCorpusByServerID(CppSQLite3DB* db, const std::string& server_id,
                                      CorpusRecord& record) {
  auto none = [&] {
    // The usual answer for an entry new on the platform.
    QV_LOG_INFO << "Corpus " << server_id << " does not exist in SQLite!";
    return tessarin::kCorpusNotFound;
  };
  return ByServerID(db, server_id, none, [&] {
    CppSQLite3Statement s = db->Prepare("select * from SyncData where ServerID = ?");
    s.BindText(1, server_id);
    CppSQLite3Query q = s.Query();
    if (q.AtEnd()) return 0;
    record = CorpusRecord();
    ReadCorpusRow(q, record);
    return 1;
  });
}

// Looks for entries of the same library, not marked deleted, that hold the same texts under
// another ServerID. Only LocalID and ServerID are filled in the results, the other fields keep
// their defaults. The texts compare under the columns' own collation, not forced to BINARY as in
// kAsSent. Unlike SelectCorpus, it empties `records` first.
int CModelCorpus::GetSameCorpus(CppSQLite3DB* db, const CorpusRecord& record,
                                std::vector<CorpusRecord>& records) {
  records.clear();
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare(
        "select LocalID, ServerID from SyncData where LibraryLocalID = ? and Source = ? and "
        "Target = ? and ServerID <> ? and Status <> ?");
    s.BindInt(1, record.LibraryLocalID);
    s.BindText(2, record.Source);
    s.BindText(3, record.Target);
    s.BindText(4, record.ServerID);
    s.BindInt(5, EntryState::kDeleted);
    for (CppSQLite3Query q = s.Query(); !q.AtEnd(); q.NextRow()) {
      records.emplace_back();
      records.back().LocalID = q.GetInt(0, 0);
      records.back().ServerID = q.GetText(1);
    }
    return static_cast<int>(records.size());
  });
}

int CModelCorpus::CreateCorpusFromServer(CppSQLite3DB* db, CorpusRecord& record,
                                         bool texts_unique) {
  StampFromServer(record);
  // The flag changes sense on the way: a true `texts_unique` reaches InsertCorpus as false.
  return InsertCorpus(db, record, !texts_unique);
}

// The stamp comes before the write because ModifyCorpus stores the states it finds in the record.
// A local change still waiting in the row loses its kSyncChanged this way and is no longer packed,
// so the caller has to decide beforehand that the platform's entry wins.
int CModelCorpus::ModifyCorpusFromServer(CppSQLite3DB* db, CorpusRecord& record) {
  StampFromServer(record);
  return ModifyCorpus(db, record);
}

// Writes the row's columns from the record, where ModifyCorpusText sets the texts and a few fields
// beside them, so the record has to be complete before the call.
int CModelCorpus::ModifyCorpus(CppSQLite3DB* db, const CorpusRecord& record) {
  if (int rc = CheckCorpusTexts(record)) return rc;
  return GuardedSql(db, [&] {
    if (int rc = CheckSameCorpusText(db, record, record.LocalID)) return rc;
    CppSQLite3Statement s = db->Prepare(CorpusUpdateSql());
    // BindCorpusColumns returns the index after the last column it bound, which is the place of
    // the LocalID in the where part. The inner call runs first, so no parameter number has to be
    // kept here.
    s.BindInt(BindCorpusColumns(s, record), record.LocalID);
    const int n = s.Execute();
    if (n == 0) {
      QV_LOG_ERROR << "Modify Corpus " << record.LocalID << " failed!";
      return tessarin::kCorpusModifyFailed;
    }
    return n;
  });
}

// Marks the row just as RemoveCorpusByLocalID does, so SyncPackDelData can select it. A row
// already marked matches nothing and gives kCorpusRemoveFailed. The library's entry count is not
// changed here, unlike in RemoveCorpus.
int CModelCorpus::RemoveCorpusByServerID(CppSQLite3DB* db, const std::string& server_id) {
  auto none = [&] {
    QV_LOG_WARNING << "Remove Corpus " << server_id << " failed!";
    return tessarin::kCorpusRemoveFailed;
  };
  return ByServerID(db, server_id, none, [&] {
    CppSQLite3Statement s = db->Prepare(
        "update SyncData set DeleteTime = ?, SyncStatus = ?, Status = ? where ServerID = ? and "
        "Status <> ?");
    s.BindInt(1, static_cast<int32_t>(CorpusNow()));
    s.BindInt(2, EntryState::kSyncChanged);
    s.BindInt(3, EntryState::kDeleted);
    s.BindText(4, server_id);
    s.BindInt(5, EntryState::kDeleted);
    return s.Execute();
  });
}

// Takes the row out for good whatever its Status, which leaves nothing for SyncPackDelData to
// send. The library's entry count is not changed here either.
int CModelCorpus::DelCorpusByServerID(CppSQLite3DB* db, const std::string& server_id) {
  auto none = [&] {
    QV_LOG_WARNING << "Del Corpus " << server_id << " failed!";
    return tessarin::kCorpusDelFailed;
  };
  return ByServerID(db, server_id, none, [&] {
    CppSQLite3Statement s = db->Prepare("delete from SyncData where ServerID = ?");
    s.BindText(1, server_id);
    return s.Execute();
  });
}

// Deletes even a row that has a ServerID and compares no library, so it does not replace
// RemoveCorpus for a user's removal.
int CModelCorpus::DelCorpusByLocalID(CppSQLite3DB* db, int local_id) {
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare("delete from SyncData where LocalID = ?");
    s.BindInt(1, local_id);
    const int n = s.Execute();
    if (n == 0) {
      QV_LOG_ERROR << "Del Corpus " << local_id << " failed!";
      return tessarin::kCorpusDelFailed;
    }
    return n;
  });
}

int CModelCorpus::UpdateCorpusCommitResult(CppSQLite3DB* db, int local_id,
                                           const std::string& server_id, int64_t version,
                                           int sync_status, int status, int fail_reason) {
  return UpdateCommitRow(db, "ServerID = ?, Version = ?", local_id, sync_status, status,
                         fail_reason, [&](CppSQLite3Statement& s) {
                           s.BindText(1, server_id);
                           s.BindInt64(2, version);
                         });
}

int CModelCorpus::UpdateCorpusCommitText(CppSQLite3DB* db, int local_id,
                                         const std::string& source, const std::string& target,
                                         int sync_status, int status, int fail_reason) {
  // The texts go in as given: CheckCorpusTexts and CheckSameCorpusText run in the modify methods,
  // not on this path.
  return UpdateCommitRow(db, "Source = ?, Target = ?", local_id, sync_status, status,
                         fail_reason, [&](CppSQLite3Statement& s) {
                           s.BindText(1, source);
                           s.BindText(2, target);
                         });
}

// SyncStatus stays as it is and decides whether a pack sees the new Status: a kSyncChanged row
// with a ServerID that is set to kDeleted fits SyncPackDelData, a kSynced one fits no pack.
int CModelCorpus::UpdateCorpusStatus(CppSQLite3DB* db, int local_id, int status) {
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare("update SyncData set Status = ? where LocalID = ?");
    s.BindInt(1, status);
    s.BindInt(2, local_id);
    const int n = s.Execute();
    return n == 0 ? LogModifyData(local_id) : n;
  });
}
