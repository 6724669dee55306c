// Writing the platform's commit answers back, each only onto the state of
// the row that it answers. An entry changed or removed on the dispatch
// thread while its commit was under way keeps its newer change, which the
// next commit sends.
#include <string>

#include "tessarin/model/corpus_row.h"
#include "tessarin/model/corpus_rules.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/sql_guard.h"

namespace EntryState = tessarin::EntryState;

using tessarin::GuardedSql;

namespace {

// The row of the LocalID still as it was packed. The texts compare byte for
// byte here: a change of case is a change the platform has not seen.
constexpr char kAsSent[] =
    " where LocalID = ? and SyncStatus = ? and Status = ? and Source = ? COLLATE BINARY and "
    "Target = ? COLLATE BINARY";

// Binds the values of kAsSent from `first`.
void BindAsSent(CppSQLite3Statement& s, int first, const CorpusRecord& sent) {
  s.BindInt(first, sent.LocalID);
  s.BindInt(first + 1, sent.SyncStatus);
  s.BindInt(first + 2, sent.Status);
  s.BindText(first + 3, sent.Source);
  s.BindText(first + 4, sent.Target);
}

// Runs `head` + kAsSent, its own values bound by `bind`, which returns the
// index after them; the rows changed.
template <typename Bind>
int RunAsSent(CppSQLite3DB* db, const std::string& head, const CorpusRecord& sent, Bind&& bind) {
  CppSQLite3Statement s = db->Prepare(head + kAsSent);
  BindAsSent(s, bind(s), sent);
  return s.Execute();
}

// Runs `sql`, which sets one column of the row of `local_id`; the rows
// changed, -206 when there is no such row.
int SetOneColumn(CppSQLite3DB* db, const char* sql, int local_id, int64_t value) {
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare(sql);
    s.BindInt64(1, value);
    s.BindInt(2, local_id);
    const int n = s.Execute();
    return n == 0 ? tessarin::kCorpusModifyFailed : n;
  });
}

}  // namespace

int CModelCorpus::StoreCommitResult(CppSQLite3DB* db, const CorpusRecord& sent,
                                    const std::string& server_id, int64_t version) {
  return GuardedSql(db, [&] {
    const int synced = RunAsSent(
        db,
        "update SyncData set ServerID = ?, Version = ?, SyncStatus = ?, Status = ?, FailReason = 0",
        sent, [&](CppSQLite3Statement& s) {
          s.BindText(1, server_id);
          s.BindInt64(2, version);
          s.BindInt(3, EntryState::kSynced);
          s.BindInt(4, EntryState::kNormal);
          return 5;
        });
    if (synced > 0) return 1;
    // Changed since: the platform's id and version let the next commit of
    // the newer change find the entry.
    CppSQLite3Statement s = db->Prepare(
        "update SyncData set ServerID = ?, Version = ?, FailReason = 0 where LocalID = ?");
    s.BindText(1, server_id);
    s.BindInt64(2, version);
    s.BindInt(3, sent.LocalID);
    return s.Execute() > 0 ? 0 : tessarin::kCorpusModifyFailed;
  });
}

int CModelCorpus::StoreCommitText(CppSQLite3DB* db, const CorpusRecord& sent,
                                  const std::string& source, const std::string& target,
                                  int fail_reason) {
  return GuardedSql(db, [&] {
    return RunAsSent(db,
                     "update SyncData set Source = ?, Target = ?, SyncStatus = ?, Status = ?, "
                     "FailReason = ?",
                     sent, [&](CppSQLite3Statement& s) {
                       s.BindText(1, source);
                       s.BindText(2, target);
                       s.BindInt(3, EntryState::kSynced);
                       s.BindInt(4, EntryState::kNormal);
                       s.BindInt(5, fail_reason);
                       return 6;
                     });
  });
}

int CModelCorpus::StoreCommitStatus(CppSQLite3DB* db, const CorpusRecord& sent, int status) {
  return GuardedSql(db, [&] {
    return RunAsSent(db, "update SyncData set Status = ?", sent, [&](CppSQLite3Statement& s) {
      s.BindInt(1, status);
      return 2;
    });
  });
}

int CModelCorpus::DelCommitted(CppSQLite3DB* db, const CorpusRecord& sent) {
  return GuardedSql(db, [&] {
    return RunAsSent(db, "delete from SyncData", sent, [](CppSQLite3Statement&) { return 1; });
  });
}

int CModelCorpus::RestoreRemoved(CppSQLite3DB* db, const CorpusRecord& sent,
                                 const std::string& server_id, int64_t version) {
  CorpusRecord row = sent;
  row.ServerID = server_id;
  row.Version = version;
  row.SyncStatus = EntryState::kSyncChanged;
  row.Status = EntryState::kDeleted;
  row.DeleteTime = tessarin::CorpusNow();
  row.FailReason = 0;
  return GuardedSql(db, [&] {
    // Never reused: the LocalID is still the entry's own.
    CppSQLite3Statement s = db->Prepare(tessarin::CorpusInsertWithIdSql());
    s.BindInt(1, row.LocalID);
    tessarin::BindCorpusColumns(s, row, 2);
    return s.Execute();
  });
}

int CModelCorpus::UpdateCorpusVersion(CppSQLite3DB* db, int local_id, int64_t version) {
  return SetOneColumn(db, "update SyncData set Version = ? where LocalID = ?", local_id, version);
}

int CModelCorpus::UpdateCorpusFailReason(CppSQLite3DB* db, int local_id, int fail_reason) {
  return SetOneColumn(db, "update SyncData set FailReason = ? where LocalID = ?", local_id,
                      int64_t{fail_reason});
}
