/*
 * Gives access by row and column name to a result that SQLite has read into memory as a whole.
 * SetRow picks the current row and the getters go through Value, which finds the cell. The object
 * owns the array from sqlite3_get_table and frees it once, on Finalize, assignment or destruction.
 */
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "tessarin/model/cppsqlite3.h"

CppSQLite3Table::CppSQLite3Table(CppSQLite3Table&& other) noexcept
    : results_(std::exchange(other.results_, nullptr)),
      rows_(std::exchange(other.rows_, 0)),
      columns_(std::exchange(other.columns_, 0)),
      current_(std::exchange(other.current_, 0)) {}

CppSQLite3Table& CppSQLite3Table::operator=(CppSQLite3Table&& other) noexcept {
  if (this != &other) {
    // Frees the old array first; SQLite ignores a null pointer here.
    sqlite3_free_table(results_);
    results_ = std::exchange(other.results_, nullptr);
    rows_ = std::exchange(other.rows_, 0);
    columns_ = std::exchange(other.columns_, 0);
    current_ = std::exchange(other.current_, 0);
  }
  return *this;
}

CppSQLite3Table::~CppSQLite3Table() { sqlite3_free_table(results_); }

void CppSQLite3Table::CheckResults() const {
  if (!results_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "nullptr Results pointer");
}

int CppSQLite3Table::RowCount() const {
  CheckResults();
  return rows_;
}

void CppSQLite3Table::SetRow(int row) {
  CheckResults();
  // A table without rows refuses every index, 0 included.
  if (row < 0 || row >= rows_)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid row index requested");
  current_ = row;
}

// Returns a pointer into the table's own array, valid until the table is finalized, assigned to or
// destroyed. Null stands for SQL NULL.
const char* CppSQLite3Table::Value(const std::string& name) const {
  CheckResults();
  if (!name.empty()) {
    for (int i = 0; i < columns_; ++i) {
      if (results_[i] && std::strcmp(results_[i], name.c_str()) == 0) {
        // An empty result has only its header row.
        if (current_ >= rows_) return nullptr;
        // The array holds the column names first and then the rows, one after another, hence the +
        // 1. With 3 columns, row 1 and column 2, the cell is (1 + 1) * 3 + 2 = 8.
        return results_[(current_ + 1) * columns_ + i];
      }
    }
  }
  throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

// An unknown column name throws rather than counting as null.
bool CppSQLite3Table::IsNull(const std::string& name) const { return Value(name) == nullptr; }

std::string CppSQLite3Table::GetText(const std::string& name, const std::string& null_value) const {
  const char* v = Value(name);
  return v ? std::string(v) : null_value;
}

int32_t CppSQLite3Table::GetInt(const std::string& name, int32_t null_value) const {
  const char* v = Value(name);
  // Cells are texts, so a leading number counts and the rest is ignored: "12ab" gives 12, "ab"
  // gives 0.
  return v ? static_cast<int32_t>(std::atoi(v)) : null_value;
}

int64_t CppSQLite3Table::GetInt64(const std::string& name, int64_t null_value) const {
  const char* v = Value(name);
  return v ? static_cast<int64_t>(std::atoll(v)) : null_value;
}

void CppSQLite3Table::Finalize() {
  sqlite3_free_table(results_);
  // Cleared so that the destructor does not free the array again.
  results_ = nullptr;
  rows_ = columns_ = current_ = 0;
}
