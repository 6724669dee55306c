/*
 * Loads word lists from dictionary files and builds random sentences out of them. Words parses a
 * file on the first request for a list and limit, then answers from its cache; SentencePairs draws
 * on two such lists with one seeded generator.
 */
#include "word_lists.h"

#include <fstream>
#include <map>
#include <random>
#include <unordered_set>

namespace dorvane_bench {
namespace {

struct Source {
  const char* name;
  const char* path;
  char cut;  // the part of a line before this byte is the word
};

// Indexed by the which argument of Words, so the row order matters: SentencePairs counts on 0 and
// 1.
const Source kSources[kListCount] = {
    {"english", "/usr/share/dict/american-english-huge", '\0'},
    {"german", "/usr/share/dict/ngerman", '\0'},
    {"chinese", "/usr/share/friso/dict/UTF-8/lex-main.lex", '/'},
};

}  // namespace

const WordList& Words(int which, size_t limit) {
  // Map nodes stay put, so references handed out earlier survive later inserts.
  static std::map<std::pair<int, size_t>, WordList> cache;
  auto it = cache.find({which, limit});
  if (it != cache.end()) return it->second;
  WordList list;
  list.name = kSources[which].name;
  std::ifstream in(kSources[which].path);
  std::unordered_set<std::string> seen;
  std::string line;
  while (std::getline(in, line) && (limit == 0 || list.words.size() < limit)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // With '/' as the cut, "ab/cd" becomes "ab"; a line without one stays whole.
    if (kSources[which].cut != '\0') line = line.substr(0, line.find(kSources[which].cut));
    // Skipped lines don't count towards limit.
    if (line.empty() || !seen.insert(line).second) continue;
    list.words.push_back(line);
  }
  return cache.emplace(std::make_pair(which, limit), std::move(list)).first->second;
}

std::vector<std::pair<std::string, std::string>> SentencePairs(long n, unsigned seed) {
  const auto& en = dorvane_bench::Words(0, 20000).words;
  const auto& de = dorvane_bench::Words(1, 20000).words;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> len(6, 14);
  auto sentence = [&](const std::vector<std::string>& words) {
    std::string s;
    for (int i = 0, k = len(rng); i < k; ++i) {
      const double x = u(rng);
      if (i) s += ' ';
      // Cubing favours the front of the list: with 20000 words, x = 0.5 picks index 2499.
      s += words[static_cast<size_t>(x * x * x * static_cast<double>(words.size() - 1))];
    }
    return s;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  for (long i = 0; i < n; ++i) pairs.emplace_back(sentence(en), sentence(de));
  return pairs;
}

}  // namespace dorvane_bench
