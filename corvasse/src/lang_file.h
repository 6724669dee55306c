// Reading of the language file: a JSON array of objects, one per range of
// code units that belong to a language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvasse {

struct LangRange {
  uint16_t lang_id;
  uint16_t weight;     // low 16 bits of the file's value
  bool sets_weight;    // the id lies in 0..63, so its weight is kept
  int32_t start, end;  // inclusive; nothing when end < start
};

enum : int { kLangFileMalformed = -5 };

// Parses exactly size bytes of data. Returns 0 with the ranges in file order,
// or kLangFileMalformed when the text is not a JSON array (or is too large
// or too deeply nested to be read safely), or an object's
// member has the wrong type (lang_id, weight, start, end: integers; letter: a
// string) or a value out of range (lang_id, start, end: 0..65535). Missing
// members count as 0; elements that are not objects are skipped.
int ParseLangFile(const char* data, size_t size, std::vector<LangRange>* out);

}  // namespace corvasse
