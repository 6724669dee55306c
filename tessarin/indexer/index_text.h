// The texts that go into the term dictionary and the sentence index: folded
// with Corvasse's LowerCase2, the case rule every query is folded with, so
// that an entry is found whatever the case of its letters or of the query.
// The entry databases keep the texts as written.
#pragma once

#include <string>
#include <string_view>

namespace tessarin {

// Folds the UTF-8 `text` in place (invalid byte sequences are dropped);
// `utf16`, when not null, receives the folded UTF-16 text as well. The
// servant knows it as QVTessarinI::LowerCaseText.
void LowerCaseText(std::string& text, std::u16string* utf16 = nullptr);

// `utf8` folded, in UTF-16 only: the form the sentence index takes.
std::u16string FoldedUtf16(std::string_view utf8);

}  // namespace tessarin
