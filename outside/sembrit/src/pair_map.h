// Map from a (library, entry) pair to the newest document stored under it.
// Open addressing with linear probing, in kParts tables chosen by the top
// bits of the key's hash, so that a load can fill the tables on several
// threads at once. Keys are never removed; an emptied pair keeps its slot
// with the value kNone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sembrit {

class PairMap {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr unsigned kParts = 16;

  static uint64_t Key(int32_t lib, int32_t entry) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(lib)) << 32) | static_cast<uint32_t>(entry);
  }
  static uint64_t Hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return k;
  }
  // The table that holds a key of this hash.
  static unsigned PartOf(uint64_t hash) { return static_cast<unsigned>(hash >> 60); }

  uint32_t Get(uint64_t key) const {
    const uint64_t h = Hash(key);
    return parts_[PartOf(h)].Get(key, h);
  }
  void Set(uint64_t key, uint32_t doc) {
    const uint64_t h = Hash(key);
    parts_[PartOf(h)].Set(key, h, doc);
  }
  // The same on one table: calls for different tables may run at once.
  uint32_t GetIn(unsigned part, uint64_t key, uint64_t hash) const {
    return parts_[part].Get(key, hash);
  }
  void SetIn(unsigned part, uint64_t key, uint64_t hash, uint32_t doc) {
    parts_[part].Set(key, hash, doc);
  }

  void Clear() {
    for (Part& p : parts_) p = Part();
  }

  size_t MemoryBytes() const {
    size_t n = 0;
    for (const Part& p : parts_) n += p.slots.capacity() * sizeof(Slot);
    return n;
  }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t doc = kNone;
    bool used = false;
  };

  struct Part {
    std::vector<Slot> slots;  // a power of two, at most half used
    size_t used = 0;

    uint32_t Get(uint64_t key, uint64_t hash) const {
      if (slots.empty()) return kNone;
      const size_t mask = slots.size() - 1;
      for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (!slots[i].used) return kNone;
        if (slots[i].key == key) return slots[i].doc;
      }
    }

    void Set(uint64_t key, uint64_t hash, uint32_t doc) {
      if ((used + 1) * 2 > slots.size()) Grow();
      const size_t mask = slots.size() - 1;
      size_t i = hash & mask;
      while (slots[i].used && slots[i].key != key) i = (i + 1) & mask;
      if (!slots[i].used) {
        slots[i].used = true;
        slots[i].key = key;
        ++used;
      }
      slots[i].doc = doc;
    }

    void Grow() {
      std::vector<Slot> old;
      old.swap(slots);
      slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
      used = 0;
      for (const Slot& s : old) {
        if (s.used) Set(s.key, Hash(s.key), s.doc);
      }
    }
  };

  Part parts_[kParts];
};

}  // namespace sembrit
