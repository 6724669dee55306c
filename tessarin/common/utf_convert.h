// UTF-8 <-> UTF-16 conversion for the agent's "wide" texts. Works on the
// bytes alone: nothing here reads or changes the process locale. Invalid
// sequences are dropped.
#pragma once

#include <string>
#include <string_view>

namespace tessarin {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace tessarin
