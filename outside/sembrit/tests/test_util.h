// Shared helpers of Sembrit's tests: the temporary folder, whole-file reads
// and writes, UTF-8 to UTF-16, the brute-force reference of a match, and the
// contents of an index as a set.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "outside/sembrit/src/search.h"
#include "outside/sembrit/src/store.h"
#include "testing/temp_dir.h"

namespace sembrit_test {

// The shared temporary folder of the tree's tests.
using ts_testing::TempDir;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

inline sembrit::StoreOptions NeverCompact() {
  sembrit::StoreOptions o;
  o.minCompactBytes = 1u << 30;
  return o;
}

// The live (lib, entry, text) triples of an index.
using State = std::set<std::tuple<int32_t, int32_t, std::u16string>>;

inline State Dump(const sembrit::Index& index) {
  State s;
  for (uint32_t d = 0; d < index.docs(); ++d) {
    if (!index.dead(d)) s.insert({index.lib(d), index.entry(d), std::u16string(index.text(d))});
  }
  EXPECT_FALSE(index.damaged()) << "a text read for the dump did not check out";
  return s;
}

// Adds a record through the writer w and lets it go; a new open of dir then
// holds want and that record.
inline void ExpectNextOpenSees(sembrit::Store* w, const std::string& dir, State want) {
  EXPECT_EQ(w->Add(9, 9, u"after the open", 14), 1);
  EXPECT_EQ(w->Flush(), 0);
  w->DetachWriter();
  want.insert({9, 9, u"after the open"});
  sembrit::Store again(dir, "01", NeverCompact());
  EXPECT_TRUE(again.Refresh());
  EXPECT_EQ(Dump(again.index()), want);
}

// Through the converter copy of the test's target (the core's, or the one
// the API test compiles in, since it links only the shared library).
inline std::u16string U16(const std::string& s) { return UTF_CONVERT_NS::Utf8ToUtf16(s); }

// What the index holds, kept the simple way: pair -> texts.
using Model = std::map<std::pair<int32_t, int32_t>, std::vector<std::u16string>>;

inline void ModelAdd(Model* m, int32_t lib, int32_t entry, const std::u16string& text) {
  if (text.empty()) return;
  auto& v = (*m)[{lib, entry}];
  if (std::find(v.begin(), v.end(), text) == v.end()) v.push_back(text);
}

// Every pair of the libraries whose best text reaches floor, best first.
inline std::vector<sembrit::Hit> BruteForce(const Model& m, const std::u16string& q,
                                            const std::vector<int32_t>& libs, int floor) {
  std::vector<sembrit::Hit> out;
  for (const auto& [key, texts] : m) {
    if (std::find(libs.begin(), libs.end(), key.first) == libs.end()) continue;
    int best = -1;
    for (const auto& t : texts) {
      best = std::max(best, sembrit::MatchRate(q.c_str(), q.size(), t.c_str(), t.size()));
    }
    if (best >= floor) out.push_back({key.first, key.second, best});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const sembrit::Hit& a, const sembrit::Hit& b) { return a.rate > b.rate; });
  return out;
}

// The (lib, entry, rate) of each hit, in order.
inline std::vector<std::tuple<int32_t, int32_t, int>> RatesOf(
    const std::vector<sembrit::Hit>& hits) {
  std::vector<std::tuple<int32_t, int32_t, int>> out;
  for (const sembrit::Hit& h : hits) out.emplace_back(h.lib, h.entry, h.rate);
  return out;
}

// The first k of got have the rates of the first k of all (a scan's list,
// best first), and each is the pair's rate in all.
inline void ExpectSameTop(const std::vector<sembrit::Hit>& got,
                          const std::vector<sembrit::Hit>& all, size_t k, const std::string& what) {
  const size_t n = std::min(k, all.size());
  ASSERT_EQ(got.size(), n) << what;
  std::map<std::pair<int32_t, int32_t>, int> rateOf;
  for (const sembrit::Hit& h : all) rateOf[{h.lib, h.entry}] = h.rate;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(got[i].rate, all[i].rate) << what << " at " << i;
    EXPECT_EQ((rateOf[{got[i].lib, got[i].entry}]), got[i].rate) << what << " at " << i;
  }
}

}  // namespace sembrit_test
