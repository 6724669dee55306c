// Cuts a text into the word tokens that the match rate compares: the word
// split with lower-casing and symbols taken as whitespace. A text whose split
// is empty has one empty token, never none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sembrit {

// Appends the tokens of the NUL-terminated text (len units before the NUL)
// to out. The views point into scratch, which must outlive them.
void Tokenize(const char16_t* text, size_t len, std::u16string* scratch,
              std::vector<std::u16string_view>* out);

// The equality test behind the rate 100: walks both texts with whitespace
// skipped and compares the units as they are, until either text ends.
bool SameApartFromWhitespace(const char16_t* a, size_t lenA, const char16_t* b, size_t lenB);

}  // namespace sembrit
