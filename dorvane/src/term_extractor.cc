#include "term_extractor.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dorvane {

void ExtractTerms(const cedar::da& trie, const Tokens& tokens,
                  const std::function<bool(int)>& passes, std::vector<TermMatch>* out) {
  const std::string& joined = tokens.joined;
  const size_t count = tokens.size();
  std::unordered_set<std::string_view> recorded;
  recorded.reserve(64);
  // Keys met along one walk: how many tokens they take and where they end.
  struct Candidate {
    size_t tokens;
    size_t end;
    int value;
  };
  std::vector<Candidate> candidates;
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
    // it with more text.
    int node = 0;
    bool alive = true;
    int last_node = -1;
    size_t last_end = 0;
    candidates.clear();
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
      if (last_node >= 0) {
        const int value = trie.value_at(last_node);
        if (value >= 0) candidates.push_back(Candidate{k - i + 1, last_end, value});
      }
    }

    // The longest candidate that passes the filter wins.
    const Candidate* best = nullptr;
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
      if (passes(c->value)) {
        best = &*c;
        break;
      }
    }
    if (best == nullptr) {
      ++i;
      continue;
    }
    const std::string_view text(joined.data() + start, best->end - start);
    if (recorded.insert(text).second) out->push_back(TermMatch{text, best->value});
    i += best->tokens;
  }
}

}  // namespace dorvane
