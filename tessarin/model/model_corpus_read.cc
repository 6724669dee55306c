// Reading entries: by id, a library's row count, and a selection by a
// model-built condition.
#include "tessarin/common/log_guard.h"
#include "tessarin/model/bind_values.h"
#include "tessarin/model/corpus_row.h"
#include "tessarin/model/corpus_rules.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/sql_guard.h"

namespace EntryState = tessarin::EntryState;

using tessarin::BindSqlValues;
using tessarin::CorpusKind;
using tessarin::GuardedSql;
using tessarin::LogNoCorpus;
using tessarin::ReadCorpusRow;
using tessarin::SqlValue;
using tessarin::WithCorpusConn;

int CModelCorpus::GetTermCorpus(int local_id, CorpusRecord& record, bool include_deleted) {
  return WithCorpusConn(CorpusKind::kTerm, [&](CppSQLite3DB* db) {
    return GetCorpus(db, local_id, record, include_deleted);
  });
}

int CModelCorpus::GetSentCorpus(int local_id, CorpusRecord& record, bool include_deleted) {
  return WithCorpusConn(CorpusKind::kSent, [&](CppSQLite3DB* db) {
    return GetCorpus(db, local_id, record, include_deleted);
  });
}

int CModelCorpus::GetCorpus(CppSQLite3DB* db, int local_id, CorpusRecord& record,
                            bool include_deleted) {
  return GuardedSql(db, [&] {
    // Only the second text has a parameter 2, so the bind of kDeleted below must stay tied to the
    // same flag.
    CppSQLite3Statement s = db->Prepare(include_deleted
                                            ? "select * from SyncData where LocalID = ?"
                                            : "select * from SyncData where LocalID = ? and Status <> ?");
    s.BindInt(1, local_id);
    if (!include_deleted) s.BindInt(2, EntryState::kDeleted);
    CppSQLite3Query q = s.Query();
    if (q.AtEnd()) return LogNoCorpus(local_id);
    // Cleared only once a row is there: a missing entry leaves the caller's record as it was, and
    // a found one keeps nothing from an earlier read.
    record = CorpusRecord();
    ReadCorpusRow(q, record);
    return 1;
  });
}

// Finds entries marked deleted too, and writes `library_local_id` only when it returns 1.
// ModifyCorpusText uses that 1 to tell an entry of another library from one that does not exist.
int CModelCorpus::GetCorpusLibraryID(CppSQLite3DB* db, int local_id, int& library_local_id) {
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare("select LibraryLocalID from SyncData where LocalID = ?");
    s.BindInt(1, local_id);
    CppSQLite3Query q = s.Query();
    if (q.AtEnd()) return LogNoCorpus(local_id);
    library_local_id = q.GetInt(0, 0);
    return 1;
  });
}

// With no Status condition, an entry that RemoveCorpus marked still counts here although it was
// taken off the library's own count: 5 rows, 2 of them marked, give 5.
int CModelCorpus::GetCorpusCount(CppSQLite3DB* db, int library_local_id) {
  return GuardedSql(db, [&] {
    CppSQLite3Statement s =
        db->Prepare("select count(*) as Count from SyncData where LibraryLocalID = ?");
    s.BindInt(1, library_local_id);
    CppSQLite3Query q = s.Query();
    return q.AtEnd() ? 0 : q.GetInt("Count", 0);
  });
}

// The condition ends the statement, so it may carry its own order and limit, as SyncPack's does.
// Rows are appended and the result counts only this call's; a failure part way leaves the rows
// read so far in `records`, which is why SyncPack cuts them off again.
int CModelCorpus::SelectCorpus(CppSQLite3DB* db, const std::string& condition,
                               const std::vector<SqlValue>& values,
                               std::vector<CorpusRecord>& records) {
  return GuardedSql(db, [&] {
    CppSQLite3Statement s = db->Prepare("select * from SyncData where " + condition);
    BindSqlValues(s, values);
    int count = 0;
    for (CppSQLite3Query q = s.Query(); !q.AtEnd(); q.NextRow()) {
      records.emplace_back();
      ReadCorpusRow(q, records.back());
      ++count;
    }
    if (count == 0) QV_LOG_INFO << "There is no corpus when search condition is " << condition;
    return count;
  });
}
