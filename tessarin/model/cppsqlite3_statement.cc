/*
 * Binds values to a compiled statement and runs it, either to completion with Execute or row by
 * row through a borrowed CppSQLite3Query. After Execute the statement is reset and can be bound
 * and run again. When it ends, a statement with an owner goes back to that CppSQLite3DB for reuse,
 * so the owner must outlive it; one without an owner is finalized.
 */
#include <sqlite3.h>

#include <utility>

#include "tessarin/model/cppsqlite3.h"

namespace {
const char kNoVM[] = "nullptr Virtual Machine pointer";
}

// The source keeps db_ but loses stmt_, so using it throws from CheckVM and its release does
// nothing.
CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      owner_(std::exchange(other.owner_, nullptr)) {}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept {
  if (this != &other) {
    Release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() { Release(); }

void CppSQLite3Statement::Release() noexcept {
  // Recycling is right only while the owner still has the handle this statement was compiled on.
  // Otherwise it would enter the idle map of another connection.
  if (stmt_ && owner_ && owner_->db_ == db_)
    owner_->Recycle(stmt_);
  else
    sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  owner_ = nullptr;
}

void CppSQLite3Statement::CheckDB() const {
  if (!db_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void CppSQLite3Statement::CheckVM() const {
  if (!stmt_) throw CppSQLite3Exception(CPPSQLITE_ERROR, kNoVM);
}

// Parameter indexes start at 1, as in SQLite; an index out of range throws.
void CppSQLite3Statement::BindInt(int index, int32_t value) {
  CheckVM();
  int rc = sqlite3_bind_int(stmt_, index, value);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding int param");
}

void CppSQLite3Statement::BindInt64(int index, int64_t value) {
  CheckVM();
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding int param");
}

void CppSQLite3Statement::BindText(int index, const std::string& value) {
  CheckVM();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the statement
  // runs. The explicit length keeps zero bytes inside it.
  int rc = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                             SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding string param");
}

int CppSQLite3Statement::Execute() {
  CheckDB();
  CheckVM();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) {
    int changed = sqlite3_changes(db_);
    // Reset makes the statement ready for new bindings; values already bound stay until they are
    // replaced.
    rc = sqlite3_reset(stmt_);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    return changed;
  }
  // Reset returns the failed step's error code and leaves the statement usable for another try.
  rc = sqlite3_reset(stmt_);
  throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

CppSQLite3Query CppSQLite3Statement::Query() {
  CheckDB();
  CheckVM();
  int rc = sqlite3_step(stmt_);
  // The last argument, false, leaves ownership here, so this statement must stay alive and not be
  // run again while the query is read.
  if (rc == SQLITE_DONE) return CppSQLite3Query(db_, stmt_, true, false);
  if (rc == SQLITE_ROW) return CppSQLite3Query(db_, stmt_, false, false);
  rc = sqlite3_reset(stmt_);
  throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

// A second call returns quietly, unlike CppSQLite3Query::Finalize.
void CppSQLite3Statement::Finalize() {
  if (!stmt_) return;
  if (owner_) {
    // Its errors were thrown by the step that met them.
    Release();
    return;
  }
  int rc = sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}
