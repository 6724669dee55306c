// Filling a library with entries through the entry model's batch add, for
// tests of the code that reads them back (the indexer, the rebuild).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/model_corpus.h"

namespace model_test {

// Adds `count` entries to `library` (of `type`, 1 term or 2 sentence) in one
// transaction, as a batch add does (all stamped with the current time);
// their LocalIDs in order.
inline std::vector<int> BatchPutEntries(CModelCorpus& corpus, int library, int type, int count,
                                        const std::function<std::string(int)>& source,
                                        const std::function<std::string(int)>& target) {
  std::vector<CorpusRecord> records(count);
  for (int i = 0; i < count; ++i) {
    records[i].LibraryLocalID = library;
    records[i].Source = source(i);
    records[i].Target = target(i);
    records[i].CreatorID = "u1";
  }
  int added = type == 1 ? corpus.BatchAddTermCorpus(records) : corpus.BatchAddSentCorpus(records);
  EXPECT_EQ(added, count);
  std::vector<CorpusRecord> rows;
  tessarin::WithCorpusConn(type == 1 ? tessarin::CorpusKind::kTerm : tessarin::CorpusKind::kSent,
                           [&](CppSQLite3DB* db) {
                             return corpus.SelectCorpus(db, "LibraryLocalID = ? order by LocalID",
                                                        {int64_t{library}}, rows);
                           });
  std::vector<int> ids;
  for (const CorpusRecord& r : rows) ids.push_back(r.LocalID);
  return ids;
}

}  // namespace model_test
