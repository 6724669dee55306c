// The texts that go into the term dictionary and the sentence index: folded
// with Corvasse's LowerCase2, the case rule every query is folded with, so
// that an entry is found whatever the case of its letters or of the query.
// The entry databases keep the texts as written.
#pragma once

#include <string>
#include <string_view>

namespace tessarin {

// `utf8` folded, as UTF-16 (invalid byte sequences are dropped).
std::u16string FoldedUtf16(std::string_view utf8);
// `utf8` folded, back in UTF-8.
std::string FoldedUtf8(std::string_view utf8);

}  // namespace tessarin
