/*
 * Hashes the tokens of each corpus side once, at construction, into one flat array that a query
 * then scans in parallel. Side i owns the hashes from off_[i] up to off_[i + 1]. Scan collects the
 * indices of the sides whose token rate reaches the floor and hands them to Rerank with the query
 * text.
 */
#include "bench/sembrit/brute_force.h"

#include <algorithm>

#include "outside/sembrit/src/rate.h"
#include "outside/sembrit/src/tokens.h"

namespace bench_sembrit {

namespace {

uint32_t Hash(std::u16string_view t) {
  uint32_t h = 2166136261u;
  for (char16_t u : t) {
    h ^= u;
    h *= 16777619u;
  }
  return h;
}

void HashTokens(const std::u16string& text, std::u16string* scratch,
                std::vector<std::u16string_view>* views, std::vector<uint32_t>* out) {
  views->clear();
  sembrit::Tokenize(text.c_str(), text.size(), scratch, views);
  out->clear();
  for (auto v : *views) out->push_back(Hash(v));
}

// LCS length of two hashed token lists, two rolling rows.
uint32_t Lcs(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb,
             std::vector<uint32_t>* rows) {
  // Index 0 of both rows stays zero, so j = 0 needs no special case. For a = 1 2 3 and b = 1 3 the
  // rows become 0 1 1, 0 1 1 and 0 1 2, which gives 2.
  rows->assign(2 * (nb + 1), 0);
  uint32_t* prev = rows->data();
  uint32_t* cur = prev + nb + 1;
  for (uint32_t i = 0; i < na; ++i) {
    for (uint32_t j = 0; j < nb; ++j) {
      cur[j + 1] = a[i] == b[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
    }
    std::swap(prev, cur);
  }
  return prev[nb];
}

}  // namespace

// The corpus is held by reference: it must outlive this object and keep its sides unchanged, as
// off_ is indexed by side.
BruteForce::BruteForce(const Corpus& c) : c_(c), off_(c.sides.size() + 1, 0) {
  const long n = static_cast<long>(c.sides.size());
  // Two passes, counting and then filling, so that no list per side is held.
  for (int pass = 0; pass < 2; ++pass) {
#pragma omp parallel
    {
      std::u16string scratch;
      std::vector<std::u16string_view> views;
      std::vector<uint32_t> h;
#pragma omp for schedule(static, 4096)
      for (long i = 0; i < n; ++i) {
        HashTokens(c.sides[i].text, &scratch, &views, &h);
        if (pass == 0) {
          off_[i + 1] = h.size();
        } else {
          std::copy(h.begin(), h.end(), hashes_.begin() + static_cast<long>(off_[i]));
        }
      }
    }
    if (pass == 0) {
      // The running sum turns counts into offsets: 3, 0, 2 become 0, 3, 3, 5. The second pass
      // needs it complete, so that its threads copy into disjoint ranges.
      for (long i = 0; i < n; ++i) off_[i + 1] += off_[i];
      hashes_.resize(off_[n]);
    }
  }
}

Ranked BruteForce::Scan(const std::u16string& query) const {
  std::u16string scratch;
  std::vector<std::u16string_view> views;
  std::vector<uint32_t> q;
  HashTokens(query, &scratch, &views, &q);
  const uint32_t nq = static_cast<uint32_t>(q.size());
  const long n = static_cast<long>(c_.sides.size());
  std::vector<std::vector<uint32_t>> found;
#pragma omp parallel
  {
    std::vector<uint32_t> rows, mine;
#pragma omp for schedule(dynamic, 16384)
    for (long i = 0; i < n; ++i) {
      const uint32_t ns = static_cast<uint32_t>(off_[i + 1] - off_[i]);
      // No LCS is longer than the shorter list, so a side that misses the floor even at that
      // length skips the quadratic Lcs.
      if (sembrit::TokenRate(std::min(nq, ns), nq, ns) < kFloor) continue;
      const uint32_t l = Lcs(q.data(), nq, hashes_.data() + off_[i], ns, &rows);
      if (sembrit::TokenRate(l, nq, ns) >= kFloor) mine.push_back(static_cast<uint32_t>(i));
    }
#pragma omp critical
    found.push_back(std::move(mine));
  }
  std::vector<uint32_t> all;
  for (auto& f : found) all.insert(all.end(), f.begin(), f.end());
  return Rerank(c_, c_.libs, query, all, SIZE_MAX);
}

}  // namespace bench_sembrit
