// Word lists that Debian packages ship, read once per process.
#pragma once

#include <string>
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

}  // namespace dorvane_bench
