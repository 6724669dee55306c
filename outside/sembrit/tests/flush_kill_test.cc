// An index whose flushes (each one rewriting the snapshot and the journal)
// are cut short by SIGKILL: every fresh open finds the files whole and
// holding the pairs of the last flush or the one after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sembrit.h"
#include "store.h"
#include "test_util.h"
#include "testing/kill_loop.h"

namespace {

using sembrit_test::U16;

constexpr int kBaseSentences = 3000;  // a snapshot of a few hundred KB
constexpr char16_t kName[] = u"kill";

// Distinct words from numbers, in letters: digits would be tokens of their own.
std::string Word(int64_t n) {
  std::string w = "w";
  do {
    w.push_back(static_cast<char>('a' + n % 26));
    n /= 26;
  } while (n > 0);
  return w;
}

std::string StepText(int64_t k) { return "flushed step " + Word(k) + " of the crash test"; }
std::string BaseText(int i) {
  return "base sentence " + Word(i) + " with a few more words to fill the snapshot";
}

class FlushKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every flush with new records rewrites the snapshot.
    sembrit::StoreOptions options;
    options.minCompactBytes = 1;
    options.compactDivisor = uint64_t{1} << 40;
    sembrit::SetDefaultStoreOptions(options);
    folder_ = U16(dir_.path());
    const SembritHandle h = CreateIndexer(folder_.c_str(), kName);
    ASSERT_NE(h, 0);
    for (int i = 0; i < kBaseSentences; ++i) ASSERT_EQ(Index(h, BaseText(i), 2, i), 1);
    ASSERT_EQ(IndexFlush(h), 0);
    DestoryIndexer(h);
    sembrit::ReleaseStore(nullptr);
  }
  void TearDown() override { sembrit::SetDefaultStoreOptions(sembrit::StoreOptions{}); }

  static int Index(SembritHandle h, const std::string& text, int lib, int64_t entry) {
    const std::u16string t = U16(text), l = U16(std::to_string(lib)),
                         e = U16(std::to_string(entry));
    return IndexSent(h, 0, t.c_str(), l.c_str(), e.c_str());
  }

  // Step k stores its sentence as entry k of library 1 and flushes; the
  // child keeps one indexer for all its steps.
  bool Step(int64_t k) {
    if (indexer_ == 0) indexer_ = CreateIndexer(folder_.c_str(), kName);
    if (indexer_ == 0 || Index(indexer_, StepText(k), 1, k) == 0) return false;
    return IndexFlush(indexer_) == 0;
  }

  bool Holds(SembritHandle matcher, int lib, int64_t entry, const std::string& text) {
    const std::u16string q = U16(text);
    const std::string l = std::to_string(lib);
    std::vector<char16_t> reply(4096);
    if (MatchSent(matcher, 100, l.c_str(), q.c_str(), u"", reply.data(),
                  static_cast<int>(reply.size()), 1) < 0) {
      return false;
    }
    const std::u16string want =
        U16("\"sent_id\":\"" + std::to_string(entry) + "\",\"lib_id\":\"" + l + "\"");
    return std::u16string(reply.data()).find(want) != std::u16string::npos;
  }

  // The last step stored, by a fresh open of the files; -1 when they are
  // refused or hold a state no flush made.
  int64_t Check() {
    const SembritHandle m = CreateMatcher(folder_.c_str(), kName);
    int64_t held = m == 0 ? -1 : 0;
    for (int i = 0; held == 0 && i < kBaseSentences; i += 101) {
      if (!Holds(m, 2, i, BaseText(i))) held = -1;
    }
    while (held >= 0 && Holds(m, 1, held + 1, StepText(held + 1))) ++held;
    if (held >= 0 && Holds(m, 1, held + 2, StepText(held + 2))) held = -1;
    DestoryMatcher(m);
    sembrit::ReleaseStore(nullptr);  // the next check loads from scratch
    return held;
  }

  sembrit_test::TempDir dir_;
  std::u16string folder_;
  SembritHandle indexer_ = 0;
};

TEST_F(FlushKillTest, EveryOpenFindsTheLastFlushOrTheNext) {
  ts_testing::KillLoopOptions options;
  options.seed = 20240612;
  options.max_delay_us = 40000;
  ts_testing::ExpectWholeAfterKills(
      options, [this](int64_t k) { return Step(k); }, [this] { return Check(); });
}

}  // namespace
