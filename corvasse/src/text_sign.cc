// Text signature: MD5 of the UTF-16LE bytes of a text or of its filtered form.
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "corvasse.h"

namespace {

// Digests units as two bytes each, low byte first, whatever the host order.
bool Md5OfUnits(const char16_t* units, size_t n, unsigned char digest[16]) {
  // Two bytes per unit, so n units give 2 * n bytes. An empty text digests zero bytes and still
  // has a signature.
  std::vector<unsigned char> bytes(2 * n);
  for (size_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    // U+4E2D is stored as 2D, then 4E.
    bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
  }
  unsigned int len = 0;
  return EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) == 1 && len == 16;
}

}  // namespace

extern "C" int CalcTextSign(const char16_t* text, char16_t* out, int outLen, int mode, int flags) {
  if (out == nullptr || outLen < 1) return 0;
  // Terminating out first leaves an empty string when text is null or the digest fails.
  out[0] = 0;
  if (text == nullptr) return 0;

  const size_t n = std::char_traits<char16_t>::length(text);
  std::vector<char16_t> filtered;
  const char16_t* input = text;
  size_t inputLen = n;
  if (mode == 1) {
    // An empty text offers 0 units. The filter then returns 0, and the digest covers no bytes.
    const size_t offered = std::min<size_t>(4 * n, INT_MAX);
    filtered.assign(offered + 8, 0);
    const int got = TextFilter(text, filtered.data(), static_cast<int>(offered), flags);
    input = filtered.data();
    inputLen = got > 0 ? static_cast<size_t>(got) : 0;
  }

  unsigned char digest[16];
  if (!Md5OfUnits(input, inputLen, digest)) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  int written = 0;
  // Digits go out in pairs, and the bound keeps room for the terminator. An outLen of 35 gets all
  // 32 digits, 34 gets 30, and 4 or less gets an empty string.
  for (int i = 0; i < 16 && written < outLen - 4; ++i) {
    out[written++] = static_cast<char16_t>(kHex[digest[i] >> 4]);
    out[written++] = static_cast<char16_t>(kHex[digest[i] & 0xF]);
  }
  out[written] = 0;
  return 0;
}
