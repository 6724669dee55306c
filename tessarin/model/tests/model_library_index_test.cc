/*
 * Runs index passes on the libraries of a corpus fixture and checks which entries each pass hands
 * out. StartGetNotIndexedCorpus opens a pass at the library's index time, repeated
 * GetNotIndexedCorpus calls page through the newer entries by modify time and then LocalID, and
 * EndGetNotIndexedCorpus closes it by storing a new index time. IsIndexFinished reports whether
 * entries past that time remain. The index time lives both in table Library and in the model's
 * memory, so several tests read it from both places.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tessarin/model/tests/corpus_fixture.h"
#include "testing/log_capture.h"

using tessarin::CCorpusConnGuard;
using tessarin::CorpusKind;
using tessarin::WithCorpusConn;

namespace {

using model_test::CorpusFixture;
using model_test::Entry;
using tessarin::kLibraryNotLoaded;

class IndexPass : public CorpusFixture {
 protected:
  // Pages through a whole pass; the LocalIDs in the order fetched.
  std::vector<int> FetchAll(int library, int page_size) {
    std::vector<int> ids;
    std::vector<CorpusRecord> page;
    // The bound ends a pass that would never return 0; the caller's comparison then fails and the
    // test does not hang.
    for (int n = 0; n < 1000; ++n) {
      // GetNotIndexedCorpus appends to the list it is given, so without this clear the ids of
      // earlier pages would be collected again.
      page.clear();
      // A negative result is a storage error. It is recorded as a failure and also ends the loop,
      // so the ids fetched until then are still returned.
      int got = model_.GetNotIndexedCorpus(library, page, page_size);
      EXPECT_GE(got, 0);
      if (got <= 0) break;
      for (const CorpusRecord& r : page) ids.push_back(r.LocalID);
    }
    return ids;
  }
  // Reads the table row rather than the model's copy. A missing row gives -1, which keeps it apart
  // from a stored time of 0.
  int64_t StoredIndexTime(int library) {
    std::vector<LibraryRecord> rows = Rows("LocalID = " + std::to_string(library));
    return rows.empty() ? -1 : rows[0].IndexTime;
  }
};

TEST_F(IndexPass, FetchesOnlyEntriesNewerThanTheIndexTime) {
  // With the index time at 100, the entries at 50 and at exactly 100 are out and the two at 150
  // are in, so the comparison is a strict one.
  ASSERT_EQ(model_.ModifyLibraryIndexTime(lib_a_, 100), 1);
  Put(Entry(lib_a_, "old", "x", "", 1, 50));
  Put(Entry(lib_a_, "indexed at the index time", "x", "", 1, 100));
  const int e1 = Put(Entry(lib_a_, "new1", "x", "", 1, 150));
  const int e2 = Put(Entry(lib_a_, "new2", "x", "", 1, 150));
  Put(Entry(lib_b_, "other library", "x", "", 1, 150));
  EXPECT_FALSE(model_.IsIndexFinished(lib_a_));

  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_), 1);
  // The list starts with one blank record, so a size of 3 after fetching 2 shows that the call
  // appends.
  std::vector<CorpusRecord> page{CorpusRecord()};
  ts_testing::LogCapture log;
  EXPECT_EQ(model_.GetNotIndexedCorpus(lib_a_, page, 10), 2);
  EXPECT_TRUE(log.Contains("Get Not Indexed Corpus Count = 2"));
  ASSERT_EQ(page.size(), 3u) << "the page is appended to the caller's list";
  EXPECT_EQ(page[1].LocalID, e1);
  EXPECT_EQ(page[2].LocalID, e2);
  // The pass remembers the last key it handed out, here time 150 with id e2, and nothing follows
  // it.
  EXPECT_EQ(model_.GetNotIndexedCorpus(lib_a_, page, 10), 0);
  EXPECT_EQ(model_.EndGetNotIndexedCorpus(lib_a_, 150), 2);
  EXPECT_EQ(StoredIndexTime(lib_a_), 150);
  LibraryRecord mapped;
  ASSERT_EQ(model_.GetLibrary(lib_a_, mapped), 0);
  EXPECT_EQ(mapped.IndexTime, 150);
  EXPECT_TRUE(model_.IsIndexFinished(lib_a_));
}

TEST_F(IndexPass, AnOlderEndTimeStoresNothing) {
  ASSERT_EQ(model_.ModifyLibraryIndexTime(lib_a_, 100), 1);
  Put(Entry(lib_a_, "new", "x", "", 1, 150));
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_), 1);
  EXPECT_EQ(FetchAll(lib_a_, 10).size(), 1u);
  // 99 lies before the stored 100, so the time never moves back. The result is 0 although one
  // entry was fetched.
  EXPECT_EQ(model_.EndGetNotIndexedCorpus(lib_a_, 99), 0);
  EXPECT_EQ(StoredIndexTime(lib_a_), 100);
  EXPECT_FALSE(model_.IsIndexFinished(lib_a_));
  // The state was reset: a new pass starts from the library's time again.
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_), 1);
  EXPECT_EQ(FetchAll(lib_a_, 10).size(), 1u);
  EXPECT_EQ(model_.EndGetNotIndexedCorpus(lib_a_, 150), 1);
}

// With no change during the pass, key pages are the pages of the same
// ordering read by offset.
TEST_F(IndexPass, PagesMatchOffsetPagingWhenNothingChanges) {
  // The times 200 to 203 repeat, with six entries at 200 (i = 0, 4, 8, 12, 16, 20). The first page
  // of 5 therefore ends inside that group, and the next page has to go on by LocalID within the
  // same second.
  for (int i = 0; i < 23; ++i) Put(Entry(lib_a_, "e" + std::to_string(i), "x", "", 1, 200 + i % 4));
  std::vector<CorpusRecord> by_offset;
  // Offsets 0 to 25 make six reads; the fifth returns the last 3 of the 23 rows and the sixth
  // returns none.
  for (int offset = 0; offset < 30; offset += 5) {
    WithCorpusConn(CorpusKind::kTerm, [&](CppSQLite3DB* db) {
      return corpus_.SelectCorpus(
          db, "LibraryLocalID = ? and LocalModifyTime > ? order by LocalModifyTime, LocalID limit ? offset ?",
          {int64_t{lib_a_}, int64_t{0}, int64_t{5}, int64_t{offset}}, by_offset);
    });
  }
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_), 1);
  std::vector<int> keyed = FetchAll(lib_a_, 5);
  ASSERT_EQ(keyed.size(), by_offset.size());
  for (size_t i = 0; i < keyed.size(); ++i) EXPECT_EQ(keyed[i], by_offset[i].LocalID) << i;
}

// An entry rewritten after it was fetched moves behind the others; the
// entries it used to precede are still fetched, and it comes again.
TEST_F(IndexPass, AnEntryRewrittenDuringThePassSkipsNoOther) {
  const int first = Put(Entry(lib_a_, "first", "x", "", 1, 150));
  const int second = Put(Entry(lib_a_, "second", "x", "", 1, 160));
  const int third = Put(Entry(lib_a_, "third", "x", "", 1, 170));
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_), 1);
  std::vector<CorpusRecord> page;
  ASSERT_EQ(model_.GetNotIndexedCorpus(lib_a_, page, 1), 1);
  EXPECT_EQ(page[0].LocalID, first);
  CorpusRecord rewrite = Entry(lib_a_, "first, rewritten", "x");
  rewrite.LocalID = first;
  // After the rewrite the order is second, third, first. Paging by offset would now read offset 1
  // and get third, losing second; paging by key goes on after time 150.
  ASSERT_EQ(corpus_.ModifyTermCorpus(rewrite), 1);
  std::vector<int> rest = FetchAll(lib_a_, 1);
  EXPECT_EQ(rest, (std::vector<int>{second, third, first}));
  // The count is of fetches, not of distinct entries: one before the rewrite and three after it,
  // with the first entry counted twice.
  EXPECT_EQ(model_.EndGetNotIndexedCorpus(lib_a_, 170), 4);
}

TEST_F(IndexPass, SentenceLibrariesReadTheSentenceDatabase) {
  // Both entries carry the same library id in different databases, so the result of 1 shows that
  // the library's type picks the database.
  Put(Entry(lib_s_, "sentence", "x", "", 1, 10), CorpusKind::kSent);
  Put(Entry(lib_s_, "term with the same library id", "x", "", 1, 10), CorpusKind::kTerm);
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_s_), 1);
  std::vector<CorpusRecord> page;
  EXPECT_EQ(model_.GetNotIndexedCorpus(lib_s_, page, 10), 1);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].Source, "sentence");
  EXPECT_FALSE(model_.IsIndexFinished(lib_s_));
}

TEST_F(IndexPass, RefusalsOfThePass) {
  ts_testing::LogCapture log;
  EXPECT_EQ(model_.StartGetNotIndexedCorpus(kUnknownLibrary), kLibraryNotLoaded);
  EXPECT_TRUE(log.Contains("Library 999 does not exist in memory!"));
  EXPECT_FALSE(model_.IsIndexFinished(kUnknownLibrary));
  EXPECT_TRUE(log.Contains("IsIndexFinished failed! Library 999 does not exist in memory!"));

  Put(Entry(lib_a_, "e", "x", "", 1, 10));
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_), 1);
  {
    // The two guards hold connections of the term pool, which leaves none for the model. The
    // braces end both guards before the next case.
    CCorpusConnGuard first(CorpusKind::kTerm), second(CorpusKind::kTerm);
    std::vector<CorpusRecord> page;
    EXPECT_EQ(model_.GetNotIndexedCorpus(lib_a_, page, 10), StorageError::kNoCorpusConn);
    EXPECT_FALSE(model_.IsIndexFinished(lib_a_));
    EXPECT_TRUE(log.Contains("IsIndexFinished failed! Get Conn failed!"));
  }
  // A library type without an entry database has no pool.
  LibraryRecord odd = model_test::Lib("odd", 3);
  ASSERT_EQ(Insert(odd), 1);
  // The start succeeds for this library; the missing pool shows at the first fetch.
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(odd.LocalID), 1);
  std::vector<CorpusRecord> page;
  EXPECT_EQ(model_.GetNotIndexedCorpus(odd.LocalID, page, 10), StorageError::kNoCorpusConn);
}

// The index time's own second can be read again, in key order, paged like
// the rest; entries older than that second stay out.
TEST_F(IndexPass, APassCanReadTheIndexSecondAgain) {
  ASSERT_EQ(model_.ModifyLibraryIndexTime(lib_a_, 100), 1);
  Put(Entry(lib_a_, "older", "x", "", 1, 99));
  const int at1 = Put(Entry(lib_a_, "at the index time", "x", "", 1, 100));
  const int at2 = Put(Entry(lib_a_, "also at it", "x", "", 1, 100));
  const int newer = Put(Entry(lib_a_, "newer", "x", "", 1, 101));
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_, true), 1);
  // Pages of 2 put both entries of second 100 on the first page, so the second page has to cross
  // to 101.
  EXPECT_EQ(FetchAll(lib_a_, 2), (std::vector<int>{at1, at2, newer}));
  EXPECT_EQ(model_.EndGetNotIndexedCorpus(lib_a_, 101), 3);
  // Without it, and after an end, a pass starts after the index time.
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_), 1);
  EXPECT_TRUE(FetchAll(lib_a_, 2).empty());
}

// A lost index: every library of the type, loaded or not, reads all its
// entries again at its next pass, and the pass's end replaces the mark.
TEST_F(IndexPass, ResetIndexTimesMarksEveryLibraryOfTheType) {
  // Status 16 keeps this library out of the model's map, so it stands for the libraries that are
  // not loaded.
  LibraryRecord gone = model_test::Lib("gone", 1, 32, 16);
  ASSERT_EQ(Insert(gone), 1);
  ASSERT_EQ(model_.ModifyLibraryIndexTime(lib_a_, 150), 1);
  ASSERT_EQ(model_.ModifyLibraryIndexTime(lib_s_, 150), 1);
  // A strict comparison with an index time of 0 would leave this entry out, so the mark must
  // differ from 0 for it to be fetched.
  const int at0 = Put(Entry(lib_a_, "never stamped", "x", "", 1, 0));
  const int at100 = Put(Entry(lib_a_, "indexed", "x", "", 1, 100));
  const int at150 = Put(Entry(lib_a_, "indexed too", "x", "", 1, 150));
  ASSERT_TRUE(model_.IsIndexFinished(lib_a_));

  // The three rows are lib_a_, lib_b_ and the unloaded one; lib_s_ has another type and keeps 150.
  EXPECT_EQ(model_.ResetIndexTimes(1), 3);
  for (int id : {lib_a_, lib_b_, gone.LocalID})
    EXPECT_EQ(StoredIndexTime(id), CModelLibrary::kIndexTimeLost) << id;
  EXPECT_EQ(StoredIndexTime(lib_s_), 150);
  LibraryRecord mapped;
  ASSERT_EQ(model_.GetLibrary(lib_a_, mapped), 0);
  EXPECT_EQ(mapped.IndexTime, CModelLibrary::kIndexTimeLost);
  ASSERT_EQ(model_.GetLibrary(lib_s_, mapped), 0);
  EXPECT_EQ(mapped.IndexTime, 150);
  EXPECT_FALSE(model_.IsIndexFinished(lib_a_));
  // The connection skips syncing again afterwards.
  CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->QueryScalar("PRAGMA synchronous;"), 0);
  // Given back here because a held connection keeps ResetIndexTimes from the table, as the busy
  // test below shows.
  CConnectionPool::ReleaseLibraryConn();

  // Neither round ends its pass, so the second start has to drop the first one's position. The end
  // below returns 3 and not 6, since counting begins at the latest start.
  for (bool reread : {false, true}) {
    ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_a_, reread), 1);
    EXPECT_EQ(FetchAll(lib_a_, 2), (std::vector<int>{at0, at100, at150})) << reread;
  }
  EXPECT_EQ(model_.EndGetNotIndexedCorpus(lib_a_, 150), 3);
  EXPECT_EQ(StoredIndexTime(lib_a_), 150);
  EXPECT_TRUE(model_.IsIndexFinished(lib_a_));
  // A library without entries ends its pass at 0, which is no mark.
  ASSERT_EQ(model_.StartGetNotIndexedCorpus(lib_b_, true), 1);
  EXPECT_TRUE(FetchAll(lib_b_, 2).empty());
  // The 0 here means that nothing was fetched, not that nothing was stored: the time moves from
  // the mark to 0.
  EXPECT_EQ(model_.EndGetNotIndexedCorpus(lib_b_, 0), 0);
  EXPECT_EQ(StoredIndexTime(lib_b_), 0);
}

TEST_F(IndexPass, ResetIndexTimesLeavesMemoryWhenTheTableStaysBusy) {
  int pauses = 0;
  // Replaces the pool's waiting with a counter, so the retries take no real time and can be seen
  // to have happened.
  CConnectionPool::SetSleeper([&](std::chrono::milliseconds) { ++pauses; });
  CppSQLite3DB* held = CConnectionPool::GetLibraryConn();
  ASSERT_NE(held, nullptr);
  // The connection is still held by this test, so the retries run out. Memory must then keep its
  // old time, or it would disagree with the table.
  EXPECT_EQ(model_.ResetIndexTimes(1), StorageError::kLibraryConnBusy);
  CConnectionPool::ReleaseLibraryConn();
  EXPECT_GT(pauses, 0);
  LibraryRecord mapped;
  ASSERT_EQ(model_.GetLibrary(lib_a_, mapped), 0);
  EXPECT_EQ(mapped.IndexTime, 0);
  EXPECT_EQ(StoredIndexTime(lib_a_), 0);
}

}  // namespace
