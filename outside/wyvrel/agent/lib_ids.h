// Library ids as the client hands them over (texts) and as the agent takes
// them (local ids, one or a comma-separated list).
#pragma once

#include <cstdint>
#include <string>

namespace wyvrel {

// The local id in `text` (blanks at its ends ignored): 1 to 2^31 - 1, in
// decimal digits only. 0 for anything else; no library has that id.
int32_t ParseLibId(const std::string& text);

// The ids of a comma-separated list that ParseLibId takes, in order,
// joined by ","; the rest is left out. Never "0", which the agent's match
// calls read as every library of the language pair.
std::string NormalizeLibIds(const std::string& list);

}  // namespace wyvrel
