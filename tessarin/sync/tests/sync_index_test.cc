// Synced entries reach the real indexes through the indexer thread: the
// term dictionary for term libraries, the sentence index for sentence
// libraries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/indexer/indexer.h"
#include "testing/sync_fixture.h"

namespace sync_test {
namespace {

using QVCLI_AGENT::CIndexer;

class SyncIndexTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    const std::string terms = dir_.Sub("term_indexes");
    sent_folder_ = dir_.Sub("sent_indexes");
    std::filesystem::create_directories(sent_folder_);
    datrie_ = datrie_dict_create(256 << 20, terms.c_str());
    ASSERT_NE(datrie_, nullptr);
    ASSERT_EQ(datrie_dict_load(datrie_), 0);
    sembrit_ = CreateIndexer(tessarin::Utf8ToUtf16(sent_folder_).c_str(), u"sent");
    ASSERT_NE(sembrit_, 0);
    term_index_.handle = datrie_;
    sent_index_.handle = sembrit_;
    indexer_.SetLibraryModel(library_);
    sync_.SetIndexPoster([this](std::any item) { indexer_.PushMsg(std::move(item)); });
    testing::internal::CaptureStdout();
    indexer_.Start();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    indexer_.WaitToQuit();
    DestoryIndexer(sembrit_);
    datrie_dict_delete(datrie_);
    SyncFixture::TearDown();
  }

  // Whether the term dictionary maps `term` to entry `local_id` of `lib`.
  bool TermFound(const std::string& term, int lib, int local_id) {
    std::lock_guard<std::mutex> lock(term_index_.mutex);
    TermLookup lookup;
    return datrie_dict_exactsearch(datrie_, term.c_str(), &lookup) == 1 &&
           std::string(lookup.ext) == std::to_string(lib) + "_" + std::to_string(local_id);
  }

  // Whether the term dictionary maps each of `now` to entry `local_id` of
  // library A, and none of `before`. An index pass queued earlier may add
  // the new texts before the removal of the old ones has had its turn, so
  // tests wait for this.
  bool HoldsOnly(int local_id, const std::vector<std::string>& now,
                 const std::vector<std::string>& before) {
    for (const std::string& text : now)
      if (!TermFound(text, lib_a_, local_id)) return false;
    for (const std::string& text : before)
      if (TermFound(text, lib_a_, local_id)) return false;
    return true;
  }

  // Whether the sentence index rates entry `local_id` of `lib` 100 for `text`.
  bool SentenceFound(const std::string& text, int lib, int local_id) {
    SembritHandle matcher =
        CreateMatcher(tessarin::Utf8ToUtf16(sent_folder_).c_str(), u"sent");
    if (!matcher) return false;
    std::u16string result(4096, u'\0');
    const int n = MatchSent(matcher, 100, std::to_string(lib).c_str(),
                            tessarin::Utf8ToUtf16(text).c_str(), u"", result.data(),
                            static_cast<int>(result.size()), 1);
    DestoryMatcher(matcher);
    const std::string json = tessarin::Utf16ToUtf8(result.c_str());
    // The closing quote is part of the searched text, so entry 1 is not taken for entry 12.
    return n > 0 &&
           json.find("\"sent_id\":\"" + std::to_string(local_id) + "\"") != std::string::npos;
  }

  tessarin::TermIndex term_index_;
  tessarin::SentIndex sent_index_;
  CValueQueue index_queue_;
  CIndexer indexer_{term_index_, sent_index_, index_queue_};
  DatrieHandle datrie_ = nullptr;
  SembritHandle sembrit_ = 0;
  std::string sent_folder_;
};

TEST_F(SyncIndexTest, AHundredThousandEntriesArriveAndAreFound) {
  // Page 0 carries s1 to s1000 and page 99 carries s99001 to s100000, each entry with its own
  // number as version.
  for (int page = 0; page < 100; ++page) QueuePage(Entries(1 + page * 1000, 1000));
  QueuePage({});
  ASSERT_TRUE(Update());
  ASSERT_EQ(Rows().size(), 100000u);
  for (int n : {1, 50000, 100000}) {
    CorpusRecord row;
    ASSERT_TRUE(Stored(n, row));
    // Confirms that LocalIDs follow the order of arrival, because the lookups below use n as the
    // LocalID.
    ASSERT_EQ(row.ServerID, "s" + std::to_string(n));
    EXPECT_TRUE(Eventually([&] { return TermFound("src " + std::to_string(n), lib_a_, n); }))
        << n;
    // Checked once without waiting: the target has to be there as soon as the source is.
    EXPECT_TRUE(TermFound("tgt " + std::to_string(n), lib_a_, n));
  }
  EXPECT_TRUE(Eventually([&] { return library_->IsIndexFinished(lib_a_); }));
}

// A platform change is found by its new texts and no longer by its old
// ones, even within the second of the pass that indexed the old ones.
TEST_F(SyncIndexTest, AChangedTermIsFoundByItsNewTextsOnly) {
  QueuePage({{"s1", "apple", "apfel", 1}});
  ASSERT_TRUE(Update());
  ASSERT_TRUE(Eventually([&] { return HoldsOnly(1, {"apple", "apfel"}, {}); }));
  QueuePage({{"s1", "pear", "birne", 2}});
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Eventually([&] { return HoldsOnly(1, {"pear", "birne"}, {"apple", "apfel"}); }));
}

TEST_F(SyncIndexTest, AChangedSentenceIsFoundByItsNewTextOnly) {
  const int lib_s = AddLibrary("S", 2, 32, "P-S");
  const std::string old_text = "the cat sat on the mat";
  const std::string new_text = "a dog lay under the old table";
  QueuePage({{"s1", old_text, "die Katze", 1, true, "P-S"}});
  ASSERT_TRUE(Update(true, lib_s, 2));
  ASSERT_TRUE(Eventually([&] { return SentenceFound(old_text, lib_s, 1); }));
  QueuePage({{"s1", new_text, "der Hund", 2, true, "P-S"}});
  ASSERT_TRUE(Update(true, lib_s, 2));
  // As for terms, the new text may be found before the old one has gone.
  EXPECT_TRUE(Eventually(
      [&] { return SentenceFound(new_text, lib_s, 1) && !SentenceFound(old_text, lib_s, 1); }));
}

TEST_F(SyncIndexTest, AnEntryDeletedOnThePlatformLeavesTheIndex) {
  QueuePage({{"s1", "apple", "apfel", 1}});
  ASSERT_TRUE(Update());
  ASSERT_TRUE(Eventually([&] { return TermFound("apple", lib_a_, 1); }));
  ServerEntry gone{"s1", "apple", "apfel", 2};
  // PageJson sends this as "del":"0"; live entries carry "1".
  gone.live = false;
  QueuePage({gone});
  ASSERT_TRUE(Update());
  // No new text appears that could be waited for, so the disappearance itself is polled.
  EXPECT_TRUE(Eventually([&] { return !TermFound("apple", lib_a_, 1); }));
  EXPECT_FALSE(TermFound("apfel", lib_a_, 1));
}

// The commit side: texts that the platform kept replace the local ones in
// the index.
TEST_F(SyncIndexTest, TextsThePlatformKeptOnCommitReplaceTheOldInTheIndex) {
  QueuePage({{"s1", "apple", "apfel", 1}});
  ASSERT_TRUE(Update());
  ASSERT_TRUE(Eventually([&] { return HoldsOnly(1, {"apple", "apfel"}, {}); }));
  CorpusRecord row;
  ASSERT_TRUE(Stored(1, row));
  row.Source = "applet";
  ASSERT_EQ(corpus_.ModifyTermCorpus(row), 1);
  QueuePage({});
  fake_.QueueReply("Entry", "sync_entry_commit",
                   ts_testing::ScriptedReply::ZippedBsonFromJson(CommitJson(
                       {}, {}, {{1, "s1", 3, 6021, R"(,"source":"pear","target":"birne")"}})));
  ASSERT_TRUE(Sync());
  // The local texts leave the index ("apple" goes with the local edit, which
  // the servant indexes itself).
  EXPECT_TRUE(Eventually([&] { return HoldsOnly(1, {"pear", "birne"}, {"applet", "apfel"}); }));
}

}  // namespace
}  // namespace sync_test
