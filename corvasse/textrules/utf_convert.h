// UTF-8 <-> UTF-16 conversion on the bytes and units alone: nothing here
// reads or changes the process locale.
//
// Like the text rules, each library compiles its own copy into a namespace
// of its own (CMake: ts_add_utf_convert(<target> <namespace>), which defines
// UTF_CONVERT_NS), so no library links another for it; the agent's copy is
// in namespace tessarin.
//
// Invalid input is skipped, never replaced: in UTF-8 an invalid lead byte,
// an overlong form, an encoded surrogate, a value above U+10FFFF and a cut
// sequence (decoding goes on at the byte that cut it); in UTF-16 a surrogate
// without its partner (the unit after a lone high surrogate is kept).
// Callers that must refuse such input test the boolean results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#ifndef UTF_CONVERT_NS
#error "UTF_CONVERT_NS must name the namespace of this copy of the UTF converter"
#endif

namespace UTF_CONVERT_NS {

// Marks an invalid or cut sequence in DecodeUtf8's result.
constexpr uint32_t kSkippedSequence = 0xFFFFFFFF;

// Decodes the UTF-8 sequence at p (p < end) and sets *next past it; an
// invalid or cut sequence gives kSkippedSequence, with *next past the bytes
// read so far.
inline uint32_t DecodeUtf8(const unsigned char* p, const unsigned char* end,
                           const unsigned char** next) {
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
  if (i < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return kSkippedSequence;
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

// Replaces *out with the UTF-16 units of `in`; false when a sequence was
// skipped.
bool Utf8ToUtf16(std::string_view in, std::u16string* out);

// Writes n UTF-16 units as UTF-8 into out, which has room for 3 * n bytes;
// returns the bytes written. *skipped, when given, is set when a lone
// surrogate was skipped.
size_t EncodeUtf8(const char16_t* in, size_t n, char* out, bool* skipped = nullptr);

// Appends n UTF-16 units as UTF-8.
void AppendUtf8(const char16_t* in, size_t n, std::string* out);

// Replaces *out with the UTF-8 of `in`; false when a lone surrogate was
// skipped.
bool Utf16ToUtf8(std::u16string_view in, std::string* out);

// The conversions as values, for callers that take what survives.
std::u16string Utf8ToUtf16(std::string_view in);
std::string Utf16ToUtf8(std::u16string_view in);

}  // namespace UTF_CONVERT_NS
