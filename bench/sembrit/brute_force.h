// The brute-force reference of a query: every side of the corpus rated by the
// match rate. A first pass compares hashed tokens and drops the sides whose
// token LCS cannot reach the floor; a hash collision can only let a side
// through, never drop one, so only the rate of the sides that pass decides.
// That keeps a scan of ten million sides within seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/sembrit/corpus.h"
#include "bench/sembrit/ranking.h"

namespace bench_sembrit {

class BruteForce {
 public:
  explicit BruteForce(const Corpus& c);

  // Every pair of the corpus libraries whose best side rates at least
  // kFloor, best first.
  Ranked Scan(const std::u16string& query) const;

 private:
  const Corpus& c_;
  std::vector<uint64_t> off_;     // sides + 1
  std::vector<uint32_t> hashes_;  // the sides' tokens, hashed
};

}  // namespace bench_sembrit
