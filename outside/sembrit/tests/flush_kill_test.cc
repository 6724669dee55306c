// An index whose flushes (each one rewriting the snapshot and the journal,
// in the flush itself or in the background) are cut short by SIGKILL: every
// fresh open finds the files whole and holding the pairs of the last flush
// or the one after.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "outside/sembrit/src/store.h"
#include "outside/sembrit/tests/test_util.h"
#include "sembrit.h"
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

// The same with the snapshot rewritten in the background: each step stores
// entry k of library 1 and flushes, every flush with new records starting a
// rewrite when none is under way, so that SIGKILL cuts rewrites anywhere.
constexpr int kBase = 3000;

class BackgroundKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sembrit::Store w(dir_.path(), "kill", sembrit_test::NeverCompact());
    ASSERT_TRUE(w.AttachWriter());
    for (int i = 0; i < kBase; ++i) {
      const std::u16string t = U16("base sentence " + std::to_string(i) + " with more words");
      ASSERT_EQ(w.Add(2, i, t.c_str(), t.size()), 1);
    }
    ASSERT_EQ(w.Flush(), 0);
  }

  bool Step(int64_t k) {
    if (!writer_) {
      sembrit::StoreOptions o;
      o.minCompactBytes = 1;
      o.compactDivisor = uint64_t{1} << 40;
      o.background = true;
      writer_ = std::make_unique<sembrit::Store>(dir_.path(), "kill", o);
      if (!writer_->AttachWriter()) return false;
    }
    const std::u16string t = U16("step number " + std::to_string(k) + " of the crash test");
    return writer_->Add(1, static_cast<int32_t>(k), t.c_str(), t.size()) == 1 &&
           writer_->Flush() == 0;
  }

  // Steps 1..n all there and nothing else, the base whole: n; else -1.
  int64_t Check() {
    sembrit::Store r(dir_.path(), "kill", sembrit_test::NeverCompact());
    if (!r.Refresh()) return -1;
    std::set<int32_t> steps;
    size_t base = 0;
    for (const auto& [lib, entry, text] : sembrit_test::Dump(r.index())) {
      if (lib == 1) steps.insert(entry);
      base += lib == 2;
    }
    if (base != kBase) return -1;
    const int64_t n = static_cast<int64_t>(steps.size());
    return steps.empty() || (*steps.begin() == 1 && *steps.rbegin() == n) ? n : -1;
  }

  sembrit_test::TempDir dir_;
  std::unique_ptr<sembrit::Store> writer_;
};

TEST_F(BackgroundKillTest, EveryOpenFindsTheLastFlushOrTheNext) {
  ts_testing::KillLoopOptions options;
  options.seed = 20261226;
  options.max_delay_us = 40000;
  ts_testing::ExpectWholeAfterKills(
      options, [this](int64_t k) { return Step(k); }, [this] { return Check(); });
}

}  // namespace
