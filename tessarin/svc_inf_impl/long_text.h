// The cut of over-long texts: a text of more than kLongTextBytes bytes is
// replaced by its first kLongTextCutChars characters (Utf8Substr's
// characters: one per lead byte, never reading past the end).
#pragma once

#include <cstddef>
#include <string>

namespace tessarin {

constexpr size_t kLongTextBytes = 3000;
constexpr int kLongTextCutChars = 1000;

// True when `text` was cut.
bool CutLongText(std::string& text);

}  // namespace tessarin
