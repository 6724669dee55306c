// The index against a brute-force scan on Zipf-distributed texts: long
// queries (100 to 400 tokens) and short ones, minima from 30 to 100, texts
// in the snapshot and in the journal (most in one or the other), some
// deleted. Each search runs with
// the counting on the caller's thread and split over the pool, with and
// without the sampled first cut; the common words are counted from their
// bitmaps. The top rates are those of the scan every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "outside/sembrit/src/rate.h"
#include "outside/sembrit/src/store.h"
#include "outside/sembrit/src/tokens.h"
#include "outside/sembrit/tests/test_util.h"
#include "testing/zipf.h"

namespace {

using sembrit::Hit;
using sembrit_test::Model;
using sembrit_test::TempDir;

class ZipfTexts {
 public:
  ZipfTexts() : zipf_(300) {}

  std::u16string Text(std::mt19937& rng, int words) const {
    std::u16string s;
    for (int i = 0; i < words; ++i) {
      if (i) s += rng() % 15 == 0 ? u", " : u" ";
      s += u"w" + sembrit_test::U16(std::to_string(zipf_(rng)));
    }
    return s;
  }
  // Words of the twenty commonest.
  std::u16string Common(std::mt19937& rng, int words) const {
    std::u16string s;
    for (int i = 0; i < words; ++i)
      s += (i ? u" w" : u"w") + sembrit_test::U16(std::to_string(rng() % 20));
    return s;
  }
  // Mostly short texts, some of a few dozen words, a few of hundreds.
  std::u16string Document(std::mt19937& rng) const {
    const int kind = static_cast<int>(rng() % 100);
    if (kind < 70) return Text(rng, 3 + static_cast<int>(rng() % 18));
    if (kind < 95) return Text(rng, 20 + static_cast<int>(rng() % 60));
    return Text(rng, 100 + static_cast<int>(rng() % 300));
  }
  // About one word in twenty replaced, dropped or doubled.
  std::u16string Edit(std::mt19937& rng, const std::u16string& text) const {
    std::u16string scratch, out;
    std::vector<std::u16string_view> words;
    sembrit::Tokenize(text.c_str(), text.size(), &scratch, &words);
    for (auto w : words) {
      const int roll = static_cast<int>(rng() % 60);
      if (roll == 0) continue;
      out += out.empty() ? u"" : u" ";
      out += roll == 1 ? Text(rng, 1) : std::u16string(w);
      if (roll == 2) out += u" " + std::u16string(w);
    }
    return out;
  }

 private:
  ts_testing::Zipf zipf_;
};

// Every pair of the libraries rating at least 30, best first: rates do not
// depend on the minimum, so one scan serves every minimum.
std::vector<Hit> Scan(const Model& model, const std::u16string& q,
                      const std::vector<int32_t>& libs) {
  std::u16string scratch;
  std::vector<std::u16string_view> words;
  sembrit::Tokenize(q.c_str(), q.size(), &scratch, &words);
  const uint32_t nQ = static_cast<uint32_t>(words.size());
  std::vector<Hit> out;
  for (const auto& [key, texts] : model) {
    if (std::find(libs.begin(), libs.end(), key.first) == libs.end()) continue;
    int best = -1;
    for (const auto& t : texts) {
      // A length that cannot reach 30 whatever it shares is passed over.
      words.clear();
      sembrit::Tokenize(t.c_str(), t.size(), &scratch, &words);
      const uint32_t n = static_cast<uint32_t>(words.size());
      if (sembrit::TokenRate(std::min(n, nQ), nQ, n) < 30) continue;
      best = std::max(best, sembrit::MatchRate(q.c_str(), q.size(), t.c_str(), t.size()));
    }
    if (best >= 30) out.push_back({key.first, key.second, best});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Hit& a, const Hit& b) { return a.rate > b.rate; });
  return out;
}

struct Strategy {
  const char* name;
  sembrit::SearchLimits limits;
};

// The counting and the verification on the caller's thread or split, with a first cut sampled
// for few candidates (so that the bounds below it are often needed) or
// none; each also with every token counted, none verified at once.
std::vector<Strategy> Strategies() {
  std::vector<Strategy> out;
  for (int split = 0; split < 2; ++split) {
    for (int sampled = 0; sampled < 2; ++sampled) {
      for (size_t eager : {size_t{64}, size_t{0}}) {
        Strategy st{"", {}};
        st.limits.eagerList = eager;
        st.limits.parallelFrom = split ? 0 : SIZE_MAX;
        st.limits.splitVerifyFrom = split ? 1 : SIZE_MAX;
        st.limits.heedPool = false;
        st.limits.sampleFrom = sampled ? 0 : SIZE_MAX;
        st.limits.cutCandidates = 16;
        static const char* const kNames[] = {
            "serial", "serial counted", "sampled",       "sampled counted",
            "split",  "split counted",  "split sampled", "split sampled counted"};
        st.name = kNames[split * 4 + sampled * 2 + (eager == 0)];
        out.push_back(st);
      }
    }
  }
  return out;
}

// Where the snapshot is written: most texts in it, or most in the journal,
// whose commonest words then have bitmaps of their own.
class ZipfOracleTest : public testing::TestWithParam<int> {};

TEST_P(ZipfOracleTest, LongQueriesAndEveryMinimumRateAsTheScan) {
  const int snapshotAt = GetParam();
  TempDir dir;
  sembrit::StoreOptions opt;
  opt.minCompactBytes = 0;  // the first flush writes the snapshot
  sembrit::Store store(dir.path(), "01", opt);
  ASSERT_TRUE(store.AttachWriter());
  std::mt19937 rng(2027);
  const ZipfTexts texts;
  Model model;
  std::vector<std::u16string> docs;
  for (int i = 0; i < 2400; ++i) {
    const int32_t lib = 1 + static_cast<int32_t>(rng() % 3);
    const int32_t entry = i / 2;  // source and target share the pair
    const std::u16string t =
        i > 0 && rng() % 8 == 0 ? texts.Edit(rng, docs[rng() % docs.size()]) : texts.Document(rng);
    docs.push_back(t);
    ASSERT_NE(store.Add(lib, entry, t.c_str(), t.size()), 0);
    sembrit_test::ModelAdd(&model, lib, entry, t);
    if (i % 97 == 0) {
      store.Delete(lib, entry);
      model.erase({lib, entry});
    }
    if (i == snapshotAt) {
      ASSERT_EQ(store.Flush(), 0);  // the snapshot; the rest stays in the journal
    }
  }
  const sembrit::Index& index = store.index();
  ASSERT_GT(index.baseDocs(), static_cast<uint32_t>(snapshotAt / 2));
  const uint32_t w0 = index.vocab().Find(u"w0");
  ASSERT_EQ(index.tailDense(w0) != nullptr,
            index.docs() - index.baseDocs() >= 2 * sembrit::Index::kTailDenseFrom);

  std::vector<std::u16string> queries;
  for (int q = 0; q < 8; ++q)
    queries.push_back(texts.Text(rng, 100 + static_cast<int>(rng() % 301)));
  for (int q = 0; q < 8; ++q) {
    // The long texts edited, and short ones.
    const std::u16string& d = docs[rng() % docs.size()];
    queries.push_back(
        texts.Edit(rng, d.size() > 600 ? d : texts.Text(rng, 100 + static_cast<int>(rng() % 301))));
  }
  for (int q = 0; q < 8; ++q) queries.push_back(texts.Edit(rng, docs[rng() % docs.size()]));
  // Short texts of the commonest words: many documents reach the minimum
  // through their counts alone.
  for (int q = 0; q < 24; ++q)
    queries.push_back(texts.Common(rng, 3 + static_cast<int>(rng() % 8)));

  const std::vector<int32_t> libSets[] = {{1, 2, 3}, {2}};
  const std::vector<Strategy> strategies = Strategies();
  for (size_t q = 0; q < queries.size(); ++q) {
    const auto& libs = libSets[q % 2];
    const std::vector<Hit> all = Scan(model, queries[q], libs);
    for (int floor : {30, 45, 60, 75, 90, 100}) {
      std::vector<Hit> atFloor;
      for (const Hit& h : all) {
        if (h.rate >= floor) atFloor.push_back(h);
      }
      for (const Strategy& st : strategies) {
        store.SetSearchLimits(st.limits);
        for (size_t k : {1, 10, 54, 100000}) {
          const auto got = store.Search(queries[q].c_str(), queries[q].size(), libs, floor, k);
          sembrit_test::ExpectSameTop(got, atFloor, k,
                                      std::string(st.name) + " query " + std::to_string(q) +
                                          " floor " + std::to_string(floor) + " k " +
                                          std::to_string(k));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SnapshotAt, ZipfOracleTest, testing::Values(1800, 300));

}  // namespace
