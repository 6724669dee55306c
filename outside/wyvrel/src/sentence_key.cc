/*
 * Gives a sentence a key that does not depend on how its characters are composed or spaced.
 * NormaliseSentence yields the canonical UTF-8, Fnv1a64 hashes it, and KeyText and ParseKeyText
 * carry the hash to and from text. A change to the normalising or the hashing changes the keys, so
 * drafts written earlier would no longer match.
 */
#include "sentence_key.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "corvasse/textrules/utf_convert.h"
#include "segmenter.h"

namespace wyvrel {

std::string NormaliseSentence(std::u16string_view sentence) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // A read-only alias: most sentences are in NFC already and need no copy.
  const icu::UnicodeString in(false, sentence.data(), static_cast<int32_t>(sentence.size()));
  // Declared outside the branch because `text` may point into its buffer until the loop ends.
  icu::UnicodeString normal;
  std::u16string_view text = sentence;
  if (U_SUCCESS(status) && nfc->quickCheck(in, status) != UNORM_YES && U_SUCCESS(status)) {
    normal = nfc->normalize(in, status);
    if (U_SUCCESS(status))
      text = std::u16string_view(reinterpret_cast<const char16_t*>(normal.getBuffer()),
                                 static_cast<size_t>(normal.length()));
  }
  std::string out;
  out.reserve(text.size() + 8);
  bool blank = false;
  char utf8[4];
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    if (IsBlank(static_cast<char32_t>(c))) {
      // A blank is only remembered here and written before the next character, so "  a \t b "
      // becomes "a b" with nothing at either end.
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    if (U_IS_SURROGATE(c)) continue;  // a lone surrogate has no UTF-8
    out.append(utf8, PutUtf8(static_cast<uint32_t>(c), utf8));
  }
  return out;
}

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    // Unsigned multiplication wraps modulo 2^64, which FNV relies on. Empty input returns the
    // starting value.
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string KeyText(uint64_t key) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(16, '0');
  // Fills from the right, so small keys keep leading zeros: 0x1F ends in "001f".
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
    // Sixteen digits of four bits fill the 64 bits exactly, so nothing is shifted out.
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *key = v;
  return true;
}

}  // namespace wyvrel
