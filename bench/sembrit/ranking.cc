/*
 * Rates candidate sides against a query, keeps the better rate for each (lib, entry) pair and
 * sorts the result; separately, counts how far one such list agrees with a reference list.
 */
#include "bench/sembrit/ranking.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace bench_sembrit {

Ranked Rerank(const Corpus& c, const std::vector<int32_t>& libs, const std::u16string& q,
              const std::vector<uint32_t>& sides, size_t k) {
  std::unordered_map<uint64_t, sembrit::Hit> best;
  for (uint32_t i : sides) {
    const Side& s = c.sides[i];
    if (!std::binary_search(libs.begin(), libs.end(), s.lib)) continue;
    const int r = sembrit::MatchRate(q.c_str(), q.size(), s.text.c_str(), s.text.size());
    if (r < kFloor) continue;
    // The inner uint32_t cast keeps a negative entry from sign-extending over the lib half; lib 2,
    // entry 5 gives 0x200000005.
    const uint64_t key = (uint64_t(uint32_t(s.lib)) << 32) | uint32_t(s.entry);
    auto it = best.find(key);
    if (it == best.end()) {
      best[key] = {s.lib, s.entry, r};
    } else if (r > it->second.rate) {
      it->second.rate = r;
    }
  }
  Ranked out;
  for (auto& [key, h] : best) out.push_back(h);
  std::sort(out.begin(), out.end(), [](const sembrit::Hit& a, const sembrit::Hit& b) {
    return a.rate != b.rate ? a.rate > b.rate : (a.lib != b.lib ? a.lib < b.lib : a.entry < b.entry);
  });
  if (out.size() > k) out.resize(k);
  return out;
}

void Recall(const Ranked& got, const Ranked& bf, uint64_t* hits, uint64_t* wanted) {
  const size_t k = std::min(kRecallK, bf.size());
  if (k == 0) return;
  // bf must be sorted best first. If its ranks 39 to 42 all rate 70, edge is 70 and 42 pairs
  // qualify, yet wanted grows by 40 and only the first 40 of got are checked.
  const int edge = bf[k - 1].rate;
  std::map<std::pair<int32_t, int32_t>, int> ok;
  for (const auto& h : bf) {
    if (h.rate >= edge) ok[{h.lib, h.entry}] = h.rate;
  }
  for (size_t i = 0; i < std::min(k, got.size()); ++i) {
    auto it = ok.find({got[i].lib, got[i].entry});
    if (it != ok.end() && it->second == got[i].rate) ++*hits;
  }
  *wanted += k;
}

}  // namespace bench_sembrit
