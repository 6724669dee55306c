// The index against a brute-force scan on random corpora: same top rates for
// every floor and k, with documents in the snapshot, in the journal and
// deleted.
#include <gtest/gtest.h>

#include <random>

#include "outside/sembrit/src/store.h"
#include "outside/sembrit/tests/test_util.h"

namespace {

using sembrit::Hit;
using sembrit_test::BruteForce;
using sembrit_test::ExpectSameTop;
using sembrit_test::Model;
using sembrit_test::TempDir;

const std::vector<std::u16string> kWords = {u"the", u"of",  u"a",   u"file", u"open", u"cannot",
                                            u"is",  u"not", u"File", u"%s",   u"中",   u"文",
                                            u"x1",  u"to",  u"save"};

std::u16string RandomText(std::mt19937& rng, int maxWords) {
  const int n = 1 + static_cast<int>(rng() % maxWords);
  std::u16string s;
  for (int i = 0; i < n; ++i) {
    // Zipf-like: low word numbers are much more frequent.
    const size_t w = std::min<size_t>(kWords.size() - 1, (rng() % 4) * (rng() % 5));
    s += kWords[w];
    s += (rng() % 6 == 0) ? u", " : u" ";
  }
  return s;
}

std::u16string Mutate(std::mt19937& rng, std::u16string s) {
  for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
    switch (rng() % 3) {
      case 0:
        if (!s.empty()) s.erase(rng() % s.size(), 1 + rng() % 4);
        break;
      case 1:
        s.insert(rng() % (s.size() + 1), kWords[rng() % kWords.size()] + u" ");
        break;
      default:
        s += u".";
    }
  }
  return s;
}

struct OracleCase {
  const char* name;
  uint64_t minCompactBytes;  // 0 compacts at every flush
  int docs;
  int maxWords;
  bool tinyLimits;  // every strategy switch of the search, on a small corpus
};

class OracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(OracleTest, TopRatesEqualBruteForce) {
  const OracleCase& c = GetParam();
  TempDir dir;
  sembrit::StoreOptions opt;
  opt.minCompactBytes = c.minCompactBytes;
  opt.compactDivisor = 1;
  sembrit::Store store(dir.path(), "01", opt);
  ASSERT_TRUE(store.AttachWriter());
  if (c.tinyLimits) store.SetSearchLimits(sembrit::SearchLimits{4, 12, 3});
  std::mt19937 rng(1234);
  Model model;
  std::vector<std::u16string> texts;
  for (int i = 0; i < c.docs; ++i) {
    const int32_t lib = 1 + static_cast<int32_t>(rng() % 3);
    const int32_t entry = static_cast<int32_t>(rng() % (c.docs / 2 + 1));
    std::u16string t = texts.empty() || rng() % 3 ? RandomText(rng, c.maxWords)
                                                  : Mutate(rng, texts[rng() % texts.size()]);
    texts.push_back(t);
    ASSERT_NE(store.Add(lib, entry, t.c_str(), t.size()), 0);
    sembrit_test::ModelAdd(&model, lib, entry, t);
    if (rng() % 17 == 0) {
      store.Delete(lib, entry);
      model.erase({lib, entry});
    }
    if (i % (c.docs / 4) == 0) {
      ASSERT_EQ(store.Flush(), 0);
    }
  }
  const std::vector<int32_t> libSets[] = {{1, 2, 3}, {2}, {1, 3}};
  for (int q = 0; q < 60; ++q) {
    const std::u16string query =
        q % 3 == 0 ? RandomText(rng, c.maxWords) : Mutate(rng, texts[rng() % texts.size()]);
    const auto& libs = libSets[q % 3];
    for (int floor : {1, 30, 55, 90}) {
      const auto all = BruteForce(model, query, libs, floor);
      for (size_t k : {1, 5, 50}) {
        const auto got = store.Search(query.c_str(), query.size(), libs, floor, k);
        ExpectSameTop(got, all, k,
                      "query " + std::to_string(q) + " floor " + std::to_string(floor) + " k " +
                          std::to_string(k));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpora, OracleTest,
                         ::testing::Values(OracleCase{"JournalOnly", 1u << 30, 400, 8, false},
                                           OracleCase{"CompactedOften", 0, 400, 8, false},
                                           OracleCase{"LongTexts", 2000, 300, 40, false},
                                           OracleCase{"ManyCommonWords", 1u << 30, 2500, 5, false},
                                           OracleCase{"ProbesInJournal", 1u << 30, 1500, 10, true},
                                           OracleCase{"ProbesInSnapshot", 0, 1500, 10, true},
                                           OracleCase{"ProbesLongTexts", 0, 600, 40, true}),
                         [](const auto& info) { return info.param.name; });

// Overlap counts saturate at 255: a long query of few distinct words against
// long texts of the same words still ranks as the scan does.
TEST(SearchTest, CountsBeyondOneByte) {
  TempDir dir;
  sembrit::Store store(dir.path(), "01", sembrit::StoreOptions{});
  ASSERT_TRUE(store.AttachWriter());
  store.SetSearchLimits(sembrit::SearchLimits{0, SIZE_MAX, 0});  // count from the first token
  std::mt19937 rng(77);
  const std::u16string words[] = {u"a", u"b", u"c"};
  auto text = [&](int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += words[rng() % 3] + u" ";
    return s;
  };
  Model model;
  for (int i = 0; i < 60; ++i) {
    const std::u16string t = text(350 + static_cast<int>(rng() % 200));
    ASSERT_EQ(store.Add(1, i, t.c_str(), t.size()), 1);
    sembrit_test::ModelAdd(&model, 1, i, t);
    if (i == 30) {
      ASSERT_EQ(store.Flush(), 0);
    }
  }
  for (int q = 0; q < 6; ++q) {
    const std::u16string query = text(400 + 20 * q);
    for (int floor : {30, 80}) {
      const auto all = BruteForce(model, query, {1}, floor);
      ExpectSameTop(store.Search(query.c_str(), query.size(), {1}, floor, 10), all, 10,
                    "query " + std::to_string(q) + " floor " + std::to_string(floor));
    }
  }
}

// Queries and texts made mostly of a few very common words, some of them
// repeated: the commonest tokens are left uncounted for the longer texts
// (their weight in the bound instead), at every threshold of overlaps with
// the rarer ones, and the top rates stay those of the scan.
TEST(SearchTest, CommonTokensLeftUncounted) {
  TempDir dir;
  sembrit::StoreOptions opt;
  opt.minCompactBytes = 0;  // the first flush makes the snapshot; the rest stays in the journal
  sembrit::Store store(dir.path(), "01", opt);
  ASSERT_TRUE(store.AttachWriter());
  std::mt19937 rng(4242);
  const std::u16string common[] = {u"the", u"a", u"of", u"to"};
  auto text = [&](int lo, int hi) {
    const int n = lo + static_cast<int>(rng() % (hi - lo + 1));
    std::u16string s;
    for (int i = 0; i < n; ++i) {
      // Three words in four are common; the rest come from 60 rarer ones.
      s += rng() % 4 ? common[rng() % 4] : u"w" + sembrit_test::U16(std::to_string(rng() % 60));
      s += u" ";
    }
    return s;
  };
  Model model;
  for (int i = 0; i < 1500; ++i) {
    const std::u16string t = text(3, 30);
    ASSERT_EQ(store.Add(1 + i % 2, i, t.c_str(), t.size()), 1);
    sembrit_test::ModelAdd(&model, 1 + i % 2, i, t);
    if (i == 1000) {
      ASSERT_EQ(store.Flush(), 0);
    }
  }
  for (uint32_t least : {1u, 2u, 4u}) {
    sembrit::SearchLimits limits;
    limits.leastCounted = least;
    store.SetSearchLimits(limits);
    for (int q = 0; q < 25; ++q) {
      const std::u16string query = text(6, 20);
      for (int floor : {30, 50, 70}) {
        const auto all = BruteForce(model, query, {1, 2}, floor);
        for (size_t k : {1, 10, 60}) {
          ExpectSameTop(store.Search(query.c_str(), query.size(), {1, 2}, floor, k), all, k,
                        "least " + std::to_string(least) + " query " + std::to_string(q) +
                            " floor " + std::to_string(floor) + " k " + std::to_string(k));
        }
      }
    }
  }
}

}  // namespace
