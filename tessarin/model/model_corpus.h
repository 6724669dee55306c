// The agent's model of term and sentence entries over table SyncData.
//
// It holds no state; callers make an instance where they need one.
#pragma once

#include "model/corpus_record.h"
#include "model/cppsqlite3.h"

class CModelCorpus {
 public:
  // Creates or completes the tables of an entry database and sets its schema
  // version to 1. Statements run one by one without a transaction, so a
  // failure keeps what ran before it; it is logged, and the version stays
  // unset so that the next start tries again.
  static void CreateTable(CppSQLite3DB* db);
};
