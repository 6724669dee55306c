// Checks and conversions of the arguments that callers pass in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sembrit {

// A decimal 32-bit integer: optional '-', 1 to 10 digits, nothing else.
bool ParseId(const char16_t* text, int32_t* out);

// Decimal ids joined by ","; "" is the empty list. Sorted, without repeats.
bool ParseIdList(const char* text, std::vector<int32_t>* out);

// 1 to 64 characters of [A-Za-z0-9._-], not starting with '.'.
bool ValidIndexName(const std::string& name);

size_t Length16(const char16_t* text);

}  // namespace sembrit
