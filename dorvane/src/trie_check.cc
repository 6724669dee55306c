#include "dorvane/src/trie_check.h"

#include <cstdint>
#include <vector>

namespace dorvane {
namespace {

constexpr size_t kMaxNodes = size_t{1} << 30;

bool SameBlock(int a, int b) { return (a >> 8) == (b >> 8); }

bool IsEndOfKey(const cedar::da::node* a, int i) {
  return i != 0 && a[i].check >= 0 && a[a[i].check].base == i;
}

// Each block's free nodes must be one ring: walking from any free node must
// come back after exactly as many steps as the block has free nodes.
bool FreeRingsSound(const cedar::da::node* a, int n) {
  for (int b = 0; b < n; b += 256) {
    int free_count = 0;
    int start = -1;
    for (int i = b; i < b + 256; ++i) {
      if (i != 0 && a[i].check < 0) {
        ++free_count;
        if (start < 0) start = i;
      }
    }
    if (start < 0) continue;
    int steps = 0;
    int e = start;
    do {
      e = -a[e].check;
      if (++steps > free_count) return false;
    } while (e != start);
    if (steps != free_count) return false;
  }
  return true;
}

// Every used node must reach the root through its parents.
bool ParentsReachRoot(const cedar::da::node* a, int n) {
  enum : uint8_t { kUnknown = 0, kOnPath = 1, kGood = 2 };
  std::vector<uint8_t> state(n, kUnknown);
  state[0] = kGood;
  std::vector<int> path;
  for (int i = 1; i < n; ++i) {
    if (a[i].check < 0 || state[i] != kUnknown) continue;
    path.clear();
    int e = i;
    while (state[e] == kUnknown) {
      state[e] = kOnPath;
      path.push_back(e);
      e = a[e].check;
    }
    if (state[e] == kOnPath) return false;
    for (int v : path) state[v] = kGood;
  }
  return true;
}

}  // namespace

bool ValidNodeArray(const cedar::da::node* a, size_t count) {
  if (count == 0 || count % 256 != 0 || count > kMaxNodes) return false;
  const int n = static_cast<int>(count);
  if (a[0].check != -1 || a[0].base < 0 || a[0].base >= n) return false;

  std::vector<bool> has_child(n, false);
  for (int i = 1; i < n; ++i) {
    const cedar::da::node& x = a[i];
    if (x.check < 0) {
      // A free node links its ring neighbours as -prev (base) and -next
      // (check); they are bounded before the negation, which overflows
      // for INT_MIN.
      if (x.base >= 0 || x.base <= -n || x.check <= -n) return false;
      const int prev = -x.base;
      const int next = -x.check;
      if (!SameBlock(prev, i) || !SameBlock(next, i)) return false;
      if (a[prev].check >= 0 || a[next].check >= 0 || a[next].base != -i) return false;
      continue;
    }
    const int p = x.check;
    if (p >= n) return false;
    if (p != 0) {
      const int pp = a[p].check;
      if (pp < 0 || pp >= n) return false;  // the parent must be used
      if (a[pp].base == p) return false;     // and not an end-of-key node
    }
    const int pb = a[p].base;
    if (pb < 0 || pb >= n || !SameBlock(pb, i)) return false;
    has_child[p] = true;
    if (pb == i) {
      if (x.base < 0) return false;  // an end-of-key node holds a value
    } else if (x.base < 0 || x.base >= n) {
      return false;
    }
  }
  for (int i = 1; i < n; ++i) {
    if (a[i].check >= 0 && !IsEndOfKey(a, i) && !has_child[i]) return false;
  }
  return FreeRingsSound(a, n) && ParentsReachRoot(a, n);
}

}  // namespace dorvane
