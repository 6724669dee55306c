// A snapshot taken in on the pool's threads holds exactly what a load on one
// thread holds: the documents, their pairs, every posting and bitmap, and
// the search results.
#include <gtest/gtest.h>

#include <random>

#include "outside/sembrit/src/store.h"
#include "outside/sembrit/tests/test_util.h"
#include "testing/zipf.h"

namespace {

using sembrit::Index;
using sembrit_test::TempDir;

std::u16string Text(std::mt19937& rng, const ts_testing::Zipf& zipf) {
  std::u16string s;
  for (int i = 0, n = 1 + static_cast<int>(rng() % 30); i < n; ++i) {
    s += u"w" + sembrit_test::U16(std::to_string(zipf(rng))) + u" ";
  }
  return s;
}

// Postings, bitmaps and repeats of every token, and the pair chains.
void ExpectSameIndex(const Index& a, const Index& b) {
  ASSERT_EQ(a.docs(), b.docs());
  ASSERT_EQ(a.vocab().size(), b.vocab().size());
  for (uint32_t t = 0; t < a.vocab().size(); ++t) {
    const Index::Postings pa = a.postings(t), pb = b.postings(t);
    ASSERT_EQ(std::vector<uint32_t>(pa.base, pa.base + pa.baseCount),
              std::vector<uint32_t>(pb.base, pb.base + pb.baseCount))
        << "token " << t;
    ASSERT_EQ(a.dense(t) != nullptr, b.dense(t) != nullptr) << "token " << t;
    if (a.dense(t)) {
      EXPECT_EQ(a.dense(t)->bits, b.dense(t)->bits) << "token " << t;
      EXPECT_EQ(a.dense(t)->repeated, b.dense(t)->repeated) << "token " << t;
    }
  }
  EXPECT_EQ(sembrit_test::Dump(a), sembrit_test::Dump(b));
}

TEST(ParallelLoadTest, SameIndexAsOneThread) {
  TempDir dir;
  std::mt19937 rng(31);
  const ts_testing::Zipf zipf(2000);
  {
    sembrit::StoreOptions once;
    once.minCompactBytes = 0;
    sembrit::Store w(dir.path(), "01", once);
    ASSERT_TRUE(w.AttachWriter());
    for (int i = 0; i < 20000; ++i) {
      const std::u16string t = Text(rng, zipf);
      // Pairs of one to three texts, some emptied again.
      ASSERT_NE(w.Add(1 + i % 4, i / 3, t.c_str(), t.size()), 0);
      if (i % 41 == 0) w.Delete(1 + (i / 2) % 4, i / 7);
    }
    ASSERT_EQ(w.Flush(), 0);  // the snapshot
  }
  sembrit::StoreOptions serial = sembrit_test::NeverCompact(), split = serial;
  serial.parallelLoadFrom = SIZE_MAX;
  split.parallelLoadFrom = 0;
  sembrit::Store one(dir.path(), "01", serial), many(dir.path(), "01", split);
  ASSERT_TRUE(one.Refresh());
  ASSERT_TRUE(many.Refresh());
  ASSERT_GT(one.index().baseDocs(), 10000u);
  ExpectSameIndex(one.index(), many.index());
  for (int q = 0; q < 30; ++q) {
    const std::u16string query = Text(rng, zipf);
    EXPECT_EQ(
        sembrit_test::RatesOf(one.Search(query.c_str(), query.size(), {1, 2, 3, 4}, 30, 40)),
        sembrit_test::RatesOf(many.Search(query.c_str(), query.size(), {1, 2, 3, 4}, 30, 40)));
  }
}

}  // namespace
