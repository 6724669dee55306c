// UTF-8 / UTF-16 conversion and the query fold of the dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dorvane {

// Marks an invalid or cut sequence in DecodeUtf8's result.
constexpr uint32_t kSkippedSequence = 0xFFFFFFFF;

// Decodes the UTF-8 sequence at p (p < end) and sets *next past it. An
// invalid lead byte, an overlong form, a surrogate or a value beyond
// U+10FFFF gives kSkippedSequence; so does a cut sequence, whose bytes read
// so far are passed so that decoding goes on at the byte that cut it.
inline uint32_t DecodeUtf8(const unsigned char* p, const unsigned char* end, const unsigned char** next) {
  const unsigned char c = *p;
  if (c < 0x80) {
    *next = p + 1;
    return c;
  }
  int len;
  uint32_t cp;
  uint32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    *next = p + 1;
    return kSkippedSequence;
  }
  int i = 1;
  for (; i < len && p + i < end && (p[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  *next = p + i;
  if (i < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kSkippedSequence;
  return cp;
}

// Writes the code point (not a surrogate) as UTF-8 at w; returns the end.
inline char* PutUtf8(uint32_t cp, char* w) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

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
