// The rules of the entry editing operations: who may change a library's
// entries, and how long a new entry's source may be.
//
// Write rule: the signed-in user may change the entries of a library whose
// class has bit 32 (own), 8 or 4 (shared-in), or of a group library; else
// LIB_PERMISSION_ERROR. A library that is not loaded is absent
// (kLibraryNotLoaded), whatever bits a failed class look-up holds.
// Creator rule, for a stored entry: in a library whose class has neither
// bit 32 nor bit 8, only the entry's creator may remove or change it.
//
// Length limits cut a text back to a whole UTF-8 character, so that what is
// stored stays valid UTF-8 for the JSON replies and the sync packs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tessarin/model/corpus_record.h"

class CModelLibrary;

namespace tessarin {

// The write rule for an add: the class is read from `library`.
int WriteRuleForAdd(CModelLibrary& library, int lib_id);
// The write rule for a library whose class is known.
int WriteRule(CModelLibrary& library, int lib_id, int library_class);
// The creator rule for `entry`, stored in a library of `library_class`.
int CreatorRule(int library_class, const CorpusRecord& entry, const std::string& user_id);

// A term's source keeps at most this many bytes.
constexpr size_t kTermSourceBytes = 300;
// A sentence source longer than kSentLongBytes keeps its first
// kSentKeptChars characters.
constexpr size_t kSentLongBytes = 3000;
constexpr int kSentKeptChars = 1000;

// The longest prefix of `text` of at most `max_bytes` bytes that does not
// end inside a UTF-8 sequence.
std::string WholeUtf8Prefix(std::string_view text, size_t max_bytes);
// The term source as stored: its first kTermSourceBytes bytes.
std::string LimitTermSource(const std::string& source);
// Cuts a sentence source of more than kSentLongBytes bytes to its first
// kSentKeptChars characters (a character being the sequence its lead byte
// gives); true when it cut.
bool LimitSentSource(std::string& source);

}  // namespace tessarin
