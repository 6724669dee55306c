// Map from a (library, entry) pair to the newest document stored under it.
// Open addressing with linear probing; keys are never removed, an emptied
// pair keeps its slot with the value kNone.
#pragma once

#include <cstdint>
#include <vector>

namespace sembrit {

class PairMap {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  static uint64_t Key(int32_t lib, int32_t entry) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(lib)) << 32) |
           static_cast<uint32_t>(entry);
  }

  uint32_t Get(uint64_t key) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (!slots_[i].used) return kNone;
      if (slots_[i].key == key) return slots_[i].doc;
    }
  }

  void Set(uint64_t key, uint32_t doc) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t i = Hash(key) & mask;
    while (slots_[i].used && slots_[i].key != key) i = (i + 1) & mask;
    if (!slots_[i].used) {
      slots_[i].used = true;
      slots_[i].key = key;
      ++used_;
    }
    slots_[i].doc = doc;
  }

  void Clear() {
    slots_.clear();
    used_ = 0;
  }

  size_t MemoryBytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t doc = kNone;
    bool used = false;
  };

  static uint64_t Hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return k;
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    used_ = 0;
    for (const Slot& s : old) {
      if (s.used) Set(s.key, s.doc);
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace sembrit
