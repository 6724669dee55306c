#include "dorvane/src/term_extractor.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

namespace dorvane {

void ExtractTerms(const cedar::da& trie, const Tokens& tokens,
                  const std::function<bool(int)>& passes, std::vector<TermMatch>* out) {
  TermExtractor().Extract(trie, tokens, passes, out);
}

namespace {

size_t SlotOf(int node, size_t mask) {
  return (static_cast<uint32_t>(node) * 0x9E3779B1u >> 7) & mask;
}

}  // namespace

bool TermExtractor::Record(int node) {
  const uint32_t key = static_cast<uint32_t>(node) + 1;
  // Keep the table at most half full; growing rehashes what it holds.
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<uint32_t> old(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    old.swap(slots_);
    for (uint32_t k : old) {
      if (k == 0) continue;
      size_t h = SlotOf(static_cast<int>(k - 1), slots_.size() - 1);
      while (slots_[h] != 0) h = (h + 1) & (slots_.size() - 1);
      slots_[h] = k;
    }
  }
  size_t h = SlotOf(node, slots_.size() - 1);
  for (; slots_[h] != 0; h = (h + 1) & (slots_.size() - 1)) {
    if (slots_[h] == key) return true;
  }
  slots_[h] = key;
  ++used_;
  return false;
}

void TermExtractor::Walk(const cedar::da& trie, const Tokens& tokens, size_t i, size_t start) {
  // A candidate ends at a token end with its trailing whitespace trimmed,
  // so it is the text up to the last non-space byte walked; a walk that
  // dies at a non-space byte ends every longer candidate, one that dies at
  // a space only those that go on past it with more text. Whether a
  // candidate is a key is asked afterwards, longest first, so shorter ones
  // are not looked at once a longer one passes.
  const auto* text = reinterpret_cast<const unsigned char*>(tokens.joined.data());
  const cedar::da::node* a = trie.array();
  int node = 0;
  int base = a[0].base;  // the base of node, read with its check
  bool alive = true;
  int last_node = -1;
  size_t last_end = 0;
  size_t pos = start;
  candidates_.clear();
  for (size_t k = i, count = tokens.size(); k < count; ++k) {
    const size_t end = tokens.ends[k];
    // Bytes above the blank are never whitespace: one step each.
    if (alive && pos < end && text[pos] > ' ') {
      do {
        const int to = base ^ text[pos];
        if (a[to].check != node) return;
        node = to;
        base = a[to].base;
      } while (++pos < end && text[pos] > ' ');
      last_node = node;
      last_end = pos;
    }
    for (; pos < end; ++pos) {
      const unsigned char c = text[pos];
      const bool space = IsTrimSpace(static_cast<char>(c));
      if (!alive) {
        if (space) continue;
        return;
      }
      const int to = base ^ c;
      if (a[to].check != node) {
        alive = false;
        if (space) continue;
        return;
      }
      node = to;
      base = a[to].base;
      if (!space) {
        last_node = node;
        last_end = pos + 1;
      }
    }
    if (last_node >= 0) candidates_.push_back(Candidate{k - i + 1, last_end, last_node});
  }
}

void TermExtractor::Extract(const cedar::da& trie, const Tokens& tokens,
                            const std::function<bool(int)>& passes, std::vector<TermMatch>* out) {
  const std::string& joined = tokens.joined;
  const size_t count = tokens.size();
  if (used_ > 0) std::fill(slots_.begin(), slots_.end(), 0);
  used_ = 0;
  size_t i = 0;
  while (i < count) {
    // The first token, trimmed, must be non-empty.
    size_t start = tokens.begin_of(i);
    const size_t first_end = tokens.ends[i];
    while (start < first_end && IsTrimSpace(joined[start])) ++start;
    size_t last = first_end;
    while (last > start && IsTrimSpace(joined[last - 1])) --last;
    if (last == start) {
      std::printf("error:term is empty!\n");
      ++i;
      continue;
    }
    Walk(trie, tokens, i, start);

    // The longest candidate that is a key and passes the filter wins.
    const Candidate* best = nullptr;
    int best_value = -1;
    for (auto c = candidates_.rbegin(); c != candidates_.rend(); ++c) {
      const int value = trie.value_at(c->node);
      if (value >= 0 && passes(value)) {
        best = &*c;
        best_value = value;
        break;
      }
    }
    if (best == nullptr) {
      ++i;
      continue;
    }
    if (!Record(best->node)) {
      out->push_back(TermMatch{std::string_view(joined.data() + start, best->end - start), best_value});
    }
    i += best->tokens;
  }
}

}  // namespace dorvane
