/*
 * Converts through Boost.Locale's utf_to_utf; passing both ends of the text keeps embedded NULs
 * and needs no terminator.
 */
#include "tessarin/common/utf_convert.h"

#include <boost/locale/encoding_utf.hpp>

namespace tessarin {

std::u16string Utf8ToUtf16(std::string_view text) {
  return boost::locale::conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size());
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}

}  // namespace tessarin
