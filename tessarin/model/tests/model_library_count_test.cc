/*
 * Checks that library counts, versions and index times reach both the library map in memory and
 * the library table, by reading the two copies separately after each call. Deleting a row behind
 * the model's back makes the table write fail, which shows whether a setter changes memory before
 * or after the table. The last tests cover counting a library's entries in the corpus tables and
 * parsing the list of selected library ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarin/model/tests/corpus_fixture.h"
#include "testing/log_capture.h"

using tessarin::CCorpusConnGuard;
using tessarin::CorpusKind;

namespace {

using model_test::CorpusFixture;
using model_test::Entry;
using tessarin::kLibraryCountPlusFailed;
using tessarin::kLibraryCountSubFailed;
using tessarin::kLibraryModifyFailed;
using tessarin::kLibraryNotLoaded;

class LibraryCounts : public CorpusFixture {
 protected:
  LibraryRecord Stored(int library) {
    std::vector<LibraryRecord> rows = Rows("LocalID = " + std::to_string(library));
    EXPECT_EQ(rows.size(), 1u);
    // EXPECT_EQ does not end the function, so a missing row must not be indexed.
    return rows.empty() ? LibraryRecord() : rows[0];
  }
  LibraryRecord Mapped(int library) {
    LibraryRecord r;
    EXPECT_EQ(model_.GetLibrary(library, r), 0);
    return r;
  }
  // A library in memory whose row is gone.
  int Orphan() {
    LibraryRecord r = model_test::Lib("orphan");
    EXPECT_EQ(Insert(r), 1);
    CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
    // The row is deleted by plain SQL, so the model does not notice and still finds the library in
    // memory.
    db->Execute("delete from Library where LocalID = " + std::to_string(r.LocalID));
    // The connection must go back before the test goes on, because the model's own count writes
    // need it.
    CConnectionPool::ReleaseLibraryConn();
    return r.LocalID;
  }
};

TEST_F(LibraryCounts, AddAndSubtractInMemoryAndTable) {
  // The count runs 0 + 3 - 1 = 2 here, and 2 - 5 = -3 further down.
  EXPECT_EQ(model_.AddLibraryCount(lib_a_, 3), 1);
  EXPECT_EQ(model_.DelLibraryCount(lib_a_, 1), 1);
  EXPECT_EQ(Mapped(lib_a_).Count.load(), 2);
  EXPECT_EQ(Stored(lib_a_).Count.load(), 2);
  // Nothing keeps the count from going below 0.
  EXPECT_EQ(model_.DelLibraryCount(lib_a_, 5), 1);
  EXPECT_EQ(Mapped(lib_a_).Count.load(), -3);
  EXPECT_EQ(Stored(lib_a_).Count.load(), -3);
}

TEST_F(LibraryCounts, MissingRowsGiveTheirCodes) {
  const int orphan = Orphan();
  ts_testing::LogCapture log;
  // Both calls fail on the table, yet memory moves from 0 to 2 and then to 1, so a failure code
  // does not mean that nothing changed.
  EXPECT_EQ(model_.AddLibraryCount(orphan, 2), kLibraryCountPlusFailed);
  EXPECT_TRUE(log.Contains("Library " + std::to_string(orphan) + " count plus 2 failed!"));
  EXPECT_EQ(model_.DelLibraryCount(orphan, 1), kLibraryCountSubFailed);
  EXPECT_TRUE(log.Contains("Library " + std::to_string(orphan) + " count sub 1 failed!"));
  // The memory was changed first and keeps the change.
  EXPECT_EQ(Mapped(orphan).Count.load(), 1);
  // A library missing from memory gives the same code as one whose row is gone, so callers cannot
  // tell the two apart by it.
  EXPECT_EQ(model_.AddLibraryCount(kUnknownLibrary, 1), kLibraryCountPlusFailed);

  EXPECT_EQ(model_.ModifyLibraryCount(orphan, 7), kLibraryModifyFailed);
  EXPECT_EQ(Mapped(orphan).Count.load(), 1) << "the count is set in memory only after the table";
  EXPECT_EQ(model_.ModifyLibraryIndexTime(orphan, 500), kLibraryModifyFailed);
  EXPECT_TRUE(log.Contains("Modify Library " + std::to_string(orphan) + " IndexTime failed!"));
  EXPECT_EQ(Mapped(orphan).IndexTime, 500) << "the index time is set in memory first";
  EXPECT_EQ(model_.ModifyLibraryLastUpdateVersion(orphan, 9), kLibraryModifyFailed);
  EXPECT_TRUE(
      log.Contains("Modify Library LastUpdateVersion" + std::to_string(orphan) + " failed!"));
  // Like the index time, the version is kept in memory although its table write failed.
  EXPECT_EQ(Mapped(orphan).LastUpdateVersion, 9);
}

TEST_F(LibraryCounts, SettersWriteWhereTheyShould) {
  EXPECT_EQ(model_.ModifyLibraryCount(lib_a_, 41), 1);
  // Neither 1 << 35 here nor 1 << 33 below fits in 32 bits; cut to that width, both would come
  // back as 0.
  EXPECT_EQ(model_.ModifyLibraryLastUpdateVersion(lib_a_, int64_t{1} << 35), 1);
  EXPECT_EQ(model_.ModifyLibraryIndexTime(lib_a_, int64_t{1} << 33), 1);
  model_.SetLibraryServerCount(lib_a_, 77);
  model_.SetLastSyncTime(lib_a_, 1234567);
  // Setting the time of an unknown library is quietly ignored, and reading it back below gives 0.
  model_.SetLastSyncTime(kUnknownLibrary, 1);

  const LibraryRecord stored = Stored(lib_a_), mapped = Mapped(lib_a_);
  EXPECT_EQ(stored.Count.load(), 41);
  EXPECT_EQ(mapped.Count.load(), 41);
  EXPECT_EQ(stored.LastUpdateVersion, int64_t{1} << 35);
  EXPECT_EQ(mapped.LastUpdateVersion, int64_t{1} << 35);
  EXPECT_EQ(stored.IndexTime, int64_t{1} << 33);
  EXPECT_EQ(mapped.IndexTime, int64_t{1} << 33);
  EXPECT_EQ(mapped.ServerCount, 77);
  EXPECT_EQ(model_.GetLastSyncTime(lib_a_), 1234567);
  EXPECT_EQ(model_.GetLastSyncTime(kUnknownLibrary), 0);
}

TEST_F(LibraryCounts, CorpusCountCountsEveryRowOfTheLibrary) {
  Put(Entry(lib_a_, "live", "x", "", 1, 10));
  // Rows with status 16 still count, so lib_a_ comes to 2. The entry in lib_b_ and the sentence
  // entry do not add to it.
  Put(Entry(lib_a_, "removed", "x", "S1", 16, 10));
  Put(Entry(lib_b_, "elsewhere", "x", "", 1, 10));
  Put(Entry(lib_s_, "sentence", "x", "", 1, 10), CorpusKind::kSent);
  ts_testing::LogCapture log;
  EXPECT_EQ(model_.GetCorpusCount(lib_a_), 2);
  EXPECT_TRUE(log.Contains("Library " + std::to_string(lib_a_) + " Corpus Count = 2"));
  EXPECT_EQ(model_.GetCorpusCount(lib_s_), 1);
  EXPECT_EQ(model_.GetCorpusCount(kUnknownLibrary), kLibraryNotLoaded);
  LibraryRecord odd = model_test::Lib("odd", 3);
  ASSERT_EQ(Insert(odd), 1);
  EXPECT_EQ(model_.GetCorpusCount(odd.LocalID), StorageError::kNoCorpusConn);
  // The two guards use up the term connections, so the count gets none and answers with an error
  // code instead of waiting for one.
  CCorpusConnGuard first(CorpusKind::kTerm), second(CorpusKind::kTerm);
  EXPECT_EQ(model_.GetCorpusCount(lib_a_), StorageError::kNoCorpusConn);
}

TEST_F(LibraryCounts, SelectedSetTakesTheNonZeroPieces) {
  // The empty piece and "x" both read as 0 and are dropped, leaving 12 and 7, which the snapshot
  // returns in ascending order.
  EXPECT_EQ(model_.SetSelectedLibIDs("12,,x,7"), 2);
  EXPECT_EQ(model_.GetSelectedLibQueue().Snapshot(), (std::vector<int32_t>{7, 12}));
  // Each call replaces the set; leading digits count as the C library reads them.
  EXPECT_EQ(model_.SetSelectedLibIDs("3abc,0,-4, 5,99999999999"), 3);
  // "3abc" gives 3 and " 5" gives 5, the 0 is dropped, and 99999999999 is left out because it does
  // not fit in 32 bits.
  EXPECT_EQ(model_.GetSelectedLibQueue().Snapshot(), (std::vector<int32_t>{-4, 3, 5}));
  EXPECT_EQ(model_.SetSelectedLibIDs(""), 0);
  EXPECT_TRUE(model_.GetSelectedLibQueue().Snapshot().empty());
}

}  // namespace
