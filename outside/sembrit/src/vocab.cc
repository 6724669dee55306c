/*
 * Interns tokens by appending their units to one arena and finds them again through a
 * linear-probing hash table of ids.
 */
#include "outside/sembrit/src/vocab.h"

namespace sembrit {

uint64_t Vocab::Hash(std::u16string_view token) {
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : token) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h ^ (h >> 29);
}

uint32_t Vocab::Find(std::u16string_view token) const {
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  // The probe ends because a free slot always remains: Intern and Grow keep the table less than
  // half full.
  for (size_t i = Hash(token) & mask;; i = (i + 1) & mask) {
    const uint32_t id = slots_[i];
    if (id == kNone) return kNone;
    if (Token(id) == token) return id;
  }
}

uint32_t Vocab::Intern(std::u16string_view token) {
  const uint32_t found = Find(token);
  if (found != kNone) return found;
  const uint32_t id = size();
  units_.insert(units_.end(), token.begin(), token.end());
  offsets_.push_back(static_cast<uint32_t>(units_.size()));
  // The new token is already counted: the 7th still fits 16 slots, (7 + 1) * 2 being 16; the 8th
  // grows them to 32.
  if ((size() + 1) * 2 > slots_.size()) {
    Grow();
  } else {
    Place(id);
  }
  return id;
}

void Vocab::Assign(std::vector<uint32_t> offsets, std::vector<char16_t> units) {
  offsets_ = std::move(offsets);
  units_ = std::move(units);
  slots_.clear();
  Grow();
}

void Vocab::Grow() {
  size_t cap = 16;
  while (cap < static_cast<size_t>(size()) * 2 + 2) cap *= 2;
  slots_.assign(cap, kNone);
  for (uint32_t id = 0; id < size(); ++id) Place(id);
}

// Does not look for equal tokens: after an Assign with duplicates, Find returns the lowest id.
void Vocab::Place(uint32_t id) {
  const size_t mask = slots_.size() - 1;
  size_t i = Hash(Token(id)) & mask;
  while (slots_[i] != kNone) i = (i + 1) & mask;
  slots_[i] = id;
}

size_t Vocab::MemoryBytes() const {
  return offsets_.capacity() * 4 + units_.capacity() * 2 + slots_.capacity() * 4;
}

}  // namespace sembrit
