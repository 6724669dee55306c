// Batch sizes, timed by an injected clock, and the batch calls themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tessarin/indexer/tests/indexer_fixture.h"

namespace {

using indexer_test::IndexerFixture;
using QVCLI_AGENT::CIndexer;

struct SizeCase {
  const char* name;
  int entries;        // in the library, all in the first page
  int64_t batch_ms;   // what the clock says the batch took
  int next_page;      // the page size asked for next
};

class BatchSize : public IndexerFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BatchSize, TheNextPageIsWhatTheLastBatchWouldHaveDoneInOneSecond) {
  const SizeCase& c = GetParam();
  for (int i = 0; i < c.entries; ++i)
    Put(term_lib_, 1, "t" + std::to_string(i), "u" + std::to_string(i), 10);
  int64_t now = 0;
  clock_ = [&now, &c] { return now += c.batch_ms; };
  Serve({LibIndexParam{term_lib_, 1}});
  EXPECT_EQ(model_.PageSizes(), (std::vector<int>{1000, c.next_page}));
}

INSTANTIATE_TEST_SUITE_P(
    Indexer, BatchSize,
    ::testing::Values(SizeCase{"FiveHundredIn250ms", 500, 250, 2000},
                      SizeCase{"ZeroMsCountsAsOne", 5, 0, 5000},
                      SizeCase{"ThreeIn4000msGivesTheFirstSize", 3, 4000, 1000},
                      SizeCase{"AFastFullPageIsCapped", 1000, 0, 10000},
                      SizeCase{"SlowEnoughToShrink", 1000, 4000, 250}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST(NextBatchSize, IsComputedIn64BitsAndCapped) {
  EXPECT_EQ(CIndexer::NextBatchSize(500, 250), 2000);
  EXPECT_EQ(CIndexer::NextBatchSize(9999, 1000), 9999);
  EXPECT_EQ(CIndexer::NextBatchSize(10000, 999), CIndexer::kMaxBatchSize);
  // 3 000 000 x 1000 does not fit 32 bits.
  EXPECT_EQ(CIndexer::NextBatchSize(3000000, 1), CIndexer::kMaxBatchSize);
  EXPECT_EQ(CIndexer::NextBatchSize(0, 5), CIndexer::kFirstBatchSize);
  EXPECT_EQ(CIndexer::NextBatchSize(1, -3), 1000) << "a clock that went back counts as 1 ms";
}

// The sizes live as long as the thread, one per kind: a term pass does not
// change the sentence size, and the next term pass starts where the last
// term batch left it.
TEST_F(IndexerFixture, BatchSizesAreKeptPerKindForTheThreadsLife) {
  for (int i = 0; i < 500; ++i) Put(term_lib_, 1, "t" + std::to_string(i), "u", 10);
  Put(sent_lib_, 2, "one sentence", "ein Satz", 10);
  int64_t now = 0;
  clock_ = [&now] { return now += 250; };
  // One thread serves all three.
  Serve({LibIndexParam{term_lib_, 1}, LibIndexParam{sent_lib_, 2}, LibIndexParam{term_lib_, 1}});
  // term: 1000 (500 found, 250 ms), then 2000; sentence: 1000 (1 found,
  // 250 ms), then 4; term again from 2000 (the boundary second again: 500).
  EXPECT_EQ(model_.PageSizes(), (std::vector<int>{1000, 2000, 1000, 4, 2000, 2000}));
}

class BatchCall : public IndexerFixture {
 protected:
  CorpusRecord Record(int library, int local_id, int status, int64_t time) {
    CorpusRecord r;
    r.LibraryLocalID = library;
    r.LocalID = local_id;
    r.Source = "source " + std::to_string(local_id);
    r.Target = "target " + std::to_string(local_id);
    r.Status = status;
    r.LocalModifyTime = time;
    return r;
  }
};

TEST_F(BatchCall, RaisesMaxTimeToTheNewestRecordAndEmptiesTheRecords) {
  CIndexer& indexer = NewIndexer();
  std::vector<CorpusRecord> records = {Record(term_lib_, 1, 1, 30), Record(term_lib_, 2, 1, 70),
                                       Record(term_lib_, 3, 16, 50)};
  int64_t max_time = 60;
  EXPECT_EQ(indexer.BatchIndexTerm(records, max_time), 0);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(max_time, 70);
  EXPECT_TRUE(TermFound("source 2", 2));
  records = {Record(sent_lib_, 4, 1, 10)};
  max_time = 0;
  EXPECT_EQ(indexer.BatchIndexSent(records, max_time), 0);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(max_time, 10);
  EXPECT_TRUE(SentFound("source 4", 4));
}

// A failed removal keeps the records for the next batch of the pass; any
// other failure empties them. Nothing after the failing record counts.
TEST_F(BatchCall, AFailedSentenceRemovalKeepsTheRecords) {
  CIndexer& indexer = NewIndexer();
  const SembritHandle sent = sent_indexer_;
  sent_indexer_ = 0;  // no indexer: every call fails
  ts_testing::LogCapture log;
  std::vector<CorpusRecord> records = {Record(sent_lib_, 5, 16, 40), Record(sent_lib_, 6, 1, 90)};
  int64_t max_time = 0;
  EXPECT_EQ(indexer.BatchIndexSent(records, max_time), CIndexer::kBatchFailed);
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(max_time, 0);
  EXPECT_TRUE(log.Contains("DeleteSentIndex failed! library_local_id:" +
                           std::to_string(sent_lib_) + " local_id:5"));

  records = {Record(sent_lib_, 6, 1, 90)};
  EXPECT_EQ(indexer.BatchIndexSent(records, max_time), CIndexer::kBatchFailed);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(log.Contains("IndexSent source 6 failed!"));

  sent_indexer_ = sent;

  const DatrieHandle dict = datrie_;
  datrie_ = nullptr;
  records = {Record(term_lib_, 7, 16, 90)};
  EXPECT_EQ(indexer.BatchIndexTerm(records, max_time), CIndexer::kBatchFailed);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(log.Contains("datrie_del_extinfo source 7 failed! extinfo:" +
                           std::to_string(term_lib_) + "_7"));
  datrie_ = dict;
}

}  // namespace
