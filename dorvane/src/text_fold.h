// UTF-8 / UTF-16 conversion and the query fold of the dictionary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane {

// Decodes UTF-8 to UTF-16 units; invalid or cut sequences are skipped.
void Utf8ToUtf16(std::string_view in, std::u16string* out);

// Appends n UTF-16 units as UTF-8; a surrogate without its partner is
// skipped.
void AppendUtf8(const char16_t* in, size_t n, std::string* out);

// The same into out, which has room for 3 * n bytes; returns the bytes
// written.
size_t EncodeUtf8(const char16_t* in, size_t n, char* out);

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
