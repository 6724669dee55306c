// The token dictionary: every distinct token gets a dense id, in order of
// first sight. Lookups hash the UTF-16 units; the table is open addressing
// over ids, the texts live in one arena.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sembrit {

class Vocab {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  uint32_t Find(std::u16string_view token) const;
  uint32_t Intern(std::u16string_view token);

  uint32_t size() const { return static_cast<uint32_t>(offsets_.size() - 1); }
  std::u16string_view Token(uint32_t id) const {
    return std::u16string_view(units_.data() + offsets_[id], offsets_[id + 1] - offsets_[id]);
  }

  // Replaces the contents; offsets has size() + 1 entries starting at 0.
  void Assign(std::vector<uint32_t> offsets, std::vector<char16_t> units);
  const std::vector<uint32_t>& offsets() const { return offsets_; }
  const std::vector<char16_t>& units() const { return units_; }

  size_t MemoryBytes() const;

 private:
  static uint64_t Hash(std::u16string_view token);
  void Grow();
  void Place(uint32_t id);

  std::vector<uint32_t> offsets_{0};
  std::vector<char16_t> units_;
  std::vector<uint32_t> slots_;  // ids, kNone when free; size a power of two
};

}  // namespace sembrit
