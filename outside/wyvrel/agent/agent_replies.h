// The agent's JSON replies that the library side reads: library lists
// (GetAllLibInfo, GetSpecLibInfo) and match results (GeneralMatch). They
// are outside input: each is parsed with the bounded parser and every
// member's type is checked before it is read. An item of the wrong shape
// is left out; a reply of the wrong shape is refused as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend.h"

namespace wyvrel {

// One library of a list reply, as far as the library side needs it.
struct ListedLibrary {
  int32_t local_id = 0;
  std::string name;
  int32_t type = 0;  // 1 term library, 2 corpus library
  int32_t source_lang = 0;
  int32_t target_lang = 0;

  bool HasPair(int32_t a, int32_t b) const {
    return (source_lang == a && target_lang == b) || (source_lang == b && target_lang == a);
  }
};

// The "data" array of a list reply. False when the reply is no object
// with such an array.
bool ParseLibraryList(const std::string& json, std::vector<ListedLibrary>* libraries);

// The "match_term" and "match_sent" arrays of a match reply's "data"
// object. False when the reply lacks them.
bool ParseMatchReply(const std::string& json, SentenceHits* hits);

// {"id", "name", "isTerm"} for each term and corpus library, in order.
std::string LibListJson(const std::vector<ListedLibrary>& libraries);

}  // namespace wyvrel
