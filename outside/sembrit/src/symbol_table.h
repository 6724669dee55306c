// The query's symbols: a small open-addressing map from the index's token
// ids to the numbers of the query's distinct tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "outside/sembrit/src/vocab.h"

namespace sembrit {

// Maps global token ids to the query's symbol numbers.
class SymbolTable {
 public:
  void Reset(size_t n) {
    size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    ids_.assign(cap, Vocab::kNone);
    syms_.assign(cap, 0);
  }
  void Put(uint32_t id, uint32_t sym) {
    size_t i = Slot(id);
    ids_[i] = id;
    syms_[i] = sym;
  }
  // kNone when the token is not in the query.
  uint32_t Get(uint32_t id) const {
    const size_t i = Slot(id);
    return ids_[i] == id ? syms_[i] : Vocab::kNone;
  }

 private:
  size_t Slot(uint32_t id) const {
    const size_t mask = ids_.size() - 1;
    size_t i = (id * 2654435761u) & mask;
    while (ids_[i] != Vocab::kNone && ids_[i] != id) i = (i + 1) & mask;
    return i;
  }
  std::vector<uint32_t> ids_;
  std::vector<uint32_t> syms_;
};

}  // namespace sembrit
