#include "tessarin/indexer/index_text.h"

#include "corvasse.h"
#include "corvasse/textrules/utf_convert.h"

namespace tessarin {

std::u16string FoldedUtf16(std::string_view utf8) {
  std::u16string units = tessarin::Utf8ToUtf16(utf8);
  // data() is NUL-terminated, which is where LowerCase2 stops.
  LowerCase2(units.data());
  return units;
}

void LowerCaseText(std::string& text, std::u16string* utf16) {
  std::u16string units = FoldedUtf16(text);
  text = tessarin::Utf16ToUtf8(units);
  if (utf16) *utf16 = std::move(units);
}

}  // namespace tessarin
