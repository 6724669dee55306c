// Holds one pooled entry connection for one model operation and gives it
// back to its pool on every path out of the scope.
#pragma once

#include "tessarin/model/connection_pool.h"

namespace tessarin {

// The two entry databases; the values are the library types that use them.
enum class CorpusKind { kTerm = 1, kSent = 2 };

// The entry database of a library type; false for a type without one.
inline bool CorpusKindOfType(int library_type, CorpusKind* kind) {
  if (library_type != 1 && library_type != 2) return false;
  *kind = static_cast<CorpusKind>(library_type);
  return true;
}

class CCorpusConnGuard {
 public:
  explicit CCorpusConnGuard(CorpusKind kind)
      : kind_(kind),
        db_(kind == CorpusKind::kTerm ? CConnectionPool::GetTermConn()
                                      : CConnectionPool::GetSentConn()) {}
  ~CCorpusConnGuard() {
    if (!db_) return;
    if (kind_ == CorpusKind::kTerm)
      CConnectionPool::ReleaseTermConn(db_);
    else
      CConnectionPool::ReleaseSentConn(db_);
  }
  CCorpusConnGuard(const CCorpusConnGuard&) = delete;
  CCorpusConnGuard& operator=(const CCorpusConnGuard&) = delete;

  // Null when the pool had no free connection.
  CppSQLite3DB* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  CorpusKind kind_;
  CppSQLite3DB* db_;
};

// Runs `body` on a connection of the pool of `kind` and gives it back; -200
// when the pool had none free.
template <typename Body>
int WithCorpusConn(CorpusKind kind, Body&& body) {
  CCorpusConnGuard conn(kind);
  if (!conn) return StorageError::kNoCorpusConn;
  return body(conn.get());
}

}  // namespace tessarin
