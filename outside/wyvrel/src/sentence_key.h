// The identity of a sentence across a build and between the two builds: its
// normalised form (NFC, every run of white space one blank, trimmed) and
// the FNV-1a 64 hash of that form's UTF-8, written as 16 lower-case hex
// digits in the drafts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wyvrel {

// The normalised form, as UTF-8.
std::string NormaliseSentence(std::u16string_view sentence);

uint64_t Fnv1a64(std::string_view bytes);

// 16 lower-case hex digits.
std::string KeyText(uint64_t key);
// Reads 16 hex digits (either case); false for anything else.
bool ParseKeyText(std::string_view text, uint64_t* key);

}  // namespace wyvrel
