/*
 * Opens, runs and closes one SQLite connection, turning SQLite error codes into exceptions.
 * Prepare lends out compiled statements and takes a matching one from the idle map first; a
 * finished statement comes back through Recycle, which keeps it for the next Prepare of the same
 * text. Query and QueryTable bypass that map and hand over results that own their SQLite memory.
 * Close must empty the map before it closes the handle.
 */
#include <sqlite3.h>

#include "tessarin/model/cppsqlite3.h"

CppSQLite3Exception::CppSQLite3Exception(int32_t code, const std::string& detail)
    : code_(code), message_(std::string(SQLiteCodeName(code)) + ":" + detail) {}

// An exception leaving a destructor would end the process, so a failed close is swallowed here;
// callers that need to know must call Close themselves.
CppSQLite3DB::~CppSQLite3DB() {
  try {
    Close();
  } catch (...) {
  }
}

void CppSQLite3DB::Open(const std::string& path) {
  // Throws while a statement of the old database is still lent out; that database then stays open
  // and the new path is not tried.
  Close();
  // Multi-thread mode: a connection is only ever used by one thread at a
  // time (the pools hand each out to one taker), so SQLite's own per-call
  // locking buys nothing.
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite hands out a handle even when the open fails; it must be closed.
    std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw CppSQLite3Exception(rc, detail);
  }
  // Commits no longer wait for the disk, so recent data may not survive a power loss. The setting
  // belongs to the connection, not the file, hence it is made on each open.
  Execute("PRAGMA synchronous = OFF;");
  SetBusyTimeout(busy_timeout_ms_);
}

void CppSQLite3DB::Close() {
  if (!db_) return;
  // SQLite refuses to close a handle that still has statements. If a caller still holds one, the
  // close below throws and db_ stays set.
  FinalizeIdle();
  if (sqlite3_close(db_) != SQLITE_OK)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
  db_ = nullptr;
}

void CppSQLite3DB::CheckOpen() const {
  if (!db_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

int CppSQLite3DB::Execute(const std::string& sql) {
  CheckOpen();
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // The text is copied before the free below releases it.
    std::string detail = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw CppSQLite3Exception(rc, detail);
  }
  // SQLite counts rows of the last INSERT, UPDATE or DELETE, so after a statement of another kind
  // this is an older count.
  return sqlite3_changes(db_);
}

CppSQLite3Statement CppSQLite3DB::Prepare(const std::string& sql) {
  CheckOpen();
  // A hit leaves the map, so two holders never share a statement: a second Prepare of the same
  // text meanwhile compiles its own.
  auto idle = idle_.find(sql);
  if (idle != idle_.end()) {
    sqlite3_stmt* stmt = idle->second;
    idle_.erase(idle);
    return CppSQLite3Statement(db_, stmt, this);
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
  return CppSQLite3Statement(db_, stmt, this);
}

void CppSQLite3DB::Recycle(sqlite3_stmt* stmt) noexcept {
  // Reset repeats the error of a failed step; it is ignored because that step already reported it.
  sqlite3_reset(stmt);
  // Reset keeps bound values, so they are cleared or the next taker would inherit them.
  sqlite3_clear_bindings(stmt);
  const char* sql = sqlite3_sql(stmt);
  if (!sql || idle_.size() >= kMaxIdleStatements) {
    sqlite3_finalize(stmt);
    return;
  }
  try {
    auto [it, added] = idle_.emplace(sql, stmt);
    // Two statements of equal text can be out at once; the first one back is kept and the second
    // ends here.
    if (!added) sqlite3_finalize(stmt);
  } catch (...) {
    sqlite3_finalize(stmt);
  }
}

void CppSQLite3DB::FinalizeIdle() noexcept {
  for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
  idle_.clear();
}

CppSQLite3Query CppSQLite3DB::Query(const std::string& sql) {
  CheckOpen();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
  // The first step is taken here, so the caller starts on the first row or at the end and calls
  // NextRow only after reading.
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return CppSQLite3Query(db_, stmt, true, true);
  if (rc == SQLITE_ROW) return CppSQLite3Query(db_, stmt, false, true);
  // Finalize returns the failed step's code, and the message stays readable on the connection.
  rc = sqlite3_finalize(stmt);
  throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

int CppSQLite3DB::QueryScalar(const std::string& sql, int null_value) {
  CppSQLite3Query q = Query(sql);
  if (q.AtEnd() || q.ColumnCount() < 1)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
  return q.GetInt(0, null_value);
}

CppSQLite3Table CppSQLite3DB::QueryTable(const std::string& sql) {
  CheckOpen();
  char** results = nullptr;
  int rows = 0;
  int columns = 0;
  char* error = nullptr;
  int rc = sqlite3_get_table(db_, sql.c_str(), &results, &rows, &columns, &error);
  if (rc != SQLITE_OK) {
    std::string detail = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    sqlite3_free_table(results);
    throw CppSQLite3Exception(rc, detail);
  }
  return CppSQLite3Table(results, rows, columns);
}

void CppSQLite3DB::SetBusyTimeout(int ms) {
  // Remembered even while closed, so that the next Open applies it.
  busy_timeout_ms_ = ms;
  if (db_) sqlite3_busy_timeout(db_, ms);
}

int64_t CppSQLite3DB::LastRowId() const {
  CheckOpen();
  return sqlite3_last_insert_rowid(db_);
}

// SQLite switches autocommit off between BEGIN and the commit or rollback.
bool CppSQLite3DB::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

void CppSQLite3DB::RollbackIfOpen() noexcept {
  if (!InTransaction()) return;
  sqlite3_exec(db_, "rollback;", nullptr, nullptr, nullptr);
}
