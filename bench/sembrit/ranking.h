// Ranking shared by the benchmark's references: candidate sides rated by the
// match rate and cut to the best pairs, and the recall of a list against the
// brute-force scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/sembrit/corpus.h"
#include "outside/sembrit/src/search.h"

namespace bench_sembrit {

constexpr int kFloor = 30;
constexpr size_t kRecallK = 40;

using Ranked = std::vector<sembrit::Hit>;

// Pair-wise best rates of candidate sides of the libraries (sorted), best
// first, at most k; ties in ascending (lib, entry).
Ranked Rerank(const Corpus& c, const std::vector<int32_t>& libs, const std::u16string& q,
              const std::vector<uint32_t>& sides, size_t k);

// Adds to *hits the pairs of the brute force's top kRecallK that got holds
// at the same rate (ties at the k-th rate count either way), and to *wanted
// the number looked for.
void Recall(const Ranked& got, const Ranked& bf, uint64_t* hits, uint64_t* wanted);

}  // namespace bench_sembrit
