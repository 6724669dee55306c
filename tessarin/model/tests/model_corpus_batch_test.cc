/*
 * Feeds batches of entries to the corpus model on a real SQLite database and checks the return
 * code, the rows left behind and the library's count. The parameterised cases go through
 * BatchAddTermCorpus, which takes no connection from its caller, while the two full-disk tests
 * hold a guarded connection, cap its page count and pass it to the call. Rows written beforehand
 * with Put do not raise the library's count, so the count seen afterwards comes from the batch
 * alone.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "tessarin/model/tests/corpus_fixture.h"
#include "testing/log_capture.h"

using tessarin::CCorpusConnGuard;
using tessarin::CorpusKind;

namespace {

using model_test::CorpusFixture;
using model_test::Entry;
using tessarin::kCorpusBatchFailed;
using tessarin::kLibraryNotLoaded;

struct BatchCase {
  const char* title;
  // Pairs already live in library A.
  std::vector<std::pair<const char*, const char*>> existing;
  std::vector<std::pair<const char*, const char*>> batch;
  bool unknown_library;
  // A positive value is the number of entries added; otherwise it is the failure code. Adding
  // nothing counts as failure, even for an empty batch.
  int expected_rc;
  // Counts the whole table, rows from existing included: one live pair plus two of three batch
  // entries gives 3.
  int rows_after;
};

std::vector<BatchCase> BatchCases() {
  return {
      {"one repeat of a live pair", {{"a", "b"}}, {{"a", "b"}, {"c", "d"}, {"e", "f"}}, false, 2, 3},
      {"a pair repeated inside the batch", {}, {{"c", "d"}, {"C", "D"}, {"e", "f"}}, false, 2, 2},
      {"an empty text is skipped", {}, {{"a", ""}, {"c", "d"}}, false, 1, 1},
      {"repeats only", {{"a", "b"}}, {{"a", "b"}, {"A", "B"}}, false, kCorpusBatchFailed, 1},
      {"empty batch", {}, {}, false, kCorpusBatchFailed, 0},
      {"unknown library", {}, {{"a", "b"}, {"c", "d"}}, true, kLibraryNotLoaded, 0},
  };
}

class Batches : public CorpusFixture, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(Batches, AddsWhatTheRulesLet) {
  const BatchCase& c = GetParam();
  for (const auto& [s, t] : c.existing) Put(Entry(lib_a_, s, t, "", 1, 10));
  const int library = c.unknown_library ? kUnknownLibrary : lib_a_;
  std::vector<CorpusRecord> batch;
  for (const auto& [s, t] : c.batch) batch.push_back(Entry(library, s, t));
  ts_testing::LogCapture log;
  EXPECT_EQ(corpus_.BatchAddTermCorpus(batch), c.expected_rc) << c.title;
  EXPECT_EQ(RowCount(), c.rows_after) << c.title;
  // Relies on the failure codes not being positive, so a failed batch expects an unchanged count
  // of 0.
  const int added = c.expected_rc > 0 ? c.expected_rc : 0;
  EXPECT_EQ(model_.GetLibraryCount(lib_a_), added) << c.title;
  EXPECT_EQ(TableCount(lib_a_), added) << c.title;
  if (c.expected_rc == kCorpusBatchFailed) {
    EXPECT_TRUE(log.Contains("Batch Add Corpus failed!")) << c.title;
  }
  // Every record is stamped new with one time.
  if (c.expected_rc > 0) {
    // The call writes the stamps back into the caller's records, and skipped ones get them too: in
    // the first case the repeated pair a/b is checked as well.
    for (const CorpusRecord& r : batch) {
      EXPECT_EQ(r.SyncStatus, 1);
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.CreateTime, batch.front().CreateTime);
      EXPECT_EQ(r.LocalModifyTime, r.CreateTime);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Batches, ::testing::ValuesIn(BatchCases()));

// A full disk makes SQLite end the batch's transaction itself. The batch
// stops with the error instead of writing the rest outside any transaction.
TEST_F(CorpusFixture, FullDiskEndsTheBatchWithNothingStored) {
  CCorpusConnGuard conn(CorpusKind::kTerm);
  ASSERT_TRUE(conn);
  CppSQLite3DB* db = conn.get();
  const int pages = db->QueryScalar("PRAGMA page_count");
  // Four spare pages of SQLite's default 4096 bytes hold 16384 bytes, far less than the 6 x 6000
  // characters of the large records.
  db->QueryScalar("PRAGMA max_page_count = " + std::to_string(pages + 4));
  std::vector<CorpusRecord> batch;
  // The large records fill the file; the small ones behind them would fit.
  for (int i = 0; i < 6; ++i)
    batch.push_back(Entry(lib_a_, "big" + std::to_string(i), std::string(6000, 'x')));
  for (int i = 0; i < 6; ++i) batch.push_back(Entry(lib_a_, "s" + std::to_string(i), "t"));
  ts_testing::LogCapture log;
  EXPECT_EQ(corpus_.BatchAddCorpus(db, batch), SQLiteErrorToCode(SQLITE_FULL));  // SQLITE_FULL
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(db->QueryScalar("select count(*) from SyncData"), 0);
  EXPECT_TRUE(log.Contains("SQLITE_FULL"));
  // The connection works on once space is back.
  db->QueryScalar("PRAGMA max_page_count = 1000000");
  // The key s0 was also in the failed batch, so its acceptance shows that no trace of it stayed
  // behind as a live pair.
  std::vector<CorpusRecord> again{Entry(lib_a_, "s0", "t")};
  EXPECT_EQ(corpus_.BatchAddCorpus(db, again), 1);
}

// A full disk during a single add rolls it back and reports the error.
TEST_F(CorpusFixture, FullDiskFailsTheAddAndLeavesNoTransaction) {
  CCorpusConnGuard conn(CorpusKind::kTerm);
  ASSERT_TRUE(conn);
  CppSQLite3DB* db = conn.get();
  const int pages = db->QueryScalar("PRAGMA page_count");
  // With no page to spare, a text of 20000 characters cannot get the extra pages it needs.
  db->QueryScalar("PRAGMA max_page_count = " + std::to_string(pages));
  CorpusRecord r = Entry(lib_a_, "big", std::string(20000, 'x'));
  EXPECT_EQ(corpus_.AddCorpus(db, r), SQLiteErrorToCode(SQLITE_FULL));
  EXPECT_FALSE(db->InTransaction());
  // The caller must not be left with an id for a row that was rolled back.
  EXPECT_EQ(r.LocalID, 0);
  EXPECT_EQ(db->QueryScalar("select count(*) from SyncData"), 0);
}

}  // namespace
