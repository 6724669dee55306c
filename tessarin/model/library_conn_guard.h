// Holds the single library connection for one model operation and gives it
// back on every path out of the scope.
#pragma once

#include "tessarin/model/connection_pool.h"

namespace tessarin {

class CLibraryConnGuard {
 public:
  // Owns `db`, the library connection as CModelLibrary::GetConn handed it
  // out (null when it stayed busy).
  explicit CLibraryConnGuard(CppSQLite3DB* db) : db_(db) {}
  ~CLibraryConnGuard() {
    if (db_) CConnectionPool::ReleaseLibraryConn();
  }
  CLibraryConnGuard(const CLibraryConnGuard&) = delete;
  CLibraryConnGuard& operator=(const CLibraryConnGuard&) = delete;

  // Null when the connection could not be had.
  CppSQLite3DB* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

  // Gives the connection back before the scope ends.
  void Release() {
    if (db_) CConnectionPool::ReleaseLibraryConn();
    db_ = nullptr;
  }

 private:
  CppSQLite3DB* db_;
};

}  // namespace tessarin
