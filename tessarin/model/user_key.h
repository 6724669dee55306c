// The per-user key that names a user's three database files and index
// folders.
#pragma once

#include <string>

namespace tessarin {

// SHA-1 of `key_text` immediately followed by itself, written as the five
// 32-bit digest words in order, each in lower-case hexadecimal without
// leading zeros and without separators (so at most 40 characters).
std::string MakeUserKey(const std::string& key_text);

}  // namespace tessarin
