// The best k hits of a query so far.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sembrit {

struct Hit {
  int32_t lib;
  int32_t entry;
  int rate;
};

inline bool Better(const Hit& a, const Hit& b) {
  if (a.rate != b.rate) return a.rate > b.rate;
  if (a.lib != b.lib) return a.lib < b.lib;
  return a.entry < b.entry;
}

// The best k pairs so far, best first; a pair is listed once with its best
// rate.
class TopK {
 public:
  TopK(size_t k, int floor) : k_(k), floor_(floor) {}

  // The lowest rate that can still change the list.
  int Need() const { return hits_.size() < k_ ? floor_ : hits_.back().rate + 1; }

  void Offer(const Hit& h) {
    if (h.rate < Need()) return;
    for (size_t i = 0; i < hits_.size(); ++i) {
      if (hits_[i].lib == h.lib && hits_[i].entry == h.entry) {
        if (h.rate <= hits_[i].rate) return;
        hits_.erase(hits_.begin() + i);
        break;
      }
    }
    hits_.insert(std::upper_bound(hits_.begin(), hits_.end(), h, Better), h);
    if (hits_.size() > k_) hits_.pop_back();
  }

  std::vector<Hit> Take() { return std::move(hits_); }

 private:
  size_t k_;
  int floor_;
  std::vector<Hit> hits_;
};

}  // namespace sembrit
