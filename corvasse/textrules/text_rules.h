// Character classes, case and bracket folding, and the word split.
//
// Each library that needs these rules compiles its own copy into a hidden
// namespace of its own (CMake: ts_add_text_rules(<target> <namespace>), which
// defines TEXT_RULES_NS), so no library links another for them.
//
// All functions work on single UTF-16 code units: a surrogate is a unit of its
// own. The tables are constant; every function is safe to call from any
// thread.
#pragma once

#include <cstdint>

#ifndef TEXT_RULES_NS
#error "TEXT_RULES_NS must name the namespace of this copy of the text rules"
#endif

namespace TEXT_RULES_NS {

enum : int {
  CHARTYPE_NONE = 0,    // U+FFFF only, the token separator
  CHARTYPE_SINGLE = 1,  // Thai, kana, CJK up to U+9FA5: each unit is a word
  CHARTYPE_LETTER = 2,  // everything no other type names
  CHARTYPE_SYMBOL = 3,  // ASCII symbols and Unicode punctuation
  CHARTYPE_SPACE = 4,   // NUL, tab, LF, VT, CR and the space separators
  CHARTYPE_DIGIT = 5,   // decimal digits
};

enum : int {
  SPLIT_LOWERCASE = 1,        // fold each unit with LowerCaseCh first
  SPLIT_KEEP_SPACE = 2,       // a gap after a token leaves one blank at its end
  SPLIT_KEEP_SYMBOL = 4,      // symbols never join the letters that follow
  SPLIT_SYMBOL_AS_SPACE = 8,  // symbols are dropped like whitespace
};

// The unit that separates tokens in the output of SplitWordSimple.
constexpr char16_t kTokenSeparator = 0xFFFF;

extern const uint16_t CharTypeTable[65536];
// Simple lower-case mapping; the opening member of a bracket pair maps to its
// closing member.
extern const char16_t LowerCloseTable[65536];
// Simple upper-case mapping; the closing member of a pair maps to its opener.
extern const char16_t UpperOpenTable[65536];

inline int CharType(char16_t c) { return CharTypeTable[c]; }

// Case folding of one unit. U+FFFF and symbols come back unchanged, so
// brackets are not folded here.
char16_t LowerCaseCh(char16_t c);
char16_t UpperCaseCh(char16_t c);

// Folds the NUL-terminated buf in place with LowerCaseCh. buf must not be null.
void LowerCaseStr(char16_t* buf);

// Cuts the NUL-terminated src into tokens by character type and writes them
// to dst (dstCount units), separated by kTokenSeparator and followed by a
// NUL; at most dstCount - 1 units of output are written. Returns the number
// of separators written, or -1 when dstCount is 1 or less or dst is null
// (dst untouched). A null src splits like an empty text.
int SplitWordSimple(const char16_t* src, char16_t* dst, int dstCount, int flags);

}  // namespace TEXT_RULES_NS
