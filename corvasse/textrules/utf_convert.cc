/*
 * Each conversion sizes its output for the worst case, writes through a raw pointer and cuts the
 * string to what was written. DecodeUtf8 and PutUtf8 handle one code point each; the loops here
 * split and join surrogate pairs. The UTF-16 to UTF-8 entry points that take or return a string
 * all run through Append.
 */
#include "corvasse/textrules/utf_convert.h"

namespace UTF_CONVERT_NS {

bool Utf8ToUtf16(std::string_view in, std::u16string* out) {
  out->resize(in.size());  // never more units than bytes
  char16_t* w = out->data();
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  bool clean = true;
  while (p < end) {
    // Moves p by at least one byte even on invalid input, so the loop ends.
    uint32_t cp = DecodeUtf8(p, end, &p);
    if (cp == kSkippedSequence) {
      clean = false;
    } else if (cp < 0x10000) {
      *w++ = static_cast<char16_t>(cp);
    } else {
      // U+1F600 leaves 0xF600 here: the upper bits 0x3D give 0xD83D, the lower ten bits 0x200 give
      // 0xDE00.
      cp -= 0x10000;
      *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  out->resize(static_cast<size_t>(w - out->data()));
  return clean;
}

size_t EncodeUtf8(const char16_t* in, size_t n, char* out, bool* skipped) {
  char* w = out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A low surrogate met here has no high one before it. The i + 1 test must come before the
      // reads of in[i + 1].
      if (cp >= 0xDC00 || i + 1 >= n || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) {
        if (skipped) *skipped = true;
        continue;
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    }
    w = PutUtf8(cp, w);
  }
  return static_cast<size_t>(w - out);
}

namespace {

bool Append(const char16_t* in, size_t n, std::string* out) {
  const size_t old = out->size();
  bool skipped = false;
  out->resize(old + 3 * n);  // three bytes per unit at most (a pair gives four for two)
  out->resize(old + EncodeUtf8(in, n, out->data() + old, &skipped));
  return !skipped;
}

}  // namespace

void AppendUtf8(const char16_t* in, size_t n, std::string* out) { Append(in, n, out); }

bool Utf16ToUtf8(std::u16string_view in, std::string* out) {
  out->clear();
  return Append(in.data(), in.size(), out);
}

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  Utf8ToUtf16(in, &out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  Utf16ToUtf8(in, &out);
  return out;
}

}  // namespace UTF_CONVERT_NS
