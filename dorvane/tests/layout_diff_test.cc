// The dictionary's answers before a flush, after it (which may lay the
// trie out anew) and after a reload, against a brute-force scan of the
// same keys: extraction hits, prefix and exact search.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dorvane/src/cedar_da.h"
#include "dorvane/src/term_extractor.h"
#include "dorvane/src/text_fold.h"
#include "dorvane/src/token_split.h"
#include "dorvane/src/trie_file.h"
#include "dorvane/tests/dict_fixture.h"

namespace {

using dorvane_test::DictTest;

struct Found {
  std::string term;
  int64_t id;
  std::string ext;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) { return os << f.term << "#" << f.id << "[" << f.ext << "]"; }

// What the dictionary holds, kept by the test: id and strings per key.
struct Entry {
  int id;
  std::vector<std::string> strings;
};
using Keys = std::map<std::string, Entry>;

bool IsSpace(char c) { return dorvane::IsTrimSpace(c); }

std::string Trim(std::string s) {
  while (!s.empty() && IsSpace(s.back())) s.pop_back();
  size_t b = 0;
  while (b < s.size() && IsSpace(s[b])) ++b;
  return s.substr(b);
}

std::string ExtOf(const Entry& e) {
  std::string ext;
  for (const std::string& s : e.strings) ext += s + "\n";
  return ext;
}

// Every run of whole tokens from each position, longest first, looked up
// in the map: the first that is a key of a wanted library is the match.
std::vector<Found> BruteForce(const Keys& keys, const std::string& text, const std::string& lib, int max) {
  std::u16string units;
  dorvane::Utf8ToUtf16(dorvane::FoldText(text.c_str()), &units);
  std::vector<char16_t> buf(dorvane::kSplitBufferUnits);
  dorvane::Tokens tokens;
  dorvane::SplitTokens(units.c_str(), buf.data(), &tokens);
  auto wanted = [&](const Entry& e) {
    return std::any_of(e.strings.begin(), e.strings.end(),
                       [&](const std::string& s) { return s.rfind(lib + "_", 0) == 0; });
  };
  std::vector<Found> in_order;
  std::set<std::string> seen;
  for (size_t i = 0; i < tokens.size();) {
    size_t take = 0;
    for (size_t k = tokens.size() - i; k >= 1 && take == 0; --k) {
      std::string run;
      for (size_t j = i; j < i + k; ++j) run += tokens.token(j);
      auto it = keys.find(Trim(run));
      if (it != keys.end() && wanted(it->second)) {
        take = k;
        if (seen.insert(it->first).second) in_order.push_back({it->first, it->second.id, ExtOf(it->second)});
      }
    }
    i += take == 0 ? 1 : take;
  }
  std::reverse(in_order.begin(), in_order.end());
  if (in_order.size() > static_cast<size_t>(max)) in_order.resize(max);
  return in_order;
}

// Keys and texts from a few CJK characters and Latin words, so that texts
// hit keys of every length and keys share long prefixes.
class Phrases {
 public:
  explicit Phrases(unsigned seed) : rng_(seed) {}

  std::string Next(int max_parts) {
    static const char* const kParts[] = {"中", "文", "学", "习", "很", "好", "我", "们", "的", "人",
                                         "new", "york", "city", "e-mail", "über", "a"};
    std::string s;
    const int parts = 1 + static_cast<int>(rng_() % max_parts);
    for (int p = 0; p < parts; ++p) {
      const char* part = kParts[rng_() % 16];
      if (!s.empty() && static_cast<unsigned char>(part[0]) < 0x80 &&
          static_cast<unsigned char>(s.back()) < 0x80) {
        s += rng_() % 4 == 0 ? ", " : " ";
      }
      s += part;
    }
    return s;
  }

  unsigned Below(unsigned n) { return rng_() % n; }

 private:
  std::mt19937 rng_;
};

class LayoutDiffTest : public DictTest {
 protected:
  void AddKeys(Phrases& p, int count) {
    for (int n = 0; n < count; ++n) {
      const std::string key = dorvane::FoldText(p.Next(5).c_str());
      const std::string ext = std::to_string(1 + p.Below(3)) + "_" + std::to_string(entries_++);
      const int id = Add(key.c_str(), ext.c_str());
      ASSERT_GT(id, 0);
      Entry& e = keys_[key];
      if (e.strings.empty()) e.id = id;
      ASSERT_EQ(e.id, id) << key;
      e.strings.push_back(ext);
    }
  }

  void ExpectSameAnswers(const char* phase) {
    SCOPED_TRACE(phase);
    for (const std::string& text : texts_) {
      for (const char* lib : {"1", "2", "3"}) {
        for (int max : {100, 3}) {
          std::vector<TermHit> hits(max);
          const int n = datrie_dict_get_terms(h_, text.c_str(), lib, hits.data(), max);
          std::vector<Found> got;
          for (int i = 0; i < n; ++i) got.push_back({hits[i].term, hits[i].id, hits[i].ext});
          ASSERT_EQ(got, BruteForce(keys_, text, lib, max)) << text << " / " << lib;
        }
      }
    }
    for (const auto& [key, entry] : keys_) {
      TermLookup lookup{};
      ASSERT_EQ(datrie_dict_exactsearch(h_, key.c_str(), &lookup), 1) << key;
      ASSERT_EQ(lookup.id, entry.id) << key;
      ASSERT_EQ(std::string(lookup.ext), entry.strings.front()) << key;
    }
    for (const char* prefix : {"中", "文学", "new", "new york", "über", "a", "我们的"}) {
      std::vector<std::string> want;
      for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.rfind(prefix, 0) == 0; ++it)
        want.push_back(it->first);
      std::vector<std::string> got;
      for (const auto& hit : Prefix(prefix, 1000)) got.push_back(hit.first);
      ASSERT_EQ(got, want) << prefix;
    }
  }

  Keys keys_;
  int entries_ = 0;
  std::vector<std::string> texts_;
};

TEST_F(LayoutDiffTest, SameAnswersAcrossFlushReloadAndGrowth) {
  Phrases p(4242);
  for (int t = 0; t < 150; ++t) texts_.push_back(p.Next(40));
  texts_.insert(texts_.end(), {"", "中", "我们学习中文很好", "I love New York city, e-mail ÜBER alles"});

  AddKeys(p, 3000);
  ExpectSameAnswers("as inserted");
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  ExpectSameAnswers("after the first flush");
  Open(1 << 30);
  ExpectSameAnswers("reloaded");

  AddKeys(p, 500);  // too few for a new layout
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  Open(1 << 30);
  ExpectSameAnswers("grown a little, reloaded");

  AddKeys(p, 4000);  // the trie more than doubles
  ExpectSameAnswers("grown, before the flush");
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  ExpectSameAnswers("grown, after the flush");
  Open(1 << 30);
  ExpectSameAnswers("grown, reloaded");
  EXPECT_EQ(Add("a fresh key", "1_1"), static_cast<int>(keys_.size()) + 1);
}

// A 0.trie as insertion alone leaves it, which is what dictionaries saved
// before the flush laid tries out hold: it opens with the same answers,
// takes new keys, and the flush that lays it out keeps them all.
TEST_F(LayoutDiffTest, FileOfTheInsertionLayoutOpensAndGrows) {
  Phrases p(77);
  for (int t = 0; t < 100; ++t) texts_.push_back(p.Next(40));
  AddKeys(p, 2000);
  ASSERT_EQ(datrie_dict_flush(h_), 0);  // ext.txt
  cedar::da inserted;
  for (const auto& [key, entry] : keys_) inserted.update(key.data(), key.size(), entry.id);
  ASSERT_EQ(dorvane::SaveTrie(inserted, file("0.trie")), 0);
  Open(1 << 30);
  ExpectSameAnswers("insertion layout, reloaded");

  AddKeys(p, 3000);  // more than doubles what was loaded
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  ExpectSameAnswers("grown, after the flush");
  Open(1 << 30);
  ExpectSameAnswers("grown, reloaded");
}

}  // namespace
