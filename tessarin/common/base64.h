// Base64 with the standard alphabet and padding, no line breaks.
#pragma once

#include <string>
#include <string_view>

namespace tessarin {

std::string Base64Encode(std::string_view bytes);

// Strict: the length is a multiple of four, every character is of the
// alphabet, and '=' appears only as the final padding. False otherwise.
bool Base64Decode(std::string_view text, std::string* bytes);

}  // namespace tessarin
