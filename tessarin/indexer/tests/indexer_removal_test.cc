// Removal of entries from both indexes: the two removal items and entries
// that a pass finds marked deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tessarin/indexer/tests/indexer_fixture.h"

namespace {

using indexer_test::IndexerFixture;

std::string Term(int i) { return "Wort" + std::to_string(i); }
std::string Sentence(int i) {
  return "Entry " + std::to_string(i) + " describes the valve assembly number " +
         std::to_string(i * 13);
}

class Removal : public IndexerFixture {
 protected:
  void SetUp() override {
    IndexerFixture::SetUp();
    terms_ = BatchPut(term_lib_, 1, 40, Term, [](int i) { return "Word" + std::to_string(i); });
    sents_ = BatchPut(sent_lib_, 2, 40, Sentence, [](int i) { return "Satz " + std::to_string(i); });
    Serve({LibIndexParam{term_lib_, 1}, LibIndexParam{sent_lib_, 2}});
    ASSERT_TRUE(TermFound(Term(0), terms_[0]));
    ASSERT_TRUE(SentFound(Sentence(0), sents_[0]));
  }
  std::vector<int> terms_, sents_;
};

TEST_F(Removal, RemovalItemsMakeEntriesUnfindable) {
  Serve({DelTermParam{term_lib_, terms_[3], Term(3), "Word3"},
         DelSentParam{sent_lib_, sents_[5], Sentence(5)}});
  EXPECT_FALSE(TermFound(Term(3), terms_[3]));
  EXPECT_FALSE(TermFound("Word3", terms_[3]));
  EXPECT_FALSE(SentFound(Sentence(5), sents_[5]));
  // Their neighbours stay.
  EXPECT_TRUE(TermFound(Term(4), terms_[4]));
  EXPECT_TRUE(SentFound(Sentence(4), sents_[4]));
}

// A sync update marks entries deleted (Status 16) with a new time; the next
// pass takes them out.
TEST_F(Removal, EntriesMarkedDeletedLeaveWithTheNextPass) {
  const int64_t later = StoredIndexTime(term_lib_) + 5;
  Rewrite(1, terms_[7], Term(7), "Word7", 16, later);
  Rewrite(2, sents_[8], Sentence(8), "Satz 8", 16, StoredIndexTime(sent_lib_) + 5);
  Serve({LibIndexParam{term_lib_, 1}, LibIndexParam{sent_lib_, 2}});
  EXPECT_FALSE(TermFound(Term(7), terms_[7]));
  EXPECT_FALSE(TermFound("Word7", terms_[7]));
  EXPECT_FALSE(SentFound(Sentence(8), sents_[8]));
  EXPECT_TRUE(TermFound(Term(6), terms_[6]));
  EXPECT_EQ(StoredIndexTime(term_lib_), later);
}

// The term removal leaves the saving to the next flush; the sentence
// removal always flushes, so a matcher made afterwards no longer sees it.
TEST_F(Removal, OnlyTheSentenceRemovalFlushes) {
  Serve({DelTermParam{term_lib_, terms_[2], Term(2), "Word2"}});
  EXPECT_FALSE(TermFound(Term(2), terms_[2]));
  DatrieHandle saved = datrie_dict_create(1 << 30, term_dir_.c_str());
  ASSERT_EQ(datrie_dict_load(saved), 0);
  EXPECT_TRUE(TermFound(saved, Term(2), term_lib_, terms_[2])) << "nothing was flushed";
  datrie_dict_delete(saved);

  // Sembrit writes its journal only when flushed.
  const std::string journal = sent_dir_ + "/01.sbj";
  const auto before = std::filesystem::file_size(journal);
  Serve({DelSentParam{sent_lib_, sents_[2], Sentence(2)}});
  EXPECT_GT(std::filesystem::file_size(journal), before);
  EXPECT_FALSE(SentFound(Sentence(2), sents_[2]));
}

TEST_F(Removal, FailedRemovalsAreLoggedAndTheThreadGoesOn) {
  DestoryIndexer(sent_indexer_);
  sent_indexer_ = 0;
  ts_testing::LogCapture log;
  Serve({DelSentParam{sent_lib_, 77, "gone"}, DelTermParam{term_lib_, terms_[1], Term(1), "x"}});
  EXPECT_TRUE(log.Contains("DeleteSentIndex failed! library_local_id:" +
                           std::to_string(sent_lib_) + " local_id:77 src:gone"));
  EXPECT_TRUE(log.Contains("IndexFlush failed!"));
  EXPECT_FALSE(TermFound(Term(1), terms_[1])) << "the item after the failures was served";
}

// A new or rebuilt dictionary has no trie before its first term. Entries
// marked deleted that a pass meets first have nothing to remove there, and
// the live entries of the same batch are indexed all the same.
TEST_F(IndexerFixture, EntriesMarkedDeletedFirstInAnEmptyDictionary) {
  const std::vector<int> ids =
      BatchPut(term_lib_, 1, 20, Term, [](int i) { return "Word" + std::to_string(i); });
  std::vector<CorpusRecord> rows;
  tessarin::WithCorpusConn(tessarin::CorpusKind::kTerm, [&](CppSQLite3DB* db) {
    return corpus_.SelectCorpus(db, "LibraryLocalID = ?", {int64_t{term_lib_}}, rows);
  });
  ASSERT_EQ(rows.size(), 20u);
  int64_t first = rows[0].LocalModifyTime, last = first;
  for (const CorpusRecord& r : rows) {
    first = std::min(first, r.LocalModifyTime);
    last = std::max(last, r.LocalModifyTime);
  }
  for (int i : {0, 1}) Rewrite(1, ids[i], Term(i), "Word" + std::to_string(i), 16, first - 10);
  ts_testing::LogCapture log;
  Serve({LibIndexParam{term_lib_, 1}});
  EXPECT_FALSE(log.Contains("failed!"));
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TermFound(Term(i), ids[i]), i > 1);
    EXPECT_EQ(TermFound("Word" + std::to_string(i), ids[i]), i > 1);
  }
  EXPECT_EQ(StoredIndexTime(term_lib_), last);
}

}  // namespace
