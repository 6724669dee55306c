// The write transaction in which a sync stores one update page or one
// batch of commit answers: one transaction instead of one per statement,
// and a page that is kept whole or not at all.
#pragma once

#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

class CSyncTransaction {
 public:
  // Begins an immediate transaction, so that the write lock is taken before
  // the first statement and not half-way; throws CppSQLite3Exception.
  explicit CSyncTransaction(CppSQLite3DB* db) : db_(db) {
    db_->Execute("begin IMMEDIATE transaction;");
  }
  // Rolls back what was not committed.
  ~CSyncTransaction() { db_->RollbackIfOpen(); }
  CSyncTransaction(const CSyncTransaction&) = delete;
  CSyncTransaction& operator=(const CSyncTransaction&) = delete;

  // Throws CppSQLite3Exception; the transaction is then rolled back.
  void Commit() { db_->Execute("commit transaction;"); }
  // False once a failing statement of a model operation rolled it back.
  bool Open() const { return db_->InTransaction(); }

 private:
  CppSQLite3DB* db_;
};

}  // namespace tessarin
