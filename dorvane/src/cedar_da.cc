/*
 * Inserts and lists keys in a trie where a node's child for byte c sits at base ^ c and names its
 * parent in check. update() walks a key with follow(), which takes a free node for a missing child
 * and calls resolve() to move one set of children when two parents want the same node. Blocks
 * other than the first sit on full, closed or open lists that steer where new children go.
 * assign() leaves only the node array; update() and commonPrefixPredict() rebuild the rest before
 * using it.
 */
#include "dorvane/src/cedar_da.h"

#include <sys/mman.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dorvane/src/fatal.h"

namespace cedar {
namespace {

// Grows a malloc'd array from old_n to n elements, filling the new ones.
template <typename T>
T* Grow(T* ptr, size_t old_n, size_t n, const T& fill) {
  T* p = static_cast<T*>(std::realloc(ptr, sizeof(T) * n));
  if (p == nullptr) {
    CEDAR_FATAL(ptr == nullptr ? "memory allocation failed\n"
                               : "memory reallocation failed\n");
  }
  for (size_t i = old_n; i < n; ++i) p[i] = fill;
  return p;
}

}  // namespace

da::node* da::allocate_nodes(size_t count) {
  // Anonymous pages start zeroed, which is not a free node: check 0 names the root as parent. A
  // block must therefore be set up before size_ covers it.
  void* p = ::mmap(nullptr, sizeof(node) * count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) CEDAR_FATAL("memory allocation failed\n");
  return static_cast<node*>(p);
}

da::node* da::resize_nodes(node* p, size_t old_count, size_t count) {
  if (p == nullptr) return allocate_nodes(count);
  void* q = ::mremap(p, sizeof(node) * old_count, sizeof(node) * count, MREMAP_MAYMOVE);
  if (q == MAP_FAILED) CEDAR_FATAL("memory reallocation failed\n");
  return static_cast<node*>(q);
}

void da::free_nodes(node* p, size_t count) {
  if (p != nullptr) ::munmap(p, sizeof(node) * count);
}

da::da() { initialize(); }

da::~da() { release(); }

void da::release() {
  free_nodes(array_, static_cast<size_t>(capacity_));
  std::free(ninfo_);
  std::free(block_);
  array_ = nullptr;
  ninfo_ = nullptr;
  block_ = nullptr;
  bheadF_ = bheadC_ = bheadO_ = 0;
  capacity_ = size_ = 0;
}

void da::initialize() {
  array_ = allocate_nodes(256);
  ninfo_ = Grow<ninfo>(nullptr, 0, 256, ninfo());
  block_ = Grow<block>(nullptr, 0, 1, block());
  // The root's check of -1 matches no parent, so base 0 is not taken for an end-of-key child of
  // the root.
  array_[0] = node{0, -1};
  for (int i = 1; i < 256; ++i) array_[i] = node{-(i - 1), -(i + 1)};
  array_[1].base = -255;
  array_[255].check = -1;
  // Node 0 is the root, so the ring holds 255 free nodes.
  block_[0].num = 255;
  block_[0].ehead = 1;
  capacity_ = size_ = 256;
  bheadF_ = bheadC_ = bheadO_ = 0;
  for (int i = 0; i <= 256; ++i) reject_[i] = static_cast<short>(i + 1);
}

void da::clear() {
  release();
  initialize();
}

// Leaves ninfo_ and block_ null, which tells a later insertion or prefix search to rebuild them.
// The reject table starts over, as it was learned from the old nodes.
void da::assign(node* nodes, size_t count) {
  release();
  array_ = nodes;
  size_ = capacity_ = static_cast<int>(count);
  for (int i = 0; i <= 256; ++i) reject_[i] = static_cast<short>(i + 1);
}

void da::update(const char* key, size_t len, int value) {
  if (len == 0) CEDAR_FATAL("failed to insert zero-length key\n");
  if (ninfo_ == nullptr || block_ == nullptr) restore_info();
  int from = 0;
  for (size_t i = 0; i < len; ++i) from = follow(from, static_cast<uint8_t>(key[i]));
  const int to = follow(from, 0);
  array_[to].base += value;
}

size_t da::num_keys() const {
  size_t n = 0;
  for (int to = 0; to < size_; ++to) {
    // An end-of-key node has label 0, so it sits exactly at its parent's base.
    const int from = array_[to].check;
    if (from >= 0 && array_[from].base == to) ++n;
  }
  return n;
}

bool da::has_eok(int from) const {
  const int base = array_[from].base;
  return base >= 0 && array_[base].check == from;
}

// Children are chained by ascending label. A child field of 0 means either an end-of-key child,
// which heads the chain, or no children; has_eok tells them apart.
int da::first_child(int from) const {
  if (array_[from].base < 0) return -1;
  const uint8_t c = ninfo_[from].child;
  if (c != 0) return c;
  return has_eok(from) ? 0 : -1;
}

int da::next_sibling(int from, int label) const {
  const uint8_t s = ninfo_[array_[from].base ^ label].sibling;
  return s != 0 ? s : -1;
}

int da::follow(int from, uint8_t label) {
  const int base = array_[from].base;
  int to;
  if (base < 0 || array_[to = base ^ label].check < 0) {
    to = pop_enode(base, label, from);
    push_sibling(from, to ^ label, label);
  } else if (array_[to].check != from) {
    to = resolve(from, base, label);
  }
  return to;
}

// Takes a node out of its ring for from. find_place may move the arrays through add_block, so e is
// settled before references are taken. For a first child the base follows from the node: label 97
// on node 256 gives 256 ^ 97 = 353.
int da::pop_enode(int base, uint8_t label, int from) {
  const int e = base < 0 ? find_place() : base ^ label;
  const int bi = e >> 8;
  node& n = array_[e];
  block& b = block_[bi];
  if (--b.num == 0) {
    if (bi != 0) transfer_block(bi, bheadC_, bheadF_);
  } else {
    array_[-n.base].check = n.check;
    array_[-n.check].base = n.base;
    if (e == b.ehead) b.ehead = -n.check;
    if (bi != 0 && b.num == 1 && b.trial != kMaxTrial) transfer_block(bi, bheadO_, bheadC_);
  }
  n.base = label != 0 ? -1 : 0;
  n.check = from;
  if (base < 0) array_[from].base = e ^ label;
  return e;
}

void da::push_enode(int e) {
  const int bi = e >> 8;
  block& b = block_[bi];
  if (++b.num == 1) {
    b.ehead = e;
    array_[e] = node{-e, -e};
    if (bi != 0) transfer_block(bi, bheadF_, bheadC_);
  } else {
    const int next = b.ehead;
    const int prev = -array_[next].base;
    array_[e] = node{-prev, -next};
    array_[prev].check = -e;
    array_[next].base = -e;
    // A second free node, or a new one in a block closed by a failed trial, makes the block worth
    // searching again.
    if (bi != 0 && (b.num == 2 || b.trial == kMaxTrial)) {
      transfer_block(bi, bheadC_, bheadO_);
      b.trial = 0;
    }
  }
  if (b.reject < reject_[b.num]) b.reject = reject_[b.num];
  // pop_enode does not touch ninfo_, so a reused node relies on this reset to have no children.
  ninfo_[e] = ninfo();
}

void da::push_sibling(int from, int base, uint8_t label) {
  uint8_t* c = &ninfo_[from].child;
  // An end-of-key child heads the chain with label 0; the chain goes on
  // from its sibling field.
  if (label != 0 && *c == 0 && has_eok(from)) c = &ninfo_[base].sibling;
  while (*c != 0 && *c < label) c = &ninfo_[base ^ *c].sibling;
  // c points at the link to rewrite: to put 98 between 97 and 100, 98 gets sibling 100, then 97
  // gets sibling 98.
  ninfo_[base ^ label].sibling = *c;
  *c = label;
}

int da::find_place() {
  // Single nodes come from closed blocks first, which keeps the open ones for sets of several
  // children.
  if (bheadC_ != 0) return block_[bheadC_].ehead;
  if (bheadO_ != 0) return block_[bheadO_].ehead;
  return add_block() << 8;
}

// Finds a free node e from which all labels land on free nodes; needs at least two labels. With
// labels 97 and 98 and e = 600, base is 600 ^ 97 = 569, so node 569 ^ 98 = 603 must be free too.
int da::find_places(const uint8_t* first, const uint8_t* last) {
  if (bheadO_ != 0) {
    int bi = bheadO_;
    // The tail is noted now, as closing blocks below changes the list during the walk.
    const int bz = block_[bheadO_].prev;
    const short nc = static_cast<short>(last - first + 1);
    while (true) {
      block& b = block_[bi];
      if (b.num >= nc && nc < b.reject) {
        for (int e = b.ehead;;) {
          const int base = e ^ *first;
          for (const uint8_t* p = first; array_[base ^ *++p].check < 0;) {
            if (p == last) return b.ehead = e;
          }
          if ((e = -array_[e].check) == b.ehead) break;
        }
      }
      b.reject = nc;
      if (b.reject < reject_[b.num]) reject_[b.num] = b.reject;
      // Read before transfer_block, which rewrites b.next.
      const int next = b.next;
      if (++b.trial == kMaxTrial) transfer_block(bi, bheadO_, bheadC_);
      if (bi == bz) break;
      bi = next;
    }
  }
  return add_block() << 8;
}

// Steps both chains together, so the cost follows the shorter one. One child of from_n against two
// of from_p gives true, a tie false.
bool da::consult(int, int, int from_n, int from_p) const {
  int cn = first_child(from_n);
  int cp = first_child(from_p);
  do {
    cn = next_sibling(from_n, cn);
    cp = next_sibling(from_p, cp);
  } while (cn >= 0 && cp >= 0);
  return cp >= 0;
}

// Writes the labels in ascending order, merging in label unless it is -1, and returns the last one
// written, not the end: children 97 and 99 with label 98 give 97, 98, 99.
uint8_t* da::set_child(uint8_t* p, int from, int, int label) const {
  --p;
  for (int c = first_child(from); c >= 0; c = next_sibling(from, c)) {
    if (label >= 0 && label < c) {
      *++p = static_cast<uint8_t>(label);
      label = -1;
    }
    *++p = static_cast<uint8_t>(c);
  }
  if (label >= 0) *++p = static_cast<uint8_t>(label);
  return p;
}

// Both parents want to_pn. Either from_n's children move together with the new label, or from_p's
// move and to_pn falls to from_n. from_n is a reference because it may itself be a child of from_p
// and move.
int da::resolve(int& from_n, const int base_n, const uint8_t label_n) {
  const int to_pn = base_n ^ label_n;
  const int from_p = array_[to_pn].check;
  const int base_p = array_[from_p].base;
  // Move the children of the parent that has fewer; p's count leaves out
  // the label it is about to get.
  const bool flag = consult(base_n, base_p, from_n, from_p);
  uint8_t child[256];
  uint8_t* const first = child;
  uint8_t* const last = flag ? set_child(first, from_n, base_n, label_n)
                             : set_child(first, from_p, base_p, -1);
  const int base = (first == last ? find_place() : find_places(first, last)) ^ *first;
  const int from = flag ? from_n : from_p;
  const int base_ = flag ? base_n : base_p;
  if (flag && *first == label_n) ninfo_[from].child = label_n;
  array_[from].base = base;
  for (const uint8_t* p = first; p <= last; ++p) {
    const int to = pop_enode(base, *p, from);
    const int to_ = base_ ^ *p;
    ninfo_[to].sibling = p == last ? 0 : *(p + 1);
    if (flag && to_ == to_pn) continue;  // the new child: nothing to copy
    node& n = array_[to];
    n.base = array_[to_].base;
    // An end-of-key node is left out because its base is a value, not an index.
    if (*p != 0 && n.base >= 0) {
      // An inner node moved: its children now name it as parent.
      const int cb = n.base;
      uint8_t c = ninfo_[to].child = ninfo_[to_].child;
      if (c != 0 || array_[cb].check == to_) {
        do {
          array_[cb ^ c].check = to;
        } while ((c = ninfo_[cb ^ c].sibling) != 0);
      }
    }
    if (!flag && to_ == from_n) from_n = to;
    if (!flag && to_ == to_pn) {
      // The node that p wanted is free now: it becomes p's new child.
      array_[to_].base = label_n != 0 ? -1 : 0;
      array_[to_].check = from_n;
      ninfo_[to_].child = 0;
      push_sibling(from_n, to_pn ^ label_n, label_n);
    } else {
      // The old node is freed only after its base and child were copied, as push_enode overwrites
      // both.
      push_enode(to_);
    }
  }
  return flag ? base ^ label_n : to_pn;
}

int da::add_block() {
  if (size_ == capacity_) {
    if (capacity_ > INT_MAX / 2) CEDAR_FATAL("memory reallocation failed\n");
    const int old = capacity_;
    capacity_ += capacity_;
    // The new nodes are set up block by block, so the pages of unused
    // capacity are never touched.
    array_ = resize_nodes(array_, static_cast<size_t>(old), static_cast<size_t>(capacity_));
    // Told that no element is new, Grow only reallocates; the loop below resets the entries of the
    // one block being added.
    ninfo_ = Grow<ninfo>(ninfo_, capacity_, capacity_, ninfo());
    block_ = Grow<block>(block_, old >> 8, capacity_ >> 8, block());
  }
  for (int i = size_; i < size_ + 256; ++i) ninfo_[i] = ninfo();
  const int bi = size_ >> 8;
  block_[bi] = block();
  block_[bi].ehead = size_;
  array_[size_] = node{-(size_ + 255), -(size_ + 1)};
  for (int i = size_ + 1; i < size_ + 255; ++i) array_[i] = node{-(i - 1), -(i + 1)};
  array_[size_ + 255] = node{-(size_ + 254), -size_};
  push_block(bi, bheadO_);
  size_ += 256;
  return bi;
}

// The block goes before the old head and becomes the head. Zero can stand for an empty list
// because block 0 is on none.
void da::push_block(int bi, int& head) {
  block& b = block_[bi];
  if (head == 0) {
    b.prev = b.next = bi;
  } else {
    const int tail = block_[head].prev;
    b.prev = tail;
    b.next = head;
    block_[tail].next = bi;
    block_[head].prev = bi;
  }
  head = bi;
}

void da::pop_block(int bi, int& head) {
  block& b = block_[bi];
  if (b.next == bi) {
    head = 0;
  } else {
    block_[b.prev].next = b.next;
    block_[b.next].prev = b.prev;
    if (head == bi) head = b.next;
  }
}

void da::transfer_block(int bi, int& from_head, int& to_head) {
  pop_block(bi, from_head);
  push_block(bi, to_head);
}

void da::restore_info() {
  std::free(ninfo_);
  std::free(block_);
  ninfo_ = nullptr;
  block_ = nullptr;
  capacity_ = size_;
  restore_block();
  restore_ninfo();
}

void da::restore_block() {
  const int nb = size_ >> 8;
  block_ = Grow<block>(nullptr, 0, nb, block());
  bheadF_ = bheadC_ = bheadO_ = 0;
  for (int bi = 0; bi < nb; ++bi) {
    block& b = block_[bi];
    b.num = 0;
    for (int e = bi << 8, end = e + 256; e < end; ++e) {
      // The ring links are already in the node array, so its first node is enough. Node 0 is
      // skipped because the root's check is negative too.
      if (e != 0 && array_[e].check < 0 && ++b.num == 1) b.ehead = e;
    }
    // The root's block stays on no list, as in a trie never saved: the
    // place rules must never hand out its nodes.
    if (bi == 0) continue;
    push_block(bi, b.num == 0 ? bheadF_ : b.num == 1 ? bheadC_ : bheadO_);
  }
}

void da::restore_ninfo() {
  ninfo_ = Grow<ninfo>(nullptr, 0, size_, ninfo());
  for (int to = 1; to < size_; ++to) {
    const int from = array_[to].check;
    if (from < 0) continue;
    const int base = array_[from].base;
    const uint8_t label = static_cast<uint8_t>(base ^ to);
    // push_sibling sorts by label, so node order does not matter. An end-of-key child needs no
    // entry, as has_eok finds it.
    if (label != 0) push_sibling(from, base, label);
  }
}

template <typename Visit>
void da::walk_subtree(int root, Visit&& visit) {
  struct Frame {
    int node;
    int label;  // next child label to visit, -1 when done
  };
  std::vector<Frame> stack;
  const int c = first_child(root);
  if (c < 0) return;
  stack.reserve(64);
  stack.push_back(Frame{root, c});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.label < 0) {
      stack.pop_back();
      continue;
    }
    const int node_index = f.node;
    const int label = f.label;
    // Advanced before push_back, which may move the frames and leave f dangling.
    f.label = next_sibling(node_index, label);
    const int to = array_[node_index].base ^ label;
    if (label == 0) {
      if (!visit(to, stack.size() - 1)) return;
    } else {
      const int cc = first_child(to);
      if (cc >= 0) stack.push_back(Frame{to, cc});
    }
  }
}

size_t da::commonPrefixPredict(const char* key, size_t len, result_triple* out,
                               size_t cap, bool stop_at_cap) {
  if (ninfo_ == nullptr || block_ == nullptr) restore_info();
  int from = 0;
  for (size_t i = 0; i < len; ++i) {
    from = child(from, static_cast<uint8_t>(key[i]));
    if (from < 0) return 0;
  }
  // The visitor tests the cap only after counting a hit, so a cap of 0 must stop here.
  if (stop_at_cap && cap == 0) return 0;
  size_t num = 0;
  walk_subtree(from, [&](int eok, size_t depth) {
    if (num < cap) out[num] = result_triple{array_[eok].base, depth, static_cast<size_t>(eok)};
    ++num;
    return !(stop_at_cap && num >= cap);
  });
  return num;
}

// Climbs by check from the end-of-key node and fills key from the back; each byte is the parent's
// base ^ the node's index. key needs room for len + 1 bytes.
void da::suffix(char* key, size_t len, size_t id) const {
  key[len] = '\0';
  int to = array_[id].check;  // the node where the key ends
  while (len-- > 0) {
    const int from = array_[to].check;
    key[len] = static_cast<char>(array_[from].base ^ to);
    to = from;
  }
}

void da::dump(result_triple* out, size_t n) {
  if (n != num_keys()) CEDAR_FATAL("dump() needs array of length = num_keys()\n");
  commonPrefixPredict("", 0, out, n);
}

}  // namespace cedar
