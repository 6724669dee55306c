// A small C++ wrapper over SQLite 3, the only way the agent reaches its
// databases.
//
// Every failure inside the wrapper is thrown as a CppSQLite3Exception, whose
// code is an SQLite result code or CPPSQLITE_ERROR (1000) for the wrapper's
// own errors. The models catch it at the boundary of each operation (see
// sql_guard.h); no exception leaves the storage layer.
//
// A connection and everything made from it (statements, cursors, tables) is
// used by one thread at a time. Statements, cursors and tables are move-only:
// moving hands the SQLite object over and leaves the source empty.
// All SQL texts and file names are UTF-8.
//
// A connection keeps the statements that Prepare made once they are done
// with (reset, bindings cleared) and hands them out again for the same SQL
// text, so that an operation repeated on one connection is parsed once.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "tessarin/model/storage_error.h"

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3Exception {
 public:
  // The message is SQLiteCodeName(code), a colon, and `detail`.
  CppSQLite3Exception(int32_t code, const std::string& detail);
  CppSQLite3Exception(const CppSQLite3Exception&) = default;
  CppSQLite3Exception& operator=(const CppSQLite3Exception&) = default;
  virtual ~CppSQLite3Exception() = default;

  int32_t Code() const { return code_; }
  const std::string& Message() const { return message_; }

 private:
  int32_t code_;
  std::string message_;
};

class CppSQLite3Query;
class CppSQLite3Statement;
class CppSQLite3Table;

// One open database file.
class CppSQLite3DB {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 60000;

  CppSQLite3DB() = default;
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
  // Closes the connection; an error of the close is swallowed.
  virtual ~CppSQLite3DB();

  // Opens (or creates) the file, runs "PRAGMA synchronous = OFF;" and applies
  // the stored busy time-out. An object that is still open is closed first.
  void Open(const std::string& path);
  // Closes an open handle; a closed object is left alone. Throws 1000
  // "Unable to close database" when SQLite refuses (the handle stays open).
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // Runs one or more statements without results; returns the rows changed
  // by the last one.
  int Execute(const std::string& sql);
  // A statement on `sql`; one given back earlier for the same text is reused.
  CppSQLite3Statement Prepare(const std::string& sql);
  // Prepares and takes the first step; the cursor owns its statement.
  CppSQLite3Query Query(const std::string& sql);
  // The first column of the first row as an int, `null_value` for NULL.
  // Throws 1000 "Invalid scalar query" when there is no row or no column.
  int QueryScalar(const std::string& sql, int null_value = 0);
  CppSQLite3Table QueryTable(const std::string& sql);
  // 0 or less removes the busy wait.
  void SetBusyTimeout(int ms);

  // The id of the row inserted last on this connection.
  int64_t LastRowId() const;
  // Whether a transaction is open (SQLite is out of autocommit mode).
  bool InTransaction() const;
  // Runs "rollback;" when a transaction is open; its own failure is
  // swallowed, since SQLite may already have rolled back by itself.
  void RollbackIfOpen() noexcept;

 private:
  friend class CppSQLite3Statement;
  // At most this many idle statements are kept.
  static constexpr size_t kMaxIdleStatements = 64;

  void CheckOpen() const;
  // Takes back a statement made by Prepare on the current handle.
  void Recycle(sqlite3_stmt* stmt) noexcept;
  void FinalizeIdle() noexcept;

  sqlite3* db_ = nullptr;
  int busy_timeout_ms_ = kDefaultBusyTimeoutMs;
  std::unordered_map<std::string, sqlite3_stmt*> idle_;
};

// A prepared statement with parameters numbered from 1.
class CppSQLite3Statement {
 public:
  CppSQLite3Statement() = default;
  // `owner`, when given, takes the statement back instead of its being
  // finalized; the statement must not outlive that connection object.
  CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt, CppSQLite3DB* owner = nullptr)
      : db_(db), stmt_(stmt), owner_(owner) {}
  CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
  // Finalizes the target's own statement (errors swallowed), then takes the
  // source's over.
  CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
  CppSQLite3Statement(const CppSQLite3Statement&) = delete;
  CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
  // Finalizes (or gives the statement back to its connection); errors are
  // swallowed.
  virtual ~CppSQLite3Statement();

  void BindInt(int index, int32_t value);
  void BindInt64(int index, int64_t value);
  // Binds the full length of the text; SQLite takes its own copy.
  void BindText(int index, const std::string& value);

  // Takes one step, expects SQLITE_DONE, resets the statement and returns
  // the number of rows changed.
  int Execute();
  // Takes one step; the cursor does not own the statement, which must
  // outlive it.
  CppSQLite3Query Query();
  void Finalize();

 private:
  void CheckDB() const;
  void CheckVM() const;
  void Release() noexcept;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  CppSQLite3DB* owner_ = nullptr;
};

// A forward-only cursor over a statement's rows.
class CppSQLite3Query {
 public:
  CppSQLite3Query() = default;
  CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool at_end, bool owns_statement);
  CppSQLite3Query(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query(const CppSQLite3Query&) = delete;
  CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
  // Finalizes an owned statement; errors are swallowed.
  virtual ~CppSQLite3Query();

  bool AtEnd() const;
  // Steps to the next row. On a step error a cursor that owns its statement
  // finalizes it; one that does not resets it and leaves it to its owner.
  void NextRow();
  int ColumnCount() const;
  // The first column named exactly `name` (case-sensitive).
  int ColumnIndex(const std::string& name) const;
  // The name of a result column; valid while the cursor is.
  const char* ColumnName(int index) const;
  int ColumnType(int index) const;

  int32_t GetInt(int index, int32_t null_value = 0) const;
  int32_t GetInt(const std::string& name, int32_t null_value = 0) const;
  int64_t GetInt64(int index, int64_t null_value = 0) const;
  int64_t GetInt64(const std::string& name, int64_t null_value = 0) const;
  std::string GetText(int index, const std::string& null_value = std::string()) const;
  std::string GetText(const std::string& name,
                      const std::string& null_value = std::string()) const;

  // Finalizes an owned statement; a cursor that does not own one is left alone.
  void Finalize();

 private:
  void CheckVM() const;
  void CheckIndex(int index) const;
  void Release() noexcept;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool at_end_ = true;
  int columns_ = 0;
  bool owns_ = false;
};

// A whole result held in memory: a header row of column names, then the rows,
// every value a text or NULL.
class CppSQLite3Table {
 public:
  CppSQLite3Table() = default;
  CppSQLite3Table(char** results, int rows, int columns)
      : results_(results), rows_(rows), columns_(columns) {}
  CppSQLite3Table(CppSQLite3Table&& other) noexcept;
  CppSQLite3Table& operator=(CppSQLite3Table&& other) noexcept;
  CppSQLite3Table(const CppSQLite3Table&) = delete;
  CppSQLite3Table& operator=(const CppSQLite3Table&) = delete;
  virtual ~CppSQLite3Table();

  int RowCount() const;
  void SetRow(int row);
  bool IsNull(const std::string& name) const;
  std::string GetText(const std::string& name,
                      const std::string& null_value = std::string()) const;
  // The text converted as the C library's decimal conversion does.
  int32_t GetInt(const std::string& name, int32_t null_value = 0) const;
  int64_t GetInt64(const std::string& name, int64_t null_value = 0) const;
  void Finalize();

 private:
  void CheckResults() const;
  // The current row's value of the named column, or null.
  const char* Value(const std::string& name) const;

  char** results_ = nullptr;
  int rows_ = 0;
  int columns_ = 0;
  int current_ = 0;
};
