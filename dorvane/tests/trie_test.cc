#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dorvane/src/cedar_da.h"
#include "dorvane/src/trie_file.h"
#include "dorvane/tests/trie_invariants.h"
#include "testing/temp_dir.h"

namespace {

using cedar::da;
using dorvane_test::CheckTrie;
using ts_testing::TempDir;

int Lookup(const da& t, const std::string& k) { return t.exactMatchSearch(k.data(), k.size()); }

void Insert(da& t, const std::string& k, int v) { t.update(k.data(), k.size(), v); }

// Returns the full keys below a prefix in the order the search yields them. Each result carries
// only the length of the rest of its key, and suffix() spells that rest out from the node id. One
// slot more than there are keys means that the results fit and the buffer is not empty even for an
// empty trie.
std::vector<std::string> Predict(da& t, const std::string& prefix, size_t* total = nullptr) {
  std::vector<da::result_triple> r(t.num_keys() + 1);
  const size_t n = t.commonPrefixPredict(prefix.data(), prefix.size(), r.data(), r.size());
  if (total) *total = n;
  std::vector<std::string> keys;
  for (size_t i = 0; i < n && i < r.size(); ++i) {
    std::string suffix(r[i].length, '\0');
    std::vector<char> buf(r[i].length + 1);
    t.suffix(buf.data(), r[i].length, r[i].id);
    keys.push_back(prefix + std::string(buf.data(), r[i].length));
  }
  return keys;
}

TEST(Trie, FirstKeyGoldenLayout) {
  da t;
  EXPECT_EQ(t.size(), 256u);
  Insert(t, "a", 1);
  ASSERT_EQ(t.size(), 512u);
  const da::node* a = t.array();
  EXPECT_EQ(a[0].base, 0);
  EXPECT_EQ(a[0].check, -1);
  // 'a' is the root's child at its label; its end-of-key child opens block 1.
  EXPECT_EQ(a[97].base, 256);
  EXPECT_EQ(a[97].check, 0);
  // The end-of-key node keeps the key's value in its base, here 1.
  EXPECT_EQ(a[256].base, 1);
  EXPECT_EQ(a[256].check, 97);
  // The free ring of block 0 closes over node 97.
  EXPECT_EQ(a[96].check, -98);
  EXPECT_EQ(a[98].base, -96);
  // Nodes 1 and 255 are the two ends of the ring and name each other, which closes it.
  EXPECT_EQ(a[1].base, -255);
  EXPECT_EQ(a[255].check, -1);
  // Block 1 keeps 257..511 as its ring.
  EXPECT_EQ(a[257].base, -511);
  EXPECT_EQ(a[511].check, -257);
  for (int i = 258; i < 511; ++i) {
    ASSERT_EQ(a[i].base, -(i - 1));
    ASSERT_EQ(a[i].check, -(i + 1));
  }
  EXPECT_EQ(Lookup(t, "a"), 1);
  EXPECT_EQ(t.num_keys(), 1u);
  EXPECT_EQ(CheckTrie(t), "");
}

TEST(Trie, LookupResultsAndPredictiveOrder) {
  da t;
  Insert(t, "ab", 1);
  Insert(t, "abc", 2);
  Insert(t, "abd", 3);
  Insert(t, "b", 4);
  EXPECT_EQ(Lookup(t, "a"), da::kNoValue);  // prefix of a key
  EXPECT_EQ(Lookup(t, "abx"), da::kNoPath);
  EXPECT_EQ(Lookup(t, "abd"), 3);
  std::vector<da::result_triple> r(8);
  ASSERT_EQ(t.commonPrefixPredict("ab", 2, r.data(), r.size()), 3u);
  // The length counts the bytes after the prefix, so "ab" itself has 0 and comes before the longer
  // keys.
  EXPECT_EQ(r[0].value, 1);
  EXPECT_EQ(r[0].length, 0u);
  EXPECT_EQ(r[1].value, 2);
  EXPECT_EQ(r[1].length, 1u);
  EXPECT_EQ(r[2].value, 3);
  EXPECT_EQ(r[2].length, 1u);
  EXPECT_EQ(Predict(t, "ab"), (std::vector<std::string>{"ab", "abc", "abd"}));
  // A capacity below the total still counts every key; stop_at_cap ends early.
  EXPECT_EQ(t.commonPrefixPredict("", 0, r.data(), 1), 4u);
  EXPECT_EQ(t.commonPrefixPredict("", 0, r.data(), 2, true), 2u);
  EXPECT_EQ(t.commonPrefixPredict("x", 1, r.data(), 8), 0u);
}

// Key generators: uniform bytes 1..255, and a skewed one with few labels
// and long shared prefixes, which forces many relocations.
std::string RandomKey(std::mt19937& rng, bool skewed) {
  std::string k;
  if (skewed) {
    static const char* stems[] = {"inter", "nation", "al", "\x01\x02", "\xff\xfe", "ab"};
    const int parts = 1 + rng() % 4;
    for (int i = 0; i < parts; ++i) k += stems[rng() % 6];
    const int tail = rng() % 5;
    for (int i = 0; i < tail; ++i) k += static_cast<char>('a' + rng() % 8);
  } else {
    const int len = 1 + rng() % 10;
    // Byte 0 is left out because label 0 marks the end of a key.
    for (int i = 0; i < len; ++i) k += static_cast<char>(1 + rng() % 255);
  }
  return k;
}

// The parameter selects the key generator: true for skewed keys, false for uniform ones.
class TrieAgainstMap : public ::testing::TestWithParam<bool> {
 protected:
  // The count is one of attempts, as repeated keys are skipped. The map only grows, so its size
  // plus one gives each new key a value no other key has. The map must already match the trie on
  // entry.
  void InsertMany(da& t, std::map<std::string, int>& ref, std::mt19937& rng, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string k = RandomKey(rng, GetParam());
      if (ref.count(k)) continue;
      const int v = static_cast<int>(ref.size()) + 1;
      ref[k] = v;
      Insert(t, k, v);
    }
  }

  // Keys that start with k follow directly from k's place in the map, so the first key not below k
  // settles all three results. With "ab", "abc", "abd" and "b" stored, "a" meets "ab" and gives
  // kNoValue, while "abx" meets "b" and gives kNoPath.
  static int Expected(const std::map<std::string, int>& ref, const std::string& k) {
    auto it = ref.lower_bound(k);
    if (it != ref.end() && it->first == k) return it->second;
    if (it != ref.end() && it->first.compare(0, k.size(), k) == 0) return da::kNoValue;
    return da::kNoPath;
  }

  void Verify(da& t, const std::map<std::string, int>& ref, std::mt19937& rng) {
    // The structure is checked before the lookups. On a trie fresh from a file this call also
    // rebuilds the node information.
    ASSERT_EQ(CheckTrie(t), "");
    ASSERT_EQ(t.num_keys(), ref.size());
    for (const auto& [k, v] : ref) ASSERT_EQ(Lookup(t, k), v) << k;
    for (int i = 0; i < 2000; ++i) {
      std::string probe = RandomKey(rng, GetParam());
      // Random probes seldom hit a stored key, so every third one is cut from a stored key at a
      // random length, which reaches whole keys and inner prefixes.
      if (i % 3 == 0 && !ref.empty()) {
        auto it = ref.begin();
        std::advance(it, rng() % ref.size());
        probe = it->first.substr(0, 1 + rng() % it->first.size());
      }
      ASSERT_EQ(Lookup(t, probe), Expected(ref, probe));
    }
    // Predictive order equals the map's byte order for a few prefixes.
    for (int i = 0; i < 20 && !ref.empty(); ++i) {
      auto it = ref.begin();
      std::advance(it, rng() % ref.size());
      const std::string prefix = it->first.substr(0, 1 + rng() % 2);
      std::vector<std::string> want;
      for (auto j = ref.lower_bound(prefix); j != ref.end() && j->first.compare(0, prefix.size(), prefix) == 0; ++j)
        want.push_back(j->first);
      // Labels are unsigned bytes, so 0xff must come after 'a' even where char is signed.
      std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return uint8_t(x) < uint8_t(y); });
      });
      ASSERT_EQ(Predict(t, prefix), want);
    }
  }
};

TEST_P(TrieAgainstMap, InsertSaveLoadInsert) {
  // Fixed seeds make a failure repeatable.
  std::mt19937 rng(GetParam() ? 7 : 11);
  std::map<std::string, int> ref;
  da t;
  InsertMany(t, ref, rng, 20000);
  Verify(t, ref, rng);

  TempDir dir;
  ASSERT_EQ(dorvane::SaveTrie(t, dir.Sub("0.trie")), 0);
  da loaded;
  ASSERT_EQ(dorvane::OpenTrie(loaded, dir.Sub("0.trie")), 0);
  // The file holds nodes only, so the information on children and siblings is absent until a call
  // needs it.
  EXPECT_FALSE(loaded.has_info());
  Verify(loaded, ref, rng);  // searches straight after the load

  const size_t before = ref.size();
  InsertMany(loaded, ref, rng, 30000);
  // Skipped repeats could leave the second round with little to do, so at least 10001 of its 30000
  // attempts must have added a key.
  EXPECT_GT(ref.size() - before, 10000u);
  Verify(loaded, ref, rng);
}

// A new layout keeps every key, value and the predictive order, leaves a
// trie that insertion goes on with, and saves to a file that loads.
TEST_P(TrieAgainstMap, RelayoutKeepsKeysAndTakesInserts) {
  std::mt19937 rng(GetParam() ? 17 : 19);
  std::map<std::string, int> ref;
  da t;
  InsertMany(t, ref, rng, 20000);
  const size_t nodes = t.size();
  t.relayout();
  Verify(t, ref, rng);
  EXPECT_LE(t.size(), nodes + nodes / 10);  // about as dense as insertion left it

  InsertMany(t, ref, rng, 5000);
  Verify(t, ref, rng);
  t.relayout();  // a second time, over its own layout and the new keys
  Verify(t, ref, rng);

  TempDir dir;
  ASSERT_EQ(dorvane::SaveTrie(t, dir.Sub("0.trie")), 0);
  da loaded;
  ASSERT_EQ(dorvane::OpenTrie(loaded, dir.Sub("0.trie")), 0);
  Verify(loaded, ref, rng);
  loaded.relayout();  // straight after a load, without node information
  Verify(loaded, ref, rng);
}

TEST(Trie, RelayoutOfSmallTries) {
  da empty;
  empty.relayout();
  EXPECT_EQ(empty.size(), 256u);
  EXPECT_EQ(CheckTrie(empty), "");
  Insert(empty, "x", 3);
  EXPECT_EQ(Lookup(empty, "x"), 3);

  // Every root label, a key and its extensions, and long single tails.
  da t;
  std::map<std::string, int> ref;
  for (int c = 1; c < 256; ++c) ref[std::string(1, static_cast<char>(c))] = c;
  for (const char* k : {"ab", "abc", "abd", "\xff\xff\xff", "longer tail of one key only"}) ref[k] = 300 + k[1];
  for (const auto& [k, v] : ref) Insert(t, k, v);
  t.relayout();
  EXPECT_EQ(CheckTrie(t), "");
  for (const auto& [k, v] : ref) EXPECT_EQ(Lookup(t, k), v) << k;
  EXPECT_EQ(Lookup(t, "abx"), da::kNoPath);
  EXPECT_EQ(Lookup(t, "longer"), da::kNoValue);
  EXPECT_EQ(Predict(t, "ab"), (std::vector<std::string>{"ab", "abc", "abd"}));
}

INSTANTIATE_TEST_SUITE_P(Keys, TrieAgainstMap, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skewed" : "Uniform"; });

TEST(Trie, ClearReturnsToInitialState) {
  da t;
  Insert(t, "abc", 1);
  t.clear();
  // One block of 256 nodes is also the size of a newly made trie.
  EXPECT_EQ(t.size(), 256u);
  EXPECT_EQ(t.num_keys(), 0u);
  EXPECT_EQ(Lookup(t, "abc"), da::kNoPath);
  EXPECT_EQ(CheckTrie(t), "");
}

}  // namespace
