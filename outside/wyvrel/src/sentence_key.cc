#include "sentence_key.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "segmenter.h"
#include "utf_convert.h"

namespace wyvrel {

std::string NormaliseSentence(std::u16string_view sentence) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString in(false, sentence.data(), static_cast<int32_t>(sentence.size()));
  icu::UnicodeString normal;
  if (U_SUCCESS(status)) normal = nfc->normalize(in, status);
  if (U_FAILURE(status)) normal = in;
  std::u16string out;
  out.reserve(normal.length());
  bool blank = false;
  for (int32_t i = 0; i < normal.length();) {
    const UChar32 c = normal.char32At(i);
    const int32_t width = U16_LENGTH(c);
    if (IsBlank(static_cast<char32_t>(c))) {
      blank = !out.empty();
    } else {
      if (blank) out.push_back(u' ');
      blank = false;
      out.append(reinterpret_cast<const char16_t*>(normal.getBuffer()) + i, width);
    }
    i += width;
  }
  return Utf16ToUtf8(out);
}

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string KeyText(uint64_t key) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, key >>= 4) s[i] = kHex[key & 0xF];
  return s;
}

bool ParseKeyText(std::string_view text, uint64_t* key) {
  if (text.size() != 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *key = v;
  return true;
}

}  // namespace wyvrel
