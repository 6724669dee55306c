// Word lists that Debian packages ship, read once per process.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dorvane_bench {

struct WordList {
  std::string name;
  std::vector<std::string> words;  // distinct, in file order
};

// "english" (wamerican-huge), "german" (wngerman), "chinese" (friso-dict's
// main lexicon). At most limit words each (0: all). Empty when the file is
// missing.
const WordList& Words(int which, size_t limit);

constexpr int kListCount = 3;

// `n` sentence pairs of 6 to 14 words each, an English sentence and a German
// one from the first 20 000 words of each list, the frequent words more
// often; the same for the same seed.
std::vector<std::pair<std::string, std::string>> SentencePairs(long n, unsigned seed);

}  // namespace dorvane_bench
