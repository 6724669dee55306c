// The query fold of the dictionary. The UTF-8 / UTF-16 conversion is the
// shared converter, compiled into namespace dorvane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvasse/textrules/utf_convert.h"

namespace dorvane {

// The fold of a search query: UTF-8 to UTF-16, every unit through the
// lower-case rule (symbols and U+FFFF stay), back to UTF-8.
std::string FoldText(const char* utf8);

// The lower-case rule of FoldText on units already decoded. Decoding the
// result of FoldText gives the same units, since the rule maps no unit to
// NUL or to a surrogate and no surrogate to another unit.
void FoldUnits(std::u16string* units);

// Lowers the ASCII letters A-Z, the only change every key gets.
std::string LowerAscii(const char* s);

}  // namespace dorvane
