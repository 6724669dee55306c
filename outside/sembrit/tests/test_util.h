// Shared helpers of Sembrit's tests: the temporary folder, UTF-8 to UTF-16,
// and the brute-force reference of a match.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "search.h"
#include "testing/temp_dir.h"
#include "utf_convert.h"

namespace sembrit_test {

// The shared temporary folder of the tree's tests.
using ts_testing::TempDir;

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

}  // namespace sembrit_test
