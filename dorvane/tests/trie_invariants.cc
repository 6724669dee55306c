#include "dorvane/tests/trie_invariants.h"

#include <cstdio>
#include <vector>

namespace dorvane_test {
namespace {

std::string Fault(const char* what, long a, long b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s (%ld, %ld)", what, a, b);
  return buf;
}

}  // namespace

std::string CheckTrie(cedar::da& trie) {
  if (!trie.has_info()) {
    cedar::da::result_triple dummy;
    trie.commonPrefixPredict("", 0, &dummy, 0);  // rebuilds the information
  }
  // The pointers are fetched after the rebuild, so that ni refers to the information it filled in.
  const cedar::da::node* a = trie.array();
  const cedar::da::ninfo* ni = trie.ninfos();
  const cedar::da::block* bl = trie.blocks();
  const int n = static_cast<int>(trie.size());
  if (n % 256 != 0 || n == 0) return Fault("node count", n);
  if (a[0].check != -1) return Fault("root check", a[0].check);

  // Children: every used node sits at its parent's base XOR its label, and
  // the parent's chain lists exactly its children in ascending order.
  std::vector<int> children(n, 0);
  for (int i = 1; i < n; ++i) {
    const int p = a[i].check;
    if (p < 0) continue;
    // XOR with the base gives back the label. With base 256, node 256 has label 0, while node 600
    // would give 856 and be refused.
    if (p >= n || a[p].base < 0 || (a[p].base ^ i) > 255) return Fault("misplaced child", i, p);
    ++children[p];
  }
  for (int p = 0; p < n; ++p) {
    if (children[p] == 0) continue;
    const int base = a[p].base;
    int count = 0;
    int prev = -1;
    int c = ni[p].child;
    // Label 0 is a real child, the end of a key, so it may head the chain only if the node at the
    // base belongs to p.
    if (c == 0 && a[base].check != p) return Fault("chain head", p, c);
    while (true) {
      if (c <= prev) return Fault("chain order", p, c);
      if (a[base ^ c].check != p) return Fault("chain names a stranger", p, c);
      ++count;
      prev = c;
      c = ni[base ^ c].sibling;
      if (c == 0) break;
    }
    // The labels on the chain rise strictly and their nodes belong to p, so an equal count proves
    // that none is missing.
    if (count != children[p]) return Fault("chain length", p, count);
  }

  // Blocks: free counts, rings and first free node.
  const int nb = n >> 8;
  for (int b = 0; b < nb; ++b) {
    int free_count = 0;
    for (int i = b << 8; i < (b + 1) << 8; ++i) {
      // The root's check is negative as well, yet the root is not free.
      if (i != 0 && a[i].check < 0) ++free_count;
    }
    if (bl[b].num != free_count) return Fault("free count", b, bl[b].num);
    if (free_count == 0) continue;
    const int head = bl[b].ehead;
    if ((head >> 8) != b || head == 0 || a[head].check >= 0) return Fault("first free node", b, head);
    int steps = 0;
    int e = head;
    do {
      const int next = -a[e].check;
      // A free node holds its successor negated in check and its predecessor negated in base. The
      // block test comes first, so next is a valid index before it is used.
      if ((next >> 8) != b || a[next].check >= 0 || -a[next].base != e) return Fault("free ring", b, e);
      e = next;
      if (++steps > free_count) return Fault("free ring too long", b, steps);
    } while (e != head);
    if (steps != free_count) return Fault("free ring misses nodes", b, steps);
  }

  // Lists: each block but 0 on exactly the list its state names.
  enum { kNone = 0, kFull = 1, kClosed = 2, kOpen = 3 };
  std::vector<int> on(nb, kNone);
  const int heads[] = {0, trie.head_full(), trie.head_closed(), trie.head_open()};
  for (int l = kFull; l <= kOpen; ++l) {
    const int head = heads[l];
    if (head == 0) continue;
    int b = head;
    int steps = 0;
    do {
      if (b <= 0 || b >= nb) return Fault("list holds bad block", l, b);
      if (on[b] != kNone) return Fault("block on two lists", b, l);
      on[b] = l;
      if (bl[bl[b].next].prev != b) return Fault("list links", l, b);
      b = bl[b].next;
      if (++steps > nb) return Fault("list loops", l, b);
    } while (b != head);
  }
  for (int b = 1; b < nb; ++b) {
    // A block with 255 free nodes is open while trial is 0 and closed from 1 on; with one free
    // node it is closed whatever trial says.
    const int want = bl[b].num == 0 ? kFull : (bl[b].num == 1 || bl[b].trial >= 1) ? kClosed : kOpen;
    if (on[b] != want) return Fault("block on wrong list", b, on[b]);
  }
  return "";
}

}  // namespace dorvane_test
