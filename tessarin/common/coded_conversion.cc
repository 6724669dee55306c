/*
 * Converts a text field to its protected form and reads it back. Encode goes from UTF-16 through
 * UTF-8 and protected bytes to Base64; Decode runs that chain backwards and tries DecodeScrambled
 * when Base64 or the unprotect step fails. No state is kept between calls, and a failure comes
 * back as an empty text.
 */
#include "tessarin/common/coded_conversion.h"

#include "corvasse/textrules/utf_convert.h"
#include "platform/protect.h"
#include "tessarin/common/base64.h"
#include "tessarin/common/log_guard.h"

using tessarin::Base64Decode;
using tessarin::Base64Encode;
using tessarin::Utf16ToUtf8;
using tessarin::Utf8ToUtf16;

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The older form; false when some group is not six hex digits.
bool DecodeScrambled(const std::u16string& field, std::u16string* text) {
  text->clear();
  if (field.empty() || field.size() % 6 != 0) return false;
  for (size_t i = 0; i < field.size(); i += 6) {
    if (field[i] == u'\0') break;
    unsigned digits[6];
    for (int k = 0; k < 6; ++k) {
      const int d = HexDigit(field[i + k]);
      if (d < 0) return false;
      digits[k] = static_cast<unsigned>(d);
    }
    const unsigned r = digits[0] << 4 | digits[1];
    const unsigned v = digits[2] << 12 | digits[3] << 8 | digits[4] << 4 | digits[5];
    // Adding 65536 first keeps the difference from going below zero when v is smaller than the
    // offset. For "05004d", r is 5 and v is 77: 77 + 65536 - 5 = 65608, and % 65536 leaves 72,
    // 'H'.
    text->push_back(static_cast<char16_t>((v + 65536 - r % 128) % 65536));
  }
  return true;
}

}  // namespace

std::u16string CCodedConversion::Encode(const std::u16string& text) {
  std::string blob, error;
  if (!ts_platform::ProtectData(Utf16ToUtf8(text), &blob, &error)) {
    QV_LOG_ERROR << "protect token field failed: " << error;
    return std::u16string();
  }
  return Utf8ToUtf16(Base64Encode(blob));
}

std::u16string CCodedConversion::Decode(const std::u16string& field) {
  std::string blob, plain, error;
  // Hex digits are Base64 characters too, so an older field of 12 digits can pass this test; the
  // failed unprotect then sends it on.
  if (Base64Decode(Utf16ToUtf8(field), &blob)) {
    if (ts_platform::UnprotectData(blob, &plain, &error)) return Utf8ToUtf16(plain);
    // A field that merely happens to be Base64 is expected in the older form.
    if (blob.compare(0, 4, "TSP\x01", 4) == 0)
      QV_LOG_ERROR << "unprotect token field failed: " << error;
  }
  std::u16string text;
  if (!DecodeScrambled(field, &text)) return std::u16string();
  return text;
}
