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

bool TermExtractor::Record(const std::vector<TermMatch>& out, size_t first, std::string_view text) {
  // Keep the table at most half full; growing rehashes this call's matches.
  if (2 * (used_ + 1) > slots_.size()) {
    slots_.assign(slots_.empty() ? 128 : 2 * slots_.size(), 0);
    for (size_t m = first; m < out.size(); ++m) {
      size_t h = std::hash<std::string_view>()(out[m].text) & (slots_.size() - 1);
      while (slots_[h] != 0) h = (h + 1) & (slots_.size() - 1);
      slots_[h] = static_cast<uint32_t>(m + 1);
    }
  }
  size_t h = std::hash<std::string_view>()(text) & (slots_.size() - 1);
  for (; slots_[h] != 0; h = (h + 1) & (slots_.size() - 1)) {
    if (out[slots_[h] - 1].text == text) return true;
  }
  slots_[h] = static_cast<uint32_t>(out.size() + 1);
  ++used_;
  return false;
}

void TermExtractor::Extract(const cedar::da& trie, const Tokens& tokens,
                            const std::function<bool(int)>& passes, std::vector<TermMatch>* out) {
  const std::string& joined = tokens.joined;
  const size_t count = tokens.size();
  const size_t first_match = out->size();
  std::fill(slots_.begin(), slots_.end(), 0);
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

    // Walk the joined tokens from start. A candidate ends at a token end
    // with its trailing whitespace trimmed, so it is the text up to the last
    // non-space byte walked; a walk that dies at a non-space byte ends every
    // longer candidate, one that dies at a space only those that go on past
    // it with more text. Whether a candidate is a key is asked afterwards,
    // longest first, so shorter ones are not looked at once a longer passes.
    int node = 0;
    bool alive = true;
    int last_node = -1;
    size_t last_end = 0;
    candidates_.clear();
    size_t pos = start;
    for (size_t k = i; k < count; ++k) {
      const size_t end = tokens.ends[k];
      bool stop = false;
      for (; pos < end; ++pos) {
        const char c = joined[pos];
        const bool space = IsTrimSpace(c);
        if (!alive) {
          if (space) continue;
          stop = true;
          break;
        }
        const int next = trie.child(node, static_cast<uint8_t>(c));
        if (next < 0) {
          alive = false;
          if (space) continue;
          stop = true;
          break;
        }
        node = next;
        if (!space) {
          last_node = node;
          last_end = pos + 1;
        }
      }
      if (stop) break;
      if (last_node >= 0) candidates_.push_back(Candidate{k - i + 1, last_end, last_node});
    }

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
    const std::string_view text(joined.data() + start, best->end - start);
    if (!Record(*out, first_match, text)) out->push_back(TermMatch{text, best_value});
    i += best->tokens;
  }
}

}  // namespace dorvane
