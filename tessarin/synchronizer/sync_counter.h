// How often each library was synchronised, for the recount of its entries
// that every 101st sync brings (the first with the 102nd).
#pragma once

#include <map>

namespace tessarin {

class CSyncCounter {
 public:
  // Whether the library's entries are to be recounted after this sync;
  // otherwise the sync is counted.
  bool RecountDue(int lib_id) {
    auto [it, fresh] = counts_.emplace(lib_id, 1);
    if (fresh) return false;
    if (it->second <= kRecountAfter) {
      ++it->second;
      return false;
    }
    return true;
  }
  // After a recount that succeeded; a failed one leaves the count, so the
  // next sync tries again.
  void Recounted(int lib_id) { counts_[lib_id] = 1; }

 private:
  static constexpr int kRecountAfter = 100;
  std::map<int, int> counts_;
};

}  // namespace tessarin
