// Little-endian byte building for the binary workbook: both the compound
// file and the records inside it store every integer least significant
// byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon_xls {

inline void Put8(std::string* out, uint8_t v) { out->push_back(static_cast<char>(v)); }

inline void Put16(std::string* out, uint16_t v) {
  const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out->append(b, 2);
}

inline void Put32(std::string* out, uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out->append(b, 4);
}

// Overwrites the 16 bits at `at`, for lengths known only afterwards.
inline void Patch16(std::string* out, size_t at, uint16_t v) {
  (*out)[at] = static_cast<char>(v);
  (*out)[at + 1] = static_cast<char>(v >> 8);
}

inline void Patch32(std::string* out, size_t at, uint32_t v) {
  Patch16(out, at, static_cast<uint16_t>(v));
  Patch16(out, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace quillon_xls
