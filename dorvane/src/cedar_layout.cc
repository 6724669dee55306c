// The placement rule of da::relayout().
//
// Insertion puts a node's children wherever a free place turns up, so a
// walk down one key reads a new cache line at nearly every byte. Rebuilt
// depth first, with a node's children placed on the first free nodes of
// the node's own cache line and the next one where they fit, a run of
// single children (the tail of most keys) and its end-of-key node lie
// side by side, eight nodes to a line. What does not fit there takes the
// first fit from the lowest free node, as a static double array is built,
// which keeps the array as dense as insertion leaves it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "dorvane/src/cedar_da.h"
#include "dorvane/src/fatal.h"

namespace cedar {
namespace {

constexpr int kBlock = 256;
// The near place: the node's own line and the next one.
constexpr int kNearNodes = 16;
// Words of 64 nodes a set's first fit passes before it gives up on the
// crowded nodes it crossed (single children still fill them) and goes on
// at the end of what is in use.
constexpr int kFarWords = 16;

// The bits of m moved so that bit i of the result is bit i ^ d of m
// (d < 64): the free nodes of a word seen from the positions XOR d away.
uint64_t XorPermute(uint64_t m, int d) {
  if (d & 1) m = ((m >> 1) & 0x5555555555555555ull) | ((m & 0x5555555555555555ull) << 1);
  if (d & 2) m = ((m >> 2) & 0x3333333333333333ull) | ((m & 0x3333333333333333ull) << 2);
  if (d & 4) m = ((m >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((m & 0x0F0F0F0F0F0F0F0Full) << 4);
  if (d & 8) m = ((m >> 8) & 0x00FF00FF00FF00FFull) | ((m & 0x00FF00FF00FF00FFull) << 8);
  if (d & 16) m = ((m >> 16) & 0x0000FFFF0000FFFFull) | ((m & 0x0000FFFF0000FFFFull) << 16);
  if (d & 32) m = (m >> 32) | (m << 32);
  return m;
}

template <typename T>
T* Resize(T* p, size_t n) {
  p = static_cast<T*>(std::realloc(p, sizeof(T) * n));
  if (p == nullptr) CEDAR_FATAL("memory reallocation failed\n");
  return p;
}

// The new node array while it is laid out: nodes and node information in
// malloc'd arrays, which the trie takes over, and a bitmap of the nodes
// taken. Block 0 holds the root and its children only, as in a trie built
// by insertion: its bits are all set while laying out.
class Builder {
 public:
  explicit Builder(int expected) {
    capacity_ = kBlock;
    while (capacity_ < expected) capacity_ *= 2;
    nodes_ = da::allocate_nodes(static_cast<size_t>(capacity_));
    info_ = Resize<da::ninfo>(nullptr, static_cast<size_t>(capacity_));
    grow_to(2 * kBlock);
    for (int w = 0; w < kBlock / 64; ++w) used_[w] = ~uint64_t{0};
    for (int i = 0; i < kBlock; ++i) nodes_[i] = da::node{-1, -1};
    nodes_[0] = da::node{0, -1};
  }
  ~Builder() {
    da::free_nodes(nodes_, static_cast<size_t>(capacity_));
    std::free(info_);
  }

  da::node& node(int i) { return nodes_[i]; }
  da::ninfo& info(int i) { return info_[i]; }
  void take(int i) {
    used_[i >> 6] |= uint64_t{1} << (i & 63);
    if (i >= top_) top_ = i + 1;
  }

  // A base that puts every label on a free node outside block 0, as near
  // after `near` as possible.
  int find_base(int near, const uint8_t* labels, int n) {
    const int from = std::max(near & ~7, kBlock);
    if (from + kNearNodes + kBlock > size_) grow_to(from + kNearNodes + kBlock);
    if (n == 1) {
      const uint32_t free = FreeBits(from);
      const int q = free != 0 ? from + __builtin_ctz(free) : first_free();
      return q ^ labels[0];
    }
    int q = near_fit(from, labels, n);
    if (q < 0) q = far_fit(labels, n);
    return q ^ labels[0];
  }

  // Hands the arrays to the caller, cut after the last block in use, with
  // each block's free nodes linked into a ring.
  int finish(da::node** nodes, da::ninfo** info) {
    const int n = std::max(kBlock, (top_ + kBlock - 1) / kBlock * kBlock);
    for (int b = 0; b < n; b += kBlock) link_free_ring(b);
    *nodes = da::resize_nodes(nodes_, static_cast<size_t>(capacity_), static_cast<size_t>(n));
    *info = Resize(info_, static_cast<size_t>(n));
    nodes_ = nullptr;
    info_ = nullptr;
    return n;
  }

 private:
  bool taken(int i) const { return (used_[i >> 6] >> (i & 63)) & 1; }

  // The free nodes among the kNearNodes from `from` (a multiple of 8), one
  // bit each.
  uint32_t FreeBits(int from) const {
    const int w = from >> 6;
    const int off = from & 63;
    uint64_t free = ~used_[w] >> off;
    if (off > 64 - kNearNodes) free |= ~used_[w + 1] << (64 - off);
    return static_cast<uint32_t>(free & ((1u << kNearNodes) - 1));
  }

  // The nodes q of word w at which labels[0] can go with every other label
  // on a free node too, one bit each: all candidates of the word at once.
  uint64_t Fits(int w, const uint8_t* labels, int n) const {
    uint64_t fit = ~used_[w];
    for (int k = 1; k < n && fit != 0; ++k) {
      const int d = labels[0] ^ labels[k];
      fit &= XorPermute(~used_[w ^ (d >> 6)], d & 63);
    }
    return fit;
  }

  int near_fit(int from, const uint8_t* labels, int n) const {
    const int w = from >> 6;
    const int off = from & 63;
    uint64_t fit = Fits(w, labels, n) >> off;
    if (off > 64 - kNearNodes) fit |= Fits(w + 1, labels, n) << (64 - off);
    fit &= (uint64_t{1} << kNearNodes) - 1;
    return fit != 0 ? from + __builtin_ctzll(fit) : -1;
  }

  // The lowest free node outside block 0.
  int first_free() {
    while (~used_[low_single_ >> 6] == 0) {
      low_single_ += 64;
      if (low_single_ >= size_) grow_to(size_ + kBlock);
    }
    return low_single_ + __builtin_ctzll(~used_[low_single_ >> 6]);
  }

  // The first place from the lowest free node where the whole set fits.
  // One that crossed kFarWords words with room moves the start of later
  // sets' fits past them and goes on at the end of what is in use; in a
  // block wholly beyond the last node in use every set fits.
  int far_fit(const uint8_t* labels, int n) {
    low_set_ = std::max(low_set_, low_single_);
    while ((low_set_ >> 6) < static_cast<int>(used_.size()) && ~used_[low_set_ >> 6] == 0) low_set_ += 64;
    const int fresh = (top_ + kBlock - 1) & ~(kBlock - 1);
    int tries = kFarWords;
    for (int w = low_set_ >> 6;; ++w) {
      if ((w << 6) >= fresh) {
        if ((w << 6) + kBlock > size_) grow_to((w << 6) + kBlock);
        return w << 6;
      }
      const uint64_t fit = Fits(w, labels, n);
      if (fit != 0) return (w << 6) + __builtin_ctzll(fit);
      if (~used_[w] != 0 && --tries == 0) {
        low_set_ = w << 6;
        w = std::max(w, (top_ >> 6) - 1);
        tries = kFarWords;
      }
    }
  }

  void grow_to(int n) {
    n = (n + kBlock - 1) / kBlock * kBlock;
    if (n <= size_) return;
    if (n > capacity_) {
      const int old = capacity_;
      while (capacity_ < n) {
        if (capacity_ > (1 << 29)) CEDAR_FATAL("memory reallocation failed\n");
        capacity_ *= 2;
      }
      nodes_ = da::resize_nodes(nodes_, static_cast<size_t>(old), static_cast<size_t>(capacity_));
      info_ = Resize(info_, static_cast<size_t>(capacity_));
    }
    for (int i = size_; i < n; ++i) info_[i] = da::ninfo();
    used_.resize(static_cast<size_t>(n) / 64, 0);
    size_ = n;
  }

  // Free nodes as the trie keeps them: base -(previous), check -(next).
  // In block 0 they are the nodes nothing was written to.
  void link_free_ring(int b) {
    int first = -1;
    int prev = -1;
    for (int i = b; i < b + kBlock; ++i) {
      if (b == 0 ? i == 0 || nodes_[i].check >= 0 : taken(i)) continue;
      if (first < 0) {
        first = i;
      } else {
        nodes_[prev].check = -i;
        nodes_[i].base = -prev;
      }
      prev = i;
    }
    if (first < 0) return;
    nodes_[prev].check = -first;
    nodes_[first].base = -prev;
  }

  da::node* nodes_ = nullptr;
  da::ninfo* info_ = nullptr;
  std::vector<uint64_t> used_;
  int size_ = 0;
  int capacity_ = 0;
  int top_ = 1;              // one past the highest node taken
  int low_single_ = kBlock;  // multiples of 64 where first fits start
  int low_set_ = kBlock;
};

}  // namespace

void da::relayout() {
  if (ninfo_ == nullptr || block_ == nullptr) restore_info();
  Builder out(size_);
  // Depth first: a node's children are placed when the walk reaches the
  // node, its first child's subtree before its second child. The walk goes
  // straight on to the first child; later siblings wait on the stack.
  std::vector<std::pair<int, int>> later;  // (old index, new index)
  uint8_t labels[256];
  int from = 0;
  int to = 0;
  while (true) {
    // The old node's children in chain order: the end-of-key child (label
    // 0) first when there is one, then the labels ascending.
    const int old_base = array_[from].base;
    int n = 0;
    if (old_base >= 0) {
      uint8_t c = ninfo_[from].child;
      if (c == 0 && array_[old_base].check == from) {
        labels[n++] = 0;
        c = ninfo_[old_base].sibling;
      }
      for (; c != 0; c = ninfo_[old_base ^ c].sibling) labels[n++] = c;
    }
    int next = -1;
    if (n > 0) {  // none only at the root of an empty trie
      const int base = to == 0 ? 0 : out.find_base(to, labels, n);
      out.node(to).base = base;
      out.info(to).child = labels[0];
      for (int k = 0; k < n; ++k) {
        const int c = base ^ labels[k];
        out.take(c);
        out.node(c) = node{labels[k] == 0 ? array_[old_base].base : -1, to};
        out.info(c).sibling = k + 1 < n ? labels[k + 1] : 0;
      }
      for (int k = n - 1; k >= 0 && labels[k] != 0; --k) {
        if (next >= 0) later.emplace_back(old_base ^ labels[next], base ^ labels[next]);
        next = k;
      }
      if (next >= 0) {
        from = old_base ^ labels[next];
        to = base ^ labels[next];
        continue;
      }
    }
    if (later.empty()) break;
    std::tie(from, to) = later.back();
    later.pop_back();
  }
  release();
  size_ = capacity_ = out.finish(&array_, &ninfo_);
  for (int i = 0; i <= 256; ++i) reject_[i] = static_cast<short>(i + 1);
  restore_block();
}

}  // namespace cedar
