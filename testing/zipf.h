// Word ranks drawn as in natural text: rank r (from 0) with a probability
// proportional to 1 / (r + 1)^1.07. Shared by the tests and benchmarks that
// need realistic word frequencies.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace ts_testing {

class Zipf {
 public:
  explicit Zipf(size_t words) {
    double sum = 0;
    for (size_t r = 1; r <= words; ++r) cdf_.push_back(sum += 1.0 / std::pow(double(r), 1.07));
    for (double& x : cdf_) x /= sum;
  }
  size_t operator()(std::mt19937& rng) const {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return std::min<size_t>(std::lower_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin(),
                            cdf_.size() - 1);
  }

 private:
  std::vector<double> cdf_;
};

}  // namespace ts_testing
