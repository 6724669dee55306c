// Holds the single library connection for one model operation and gives it
// back on every path out of the scope.
#pragma once

#include "tessarin/common/result_codes.h"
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

 private:
  CppSQLite3DB* db_;
};

// Runs `body` on `db`, the library connection as CModelLibrary::GetConn
// handed it out, and gives it back; -100 when it stayed busy (null). The
// form of the library model's operations that take the connection
// themselves:
//
//   return WithLibraryConn(GetConn("UpdateLibraryID"), [&](CppSQLite3DB* db) {
//     return UpdateLibraryID(db, local_id, library_id);
//   });
template <typename Body>
int WithLibraryConn(CppSQLite3DB* db, Body&& body) {
  CLibraryConnGuard conn(db);
  if (!conn) return StorageError::kLibraryConnBusy;
  return body(conn.get());
}

}  // namespace tessarin
