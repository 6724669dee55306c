// The trie walk of term extraction against a literal transcription of the
// longest-first loop, which joins and trims every run of tokens.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dorvane/src/cedar_da.h"
#include "dorvane/src/term_extractor.h"
#include "dorvane/src/text_fold.h"
#include "dorvane/src/token_split.h"

namespace {

using dorvane::TermMatch;
using dorvane::Tokens;

// Narrows the range [b, e) from both ends; a string of trim characters alone ends with b == e and
// gives an empty result.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && dorvane::IsTrimSpace(s[b])) ++b;
  while (e > b && dorvane::IsTrimSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

struct RefMatch {
  std::string text;
  int value;
};

// What the reference loop expects: matches in the order found, and how many start tokens were
// empty after trimming, each of which costs the real walk one printed line.
struct Literal {
  std::vector<RefMatch> matches;
  int empty_tokens = 0;
};

// Works on a sorted map and whole strings instead of the trie, so it shares no search code with
// ExtractTerms. Only the tokens, the filter and the trim test are common to both.
Literal Reference(const std::map<std::string, int>& keys, const Tokens& tokens,
                  const std::function<bool(int)>& passes) {
  std::vector<std::string> toks;
  for (size_t i = 0; i < tokens.size(); ++i) toks.emplace_back(tokens.token(i));
  auto begins_key = [&](const std::string& t) {
    // If any key starts with t, the first key not less than t does too. For t = "new" and the key
    // "new york", lower_bound lands on that key and its first three characters match.
    auto it = keys.lower_bound(t);
    return it != keys.end() && it->first.compare(0, t.size(), t) == 0;
  };
  Literal out;
  std::set<std::string> recorded;
  size_t i = 0;
  const size_t n = toks.size();
  while (i < n) {
    // Moves to the next token that could begin a key. Empty tokens are counted here and not inside
    // the joined runs below, because only a start position is reported.
    while (i < n) {
      const std::string t = Trim(toks[i]);
      if (t.empty()) {
        ++out.empty_tokens;
        ++i;
        continue;
      }
      if (begins_key(t)) break;
      ++i;
    }
    if (i >= n) break;
    bool moved = false;
    // With three tokens left it tries all three, then two, then one. A hit at k = 2 advances i by
    // 2, so the tokens of a match cannot start another.
    for (size_t k = n - i; k >= 1; --k) {
      std::string joined;
      for (size_t j = i; j < i + k; ++j) joined += toks[j];
      // Trimming follows the joining, so blanks inside a run stay part of the candidate while
      // those at its ends do not count.
      const std::string cand = Trim(joined);
      auto it = keys.find(cand);
      if (it != keys.end() && passes(it->second)) {
        // A repeated term is recorded once, but its tokens are consumed each time.
        if (recorded.insert(cand).second) out.matches.push_back(RefMatch{cand, it->second});
        i += k;
        moved = true;
        break;
      }
      if (recorded.count(cand)) {
        i += k;
        moved = true;
        break;
      }
    }
    // No run from here is an accepted key, so only this token is given up and the next may start a
    // match.
    if (!moved) ++i;
  }
  return out;
}

// Several words are prefixes of others, which produces competing short and long matches.
// RandomPhrase draws with % 15 here and % 7 from the gaps, so those numbers must change with the
// arrays.
const char* const kWords[] = {"new", "york", "city", "a", "ab", "abc", "e-mail", "中", "文",
                              "x1", "(", ")", "über", "\f", "b\fc"};
const char* const kGaps[] = {" ", "  ", "", ",", ", ", "\t", "\f"};

// Joins 1 to max_words words. For keys the gap is a space two times in three and otherwise
// nothing; for texts it is any entry of kGaps.
std::string RandomPhrase(std::mt19937& rng, int max_words, bool gaps_in_keys) {
  std::string s;
  const int words = 1 + rng() % max_words;
  for (int w = 0; w < words; ++w) {
    if (w > 0) s += gaps_in_keys ? (rng() % 3 ? " " : "") : kGaps[rng() % 7];
    s += kWords[rng() % 15];
  }
  return s;
}

TEST(ExtractionDifferential, SameHitsAsLiteralLoop) {
  // The fixed seed makes every run use the same dictionaries and texts, so a failure can be
  // repeated.
  std::mt19937 rng(20240601);
  std::vector<char16_t> buf(dorvane::kSplitBufferUnits);
  int compared = 0;
  int with_hits = 0;
  for (int dict = 0; dict < 300; ++dict) {
    cedar::da trie;
    std::map<std::string, int> keys;
    const int nkeys = 1 + rng() % 12;
    for (int k = 0; k < nkeys; ++k) {
      // Keys as the dictionary would hold them: folded, split and joined.
      const std::string folded = dorvane::FoldText(RandomPhrase(rng, 3, true).c_str());
      std::u16string units;
      dorvane::Utf8ToUtf16(folded, &units);
      Tokens t;
      dorvane::SplitTokens(units.c_str(), buf.data(), &t);
      std::string key = Trim(t.joined);
      if (rng() % 4 == 0) key = Trim(folded);  // now and then a raw key
      // Skipping empty and repeated keys before numbering keeps the values at 1, 2, 3 and so on,
      // with one value per key.
      if (key.empty() || keys.count(key)) continue;
      const int value = static_cast<int>(keys.size()) + 1;
      keys[key] = value;
      trie.update(key.data(), key.size(), value);
    }
    const int blocked = 2 + rng() % 3;
    // Refuses the multiples of blocked, which is 2 to 4: with 3, values 3, 6, 9 and 12 fail. A
    // refused long key must then give way to a shorter run that passes.
    auto passes = [blocked](int v) { return v % blocked != 0; };
    for (int text = 0; text < 20; ++text) {
      const std::string folded = dorvane::FoldText(RandomPhrase(rng, 14, false).c_str());
      std::u16string units;
      dorvane::Utf8ToUtf16(folded, &units);
      Tokens tokens;
      dorvane::SplitTokens(units.c_str(), buf.data(), &tokens);
      const Literal want = Reference(keys, tokens, passes);
      std::vector<TermMatch> got;
      std::fflush(stdout);
      testing::internal::CaptureStdout();
      dorvane::ExtractTerms(trie, tokens, passes, &got);
      std::fflush(stdout);
      const std::string out = testing::internal::GetCapturedStdout();
      std::string empty_lines;
      // The walk must print this line once for each empty start token, so the printed text also
      // checks which tokens it visited.
      for (int e = 0; e < want.empty_tokens; ++e) empty_lines += "error:term is empty!\n";
      ASSERT_EQ(out, empty_lines) << folded;
      ASSERT_EQ(got.size(), want.matches.size()) << folded;
      for (size_t m = 0; m < got.size(); ++m) {
        ASSERT_EQ(got[m].text, want.matches[m].text) << folded;
        ASSERT_EQ(got[m].value, want.matches[m].value) << folded;
      }
      ++compared;
      with_hits += !got.empty();
    }
  }
  // 300 dictionaries with 20 texts each.
  EXPECT_EQ(compared, 6000);
  EXPECT_GT(with_hits, 1000);  // the texts do hit the dictionaries
}

}  // namespace
