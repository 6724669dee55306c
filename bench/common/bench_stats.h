// Times and order statistics of timed samples, one rule for every
// benchmark, so that their p50 and p95 read alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

namespace bench {

inline double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}
inline double Ms(std::chrono::steady_clock::time_point from,
                 std::chrono::steady_clock::time_point to) {
  return Ms(to - from);
}

// The sample of rank floor(q * n) of `sorted` (its last for q = 1); 0 when
// there are none.
inline double PercentileOfSorted(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<size_t>(q * static_cast<double>(sorted.size()));
  return sorted[std::min(sorted.size() - 1, rank)];
}

inline double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return PercentileOfSorted(v, q);
}

inline double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

}  // namespace bench
