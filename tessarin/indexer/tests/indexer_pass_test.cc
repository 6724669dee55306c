// Library passes on real parts: what a pass makes findable, folding, the
// boundary second, quitting half-way.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "tessarin/indexer/tests/indexer_fixture.h"

namespace {

using indexer_test::IndexerFixture;
using std::chrono::seconds;

std::string TermSource(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Term%04d", i);
  return buf;
}
std::string TermTarget(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Begriff%04d", i);
  return buf;
}
std::string SentSource(int i) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Report %d of the northern office lists %d open items", i,
                i * 7 + 3);
  return buf;
}
std::string SentTarget(int i) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Bericht %d des Nordbüros nennt %d offene Posten", i,
                i * 7 + 3);
  return buf;
}

using IndexPass = IndexerFixture;

TEST_F(IndexPass, TwoLibrariesOf2500EntriesBecomeFindable) {
  const std::vector<int> terms = BatchPut(term_lib_, 1, 2500, TermSource, TermTarget);
  const std::vector<int> sents = BatchPut(sent_lib_, 2, 2500, SentSource, SentTarget);
  ASSERT_EQ(terms.size(), 2500u);
  ASSERT_EQ(sents.size(), 2500u);
  EXPECT_FALSE(TermFound(TermSource(0), terms[0]));

  Serve({LibIndexParam{term_lib_, 1}, LibIndexParam{sent_lib_, 2}});

  for (int i = 0; i < 2500; ++i) {
    ASSERT_TRUE(TermFound(TermSource(i), terms[i])) << TermSource(i);
    ASSERT_TRUE(TermFound(TermTarget(i), terms[i])) << TermTarget(i);
  }
  // Every sentence by its source; the targets of a spread of them.
  for (int i = 0; i < 2500; ++i) ASSERT_TRUE(SentFound(SentSource(i), sents[i])) << i;
  for (int i = 0; i < 2500; i += 97) ASSERT_TRUE(SentFound(SentTarget(i), sents[i])) << i;
  // The dictionary was flushed: a fresh one loaded from the folder finds them.
  DatrieHandle reloaded = datrie_dict_create(1 << 30, term_dir_.c_str());
  ASSERT_EQ(datrie_dict_load(reloaded), 0);
  EXPECT_TRUE(TermFound(reloaded, TermTarget(2499), term_lib_, terms[2499]));
  datrie_dict_delete(reloaded);

  // Both passes ended with the entries' time.
  CorpusRecord last;
  ASSERT_EQ(corpus_.GetTermCorpus(terms.back(), last, false), 1);
  EXPECT_EQ(StoredIndexTime(term_lib_), last.LocalModifyTime);
  EXPECT_TRUE(model_.IsIndexFinished(term_lib_));
  EXPECT_TRUE(model_.IsIndexFinished(sent_lib_));
}

TEST_F(IndexPass, CapitalsBeyondAsciiAreFoundByEitherCase) {
  const std::vector<int> ids =
      BatchPut(term_lib_, 1, 1, [](int) { return "Ärger"; }, [](int) { return "ANGER"; });
  const int sent = BatchPut(sent_lib_, 2, 1, [](int) { return "Ärger im Büro"; },
                            [](int) { return "TROUBLE AT THE OFFICE"; })[0];
  Serve({LibIndexParam{term_lib_, 1}, LibIndexParam{sent_lib_, 2}});

  for (const char* query : {"ärger", "ÄRGER", "Ärger", "viel ärger heute"})
    EXPECT_TRUE(TermFound(query, ids[0])) << query;
  EXPECT_TRUE(TermFound("anger", ids[0]));
  TermLookup lookup;
  EXPECT_EQ(datrie_dict_exactsearch(datrie_, "ÄRGER", &lookup), 1);
  EXPECT_TRUE(SentFound("ÄRGER IM BÜRO", sent));
  EXPECT_TRUE(SentFound("ärger im büro", sent));
  // The entry database keeps the case as written.
  CorpusRecord stored;
  ASSERT_EQ(corpus_.GetTermCorpus(ids[0], stored, false), 1);
  EXPECT_EQ(stored.Source, "Ärger");

  // A removal names the texts as stored and still finds the folded key.
  Serve({DelTermParam{term_lib_, ids[0], "Ärger", "ANGER"}});
  EXPECT_FALSE(TermFound("ärger", ids[0]));
  EXPECT_FALSE(TermFound("anger", ids[0]));
}

// An entry written in the second of the last pass's newest entry, after
// that pass read it, is indexed by the next pass; so is a rewrite in that
// second of an entry already indexed.
TEST_F(IndexPass, TheNextPassReadsTheBoundarySecondAgain) {
  const int64_t second = 1700000000;
  const int a = Put(term_lib_, 1, "alpha", "eins", second - 1);
  const int b = Put(term_lib_, 1, "beta", "zwei", second);
  Serve({LibIndexParam{term_lib_, 1}});
  ASSERT_EQ(StoredIndexTime(term_lib_), second);
  ASSERT_TRUE(TermFound("beta", b));

  const int c = Put(term_lib_, 1, "gamma", "drei", second);
  Rewrite(1, a, "alphaneu", "einsneu", 2, second);
  Serve({LibIndexParam{term_lib_, 1}});
  EXPECT_TRUE(TermFound("gamma", c));
  EXPECT_TRUE(TermFound("alphaneu", a));
  EXPECT_TRUE(TermFound("beta", b));
  EXPECT_EQ(StoredIndexTime(term_lib_), second);

  // The same for sentences.
  const int s1 = Put(sent_lib_, 2, "the first sentence here", "der erste Satz", second);
  Serve({LibIndexParam{sent_lib_, 2}});
  const int s2 = Put(sent_lib_, 2, "another line entirely", "eine andere Zeile", second);
  Serve({LibIndexParam{sent_lib_, 2}});
  EXPECT_TRUE(SentFound("the first sentence here", s1));
  EXPECT_TRUE(SentFound("another line entirely", s2));
}

// The quit flag, set while a pass runs, ends the thread before the next
// batch; the index time stays, and the next pass indexes what is left.
TEST_F(IndexPass, AQuitHalfWayLeavesTheIndexTimeAndTheNextPassIndexesTheRest) {
  const std::vector<int> ids = BatchPut(term_lib_, 1, 2500, TermSource, TermTarget);
  ASSERT_EQ(StoredIndexTime(term_lib_), 0);
  // Slow batches keep the page at 1000: 1000 entries in 1000 ms.
  int64_t now = 0;
  clock_ = [&now] { return now += 1000; };
  QVCLI_AGENT::CIndexer& indexer = NewIndexer();
  std::future<void> quitting;
  model_.after_get = [&](int call) {
    if (call != 2) return;
    // The stop comes from another thread, as the servant's would.
    quitting = std::async(std::launch::async, [&] { indexer.WaitToQuit(); });
    for (int i = 0; i < 10000 && !indexer.QuitFlag(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ts_testing::LogCapture log;
  indexer.PushMsg(LibIndexParam{term_lib_, 1});
  testing::internal::CaptureStdout();
  indexer.Start();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(WaitForLog(log, "CIndexer has quit!"));
  ASSERT_EQ(quitting.wait_for(seconds(10)), std::future_status::ready);
  model_.after_get = nullptr;

  EXPECT_TRUE(log.Contains("the index thread will exit!"));
  EXPECT_TRUE(model_.EndTimes().empty()) << "the pass was not ended";
  EXPECT_EQ(StoredIndexTime(term_lib_), 0);
  // The first batch was done and flushed, the second never began.
  EXPECT_TRUE(TermFound(TermSource(999), ids[999]));
  EXPECT_FALSE(TermFound(TermSource(1000), ids[1000]));

  model_.ClearRecord();
  Serve({LibIndexParam{term_lib_, 1}});
  for (int i = 0; i < 2500; ++i) ASSERT_TRUE(TermFound(TermSource(i), ids[i])) << i;
  EXPECT_GT(StoredIndexTime(term_lib_), 0);
}

TEST_F(IndexPass, ALibraryWithNothingToIndexEndsWithTimeZero) {
  Serve({LibIndexParam{term_lib_, 1}});
  EXPECT_EQ(model_.EndTimes(), std::vector<int64_t>{0});
  EXPECT_EQ(model_.PageSizes(), std::vector<int>{1000});
}

TEST_F(IndexPass, ALibraryTypeOtherThanOneTakesTheSentenceRoad) {
  const int sent = Put(sent_lib_, 2, "a sentence on the sentence road", "ein Satz", 5);
  // Hold the term-index mutex: the pass must not need it.
  std::lock_guard<std::mutex> hold(term_mutex_);
  Serve({LibIndexParam{sent_lib_, 3}});
  EXPECT_TRUE(SentFound("a sentence on the sentence road", sent));
  EXPECT_EQ(StoredIndexTime(sent_lib_), 5);
}

TEST_F(IndexPass, AFailedPassIsLoggedAndTheThreadGoesOn) {
  const int sent = Put(sent_lib_, 2, "served after the failures", "danach", 5);
  Put(term_lib_, 1, "orphan", "waise", 5);
  datrie_dict_delete(datrie_);
  datrie_ = nullptr;  // a dictionary that is gone: every call fails
  ts_testing::LogCapture log;
  Serve({LibIndexParam{4242, 1}, LibIndexParam{term_lib_, 1}, LibIndexParam{sent_lib_, 2}});
  EXPECT_TRUE(log.Contains("StartGetNotIndexedCorpus error, ret:-109"));
  EXPECT_TRUE(log.Contains("datrie_dict_add orphan failed!"));
  EXPECT_TRUE(log.Contains("BatchIndexTerm failed!"));
  EXPECT_TRUE(SentFound("served after the failures", sent));
}

// A flush that fails leaves the terms in memory only: every term library is
// marked for a whole new pass on disk, and a pass that ends before a good
// flush keeps its library marked, even one that found nothing to index.
TEST_F(IndexPass, AFailedFlushMarksTheTermLibrariesUntilAGoodOne) {
  const int other = AddLibrary("T2", 1);
  const int term = Put(term_lib_, 1, "Unsaved", "ungesichert", 5);
  Put(sent_lib_, 2, "a sentence stays as it is", "ein Satz", 5);
  Serve({LibIndexParam{sent_lib_, 2}});
  ASSERT_EQ(StoredIndexTime(sent_lib_), 5);
  // A folder where the trie's temporary file goes: the trie cannot be saved.
  const std::string blocker = term_dir_ + "/0.trie.tmp";
  ASSERT_TRUE(std::filesystem::create_directories(blocker));

  ts_testing::LogCapture log;
  Serve({LibIndexParam{term_lib_, 1}, LibIndexParam{other, 1}});
  EXPECT_TRUE(log.Contains("datrie_dict_flush failed!"));
  EXPECT_TRUE(log.Contains("BatchIndexTerm failed!"));
  EXPECT_TRUE(TermFound("unsaved", term)) << "the dictionary in memory holds it";
  EXPECT_EQ(StoredIndexTime(term_lib_), CModelLibrary::kIndexTimeLost);
  EXPECT_EQ(StoredIndexTime(other), CModelLibrary::kIndexTimeLost);
  EXPECT_EQ(StoredIndexTime(sent_lib_), 5);

  std::filesystem::remove(blocker);
  Serve({LibIndexParam{term_lib_, 1}, LibIndexParam{other, 1}});
  EXPECT_EQ(StoredIndexTime(term_lib_), 5);
  EXPECT_EQ(StoredIndexTime(other), 0);
  DatrieHandle reloaded = datrie_dict_create(1 << 30, term_dir_.c_str());
  ASSERT_EQ(datrie_dict_load(reloaded), 0);
  EXPECT_TRUE(TermFound(reloaded, "ungesichert", term_lib_, term));
  datrie_dict_delete(reloaded);
}

}  // namespace
