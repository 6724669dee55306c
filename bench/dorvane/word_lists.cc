#include "word_lists.h"

#include <fstream>
#include <map>
#include <unordered_set>

namespace dorvane_bench {
namespace {

struct Source {
  const char* name;
  const char* path;
  char cut;  // the part of a line before this byte is the word
};

const Source kSources[kListCount] = {
    {"english", "/usr/share/dict/american-english-huge", '\0'},
    {"german", "/usr/share/dict/ngerman", '\0'},
    {"chinese", "/usr/share/friso/dict/UTF-8/lex-main.lex", '/'},
};

}  // namespace

const WordList& Words(int which, size_t limit) {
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
    if (kSources[which].cut != '\0') line = line.substr(0, line.find(kSources[which].cut));
    if (line.empty() || !seen.insert(line).second) continue;
    list.words.push_back(line);
  }
  return cache.emplace(std::make_pair(which, limit), std::move(list)).first->second;
}

}  // namespace dorvane_bench
