// A double-array trie of byte-string keys with int values.
//
// Keys are byte strings of length 1 or more of the bytes 1..255 (the label
// 0 marks the end of a key). Lookups return the value, -1 when the key
// is only a prefix of stored keys and -2 when no stored key has it as prefix.
// The node array grows in blocks of 256 nodes; free nodes of a block form a
// ring so that an insertion never rebuilds the array. The node array alone
// is what a trie file stores; the node and block information that insertion
// needs is rebuilt from it on first use after assign().
//
// Not thread-safe: one thread at a time, readers included (a search may
// rebuild the node information).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cedar {

class da {
 public:
  static constexpr int kNoValue = -1;
  static constexpr int kNoPath = -2;

  // One node: 8 bytes, the unit of the trie file.
  struct node {
    int32_t base;   // used: XOR base of the children; end-of-key: the value
    int32_t check;  // used: index of the parent; free: -(next free node)
  };
  // In memory only: first child and next sibling labels of a node.
  struct ninfo {
    uint8_t sibling = 0;
    uint8_t child = 0;
  };
  // In memory only: one per 256 nodes.
  struct block {
    int prev = 0;
    int next = 0;
    short num = 256;      // free nodes
    short reject = 257;   // least child count that failed to fit here
    int trial = 0;
    int ehead = 0;        // first free node
  };
  // One result of a predictive search.
  struct result_triple {
    int value;
    size_t length;  // suffix length below the prefix
    size_t id;      // index of the end-of-key node
  };

  da();
  ~da();
  da(const da&) = delete;
  da& operator=(const da&) = delete;

  // The value of the key, or kNoValue / kNoPath. Each step reads one node
  // whole: its check decides the step, its base is the next step's, so no
  // second read waits on the first. Inline, as the callers loop over it.
  int exactMatchSearch(const char* key, size_t len) const {
    int from = 0;
    int base = array_[0].base;
    for (size_t i = 0; i < len; ++i) {
      const int to = base ^ static_cast<uint8_t>(key[i]);
      const node n = array_[to];
      if (n.check != from) return kNoPath;
      from = to;
      base = n.base;
    }
    if (base < 0) return kNoValue;
    const node end = array_[base];
    return end.check == from ? end.base : kNoValue;
  }

  // Inserts the key when absent and adds value to its stored value (a new
  // key starts at 0). A key of length 0 is fatal.
  void update(const char* key, size_t len, int value);

  // Visits, in ascending byte order with a key before its extensions, the
  // keys that begin with the prefix. Writes the first cap of them to out and
  // returns the total; with stop_at_cap the walk ends after cap results and
  // the return value is at most cap.
  size_t commonPrefixPredict(const char* key, size_t len, result_triple* out,
                             size_t cap, bool stop_at_cap = false);

  // Rebuilds the len bytes of suffix that lead to the end-of-key node id
  // (from a result_triple) and writes them to key, followed by a NUL.
  void suffix(char* key, size_t len, size_t id) const;

  // Every key: writes num_keys() results; n must be num_keys().
  void dump(result_triple* out, size_t n);

  size_t num_keys() const;
  size_t size() const { return size_; }  // node count, a multiple of 256
  const node* array() const { return array_; }

  // Stepping for callers that walk a text: the child of from for label, or
  // -1; the value stored under from (its end-of-key child), or kNoValue.
  // Between insertions every used node but an end-of-key node has a child,
  // so its base is an index: no test for -1 is needed. Labels are 1..255.
  int child(int from, uint8_t label) const {
    const int to = array_[from].base ^ label;
    return array_[to].check == from ? to : -1;
  }
  int value_at(int from) const {
    const int base = array_[from].base;
    if (base < 0 || array_[base].check != from) return kNoValue;
    return array_[base].base;
  }

  // Replaces the contents by count nodes from allocate_nodes, which the
  // trie then owns. The array must have passed the trie file's checks.
  void assign(node* nodes, size_t count);

  // Node arrays are pages mapped for them alone: they start on a cache
  // line, so a line holds the eight nodes from a multiple of 8 (the ones
  // relayout() places side by side), they grow without a copy and go back
  // to the system whole. count is a multiple of 256; running out of memory
  // is fatal.
  static node* allocate_nodes(size_t count);
  static node* resize_nodes(node* p, size_t old_count, size_t count);
  static void free_nodes(node* p, size_t count);

  // Back to the initial state: the root and one free block.
  void clear();

  // Lays the nodes out anew with the same keys and values: depth first,
  // each node's children on the first free nodes from the node's own cache
  // line on, so that the tail of a key and its end-of-key node share lines
  // (cedar_layout.cc). Node indexes change; the node and block information
  // are rebuilt with them.
  void relayout();

  // Read-only views for structural checks.
  bool has_info() const { return ninfo_ != nullptr; }
  const ninfo* ninfos() const { return ninfo_; }
  const block* blocks() const { return block_; }
  int head_full() const { return bheadF_; }
  int head_closed() const { return bheadC_; }
  int head_open() const { return bheadO_; }
  const short* reject_table() const { return reject_; }

 private:
  static constexpr int kMaxTrial = 1;

  void initialize();
  void release();
  void restore_info();
  void restore_block();
  void restore_ninfo();
  bool has_eok(int from) const;
  int follow(int from, uint8_t label);
  int pop_enode(int base, uint8_t label, int from);
  void push_enode(int e);
  void push_sibling(int from, int base, uint8_t label);
  int find_place();
  int find_places(const uint8_t* first, const uint8_t* last);
  int resolve(int& from_n, int base_n, uint8_t label_n);
  bool consult(int base_n, int base_p, int from_n, int from_p) const;
  uint8_t* set_child(uint8_t* p, int from, int base, int label) const;
  int add_block();
  void push_block(int bi, int& head);
  void pop_block(int bi, int& head);
  void transfer_block(int bi, int& from_head, int& to_head);
  int first_child(int from) const;
  int next_sibling(int from, int label) const;
  template <typename Visit>
  void walk_subtree(int from, Visit&& visit);

  node* array_ = nullptr;
  ninfo* ninfo_ = nullptr;
  block* block_ = nullptr;
  int bheadF_ = 0;
  int bheadC_ = 0;
  int bheadO_ = 0;
  int capacity_ = 0;
  int size_ = 0;
  short reject_[257];
};

}  // namespace cedar
