/*
 * Walks the rows of a SQLite statement that has already been stepped once, so a new object stands
 * on its first row or at the end. Callers loop on AtEnd, read columns, then call NextRow; the
 * getters by name resolve the column and pass on to those by index. The owns_ flag decides who
 * ends the statement: queries from CppSQLite3DB::Query finalize it, while those from a
 * CppSQLite3Statement only borrow it and must not outlive it.
 */
#include <sqlite3.h>

#include <cstring>
#include <utility>

#include "tessarin/model/cppsqlite3.h"

namespace {
const char kNoVM[] = "nullptr Virtual Machine pointer";
}

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool at_end, bool owns_statement)
    : db_(db),
      stmt_(stmt),
      at_end_(at_end),
      columns_(sqlite3_column_count(stmt)),
      owns_(owns_statement) {}

// The source is left without a statement, so its destructor does nothing and its checked calls
// throw.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      at_end_(std::exchange(other.at_end_, true)),
      columns_(std::exchange(other.columns_, 0)),
      owns_(std::exchange(other.owns_, false)) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
  if (this != &other) {
    // The statement held so far must be finalized before its pointer is overwritten, or it would
    // leak and block closing the database.
    Release();
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    at_end_ = std::exchange(other.at_end_, true);
    columns_ = std::exchange(other.columns_, 0);
    owns_ = std::exchange(other.owns_, false);
  }
  return *this;
}

CppSQLite3Query::~CppSQLite3Query() { Release(); }

void CppSQLite3Query::Release() noexcept {
  // A borrowed statement is only forgotten; its CppSQLite3Statement recycles or finalizes it.
  if (stmt_ && owns_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  owns_ = false;
}

void CppSQLite3Query::CheckVM() const {
  if (!stmt_) throw CppSQLite3Exception(CPPSQLITE_ERROR, kNoVM);
}

void CppSQLite3Query::CheckIndex(int index) const {
  CheckVM();
  // With three columns, 0 to 2 pass and 3 throws.
  if (index < 0 || index >= columns_)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

bool CppSQLite3Query::AtEnd() const {
  CheckVM();
  return at_end_;
}

// On failure the query drops its statement, so later calls throw from CheckVM instead of stepping
// it again.
void CppSQLite3Query::NextRow() {
  CheckVM();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) {
    at_end_ = true;
    return;
  }
  if (rc == SQLITE_ROW) return;
  if (owns_) {
    // Both finalize and reset return the error code of the step that just failed, which is the
    // code thrown below.
    rc = sqlite3_finalize(stmt_);
  } else {
    // The statement object still owns the pointer and finalizes it later.
    rc = sqlite3_reset(stmt_);
  }
  stmt_ = nullptr;
  owns_ = false;
  at_end_ = true;
  throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

int CppSQLite3Query::ColumnCount() const {
  CheckVM();
  return columns_;
}

int CppSQLite3Query::ColumnIndex(const std::string& name) const {
  CheckVM();
  // An empty name throws even if a column has an empty name.
  if (!name.empty()) {
    for (int i = 0; i < columns_; ++i) {
      const char* column = sqlite3_column_name(stmt_, i);
      // The match is case-sensitive, unlike SQL itself, and the first of several equal names wins.
      if (column && std::strcmp(column, name.c_str()) == 0) return i;
    }
  }
  throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Query::ColumnName(int index) const {
  CheckIndex(index);
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

int CppSQLite3Query::ColumnType(int index) const {
  CheckIndex(index);
  return sqlite3_column_type(stmt_, index);
}

int32_t CppSQLite3Query::GetInt(int index, int32_t null_value) const {
  if (ColumnType(index) == SQLITE_NULL) return null_value;
  // SQLite keeps the low 32 bits of a larger value: 4294967297 reads as 1. Use GetInt64 for times
  // and versions.
  return sqlite3_column_int(stmt_, index);
}

int32_t CppSQLite3Query::GetInt(const std::string& name, int32_t null_value) const {
  return GetInt(ColumnIndex(name), null_value);
}

int64_t CppSQLite3Query::GetInt64(int index, int64_t null_value) const {
  if (ColumnType(index) == SQLITE_NULL) return null_value;
  return sqlite3_column_int64(stmt_, index);
}

int64_t CppSQLite3Query::GetInt64(const std::string& name, int64_t null_value) const {
  return GetInt64(ColumnIndex(name), null_value);
}

std::string CppSQLite3Query::GetText(int index, const std::string& null_value) const {
  if (ColumnType(index) == SQLITE_NULL) return null_value;
  // The text must be fetched before its byte count, because this call may convert the value to
  // UTF-8 and the count has to be that of the converted text.
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  if (!text) return null_value;
  // Passing the length keeps zero bytes inside the text.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::string CppSQLite3Query::GetText(const std::string& name, const std::string& null_value) const {
  return GetText(ColumnIndex(name), null_value);
}

// For an owning query a second call throws from CheckVM; for a borrowing one the call changes
// nothing and the query stays usable.
void CppSQLite3Query::Finalize() {
  CheckVM();
  if (!owns_) return;
  int rc = sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  owns_ = false;
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}
