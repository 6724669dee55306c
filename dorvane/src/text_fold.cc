#include "text_fold.h"

#include <cstdint>

#include "text_rules.h"

namespace dorvane {
void Utf8ToUtf16(std::string_view in, std::u16string* out) {
  out->resize(in.size());  // never more units than bytes
  char16_t* w = out->data();
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  while (p < end) {
    uint32_t cp = DecodeUtf8(p, end, &p);
    if (cp == kSkippedSequence) continue;
    if (cp < 0x10000) {
      *w++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  out->resize(static_cast<size_t>(w - out->data()));
}

size_t EncodeUtf8(const char16_t* in, size_t n, char* out) {
  char* w = out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp >= 0xDC00 || i + 1 >= n || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) continue;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    }
    w = PutUtf8(cp, w);
  }
  return static_cast<size_t>(w - out);
}

void AppendUtf8(const char16_t* in, size_t n, std::string* out) {
  const size_t old = out->size();
  out->resize(old + 3 * n);  // three bytes per unit at most (a pair gives four for two)
  out->resize(old + EncodeUtf8(in, n, out->data() + old));
}

void FoldUnits(std::u16string* units) {
  for (char16_t& u : *units) u = dorvane_text::LowerCaseCh(u);
}

std::string FoldText(const char* utf8) {
  std::u16string units;
  Utf8ToUtf16(utf8, &units);
  FoldUnits(&units);
  std::string out;
  out.reserve(units.size() + 8);
  AppendUtf8(units.data(), units.size(), &out);
  return out;
}

std::string LowerAscii(const char* s) {
  std::string key(s);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace dorvane
