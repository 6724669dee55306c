// Corvasse: character classes, case and bracket folding, word splitting,
// language data and detection, text signatures and the match rate.
//
// Texts are NUL-terminated UTF-16 and belong to the caller; every unit is
// treated on its own (no surrogate pairing). A character argument is an int
// of which only the low 16 bits count. Nothing here allocates memory that the
// caller must free.
//
// Thread safety: everything but SetConfigPath and LoadLangData is safe to call
// from several threads at once. Those two change process-wide state and must
// not run while any language function (IsLangOfChar, DetectLang) runs.
#ifndef CORVASSE_INCLUDE_CORVASSE_H_
#define CORVASSE_INCLUDE_CORVASSE_H_

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#include <uchar.h>
#endif

#define CORVASSE_API __attribute__((visibility("default")))
// The Windows build's calling convention; nothing on this platform.
#define CORVASSE_CALL

#ifdef __cplusplus
extern "C" {
#endif

// Character types of GetCharType.
enum {
  CHARTYPE_NONE = 0,    // U+FFFF only, the token separator of the split
  CHARTYPE_SINGLE = 1,  // Thai, kana, CJK up to U+9FA5: each unit is a word
  CHARTYPE_LETTER = 2,  // letters, marks and everything no other type names
  CHARTYPE_SYMBOL = 3,  // ASCII symbols and Unicode punctuation
  CHARTYPE_SPACE = 4,   // NUL, tab, LF, VT, CR and the space separators
  CHARTYPE_DIGIT = 5,   // decimal digits
};

// Results of GetSymbolType.
enum { SYMTYPE_NONE = 0, SYMTYPE_OPEN = 1, SYMTYPE_CLOSE = 2, SYMTYPE_SINGLE = 3 };

// Flags of SplitWordSimple, TextFilter and CalcTextSign.
enum {
  SPLIT_LOWERCASE = 1,        // fold every unit with LowerCaseCh first
  SPLIT_KEEP_SPACE = 2,       // a gap after a token leaves one blank at its end
  SPLIT_KEEP_SYMBOL = 4,      // a symbol never joins the letters after it
  SPLIT_SYMBOL_AS_SPACE = 8,  // symbols are dropped like whitespace
};

// One result of DetectLang.
typedef struct LangCount {
  int32_t lang_id;
  int32_t count;
} LangCount;

// --- Character classes and folding -----------------------------------------

CORVASSE_API int CORVASSE_CALL GetCharType(int ch);
// Case folding of one unit; U+FFFF and symbols are returned unchanged.
CORVASSE_API char16_t CORVASSE_CALL LowerCaseCh(int ch);
CORVASSE_API char16_t CORVASSE_CALL UpperCaseCh(int ch);
// Case and bracket folding: an opening bracket gives its closing partner
// (GetCloseSymbol) and the reverse (GetOpenSymbol); a letter gives its lower
// or upper case.
CORVASSE_API char16_t CORVASSE_CALL GetCloseSymbol(int ch);
CORVASSE_API char16_t CORVASSE_CALL GetOpenSymbol(int ch);
CORVASSE_API int CORVASSE_CALL GetSymbolType(int ch);

// Fold buf in place; -1 when buf is null, else 0.
CORVASSE_API int CORVASSE_CALL LowerCase2(char16_t* buf);
CORVASSE_API int CORVASSE_CALL UpperCase2(char16_t* buf);
// Fold at most srcLen units of src (up to its NUL) into dst, writing at most
// dstCount - 1 units and a NUL. -1 (nothing written) when src or dst is null,
// srcLen < 1 or dstCount < 1, else 0.
CORVASSE_API int CORVASSE_CALL LowerCase(const char16_t* src, int srcLen, char16_t* dst,
                                         int dstCount);
CORVASSE_API int CORVASSE_CALL UpperCase(const char16_t* src, int srcLen, char16_t* dst,
                                         int dstCount);

// Comparison with case and bracket pairs folded. CorvasseStrICmp returns -1,
// 0 or 1 (0 as well when either pointer is null).
CORVASSE_API int CORVASSE_CALL CorvasseChICmp(int a, int b);
CORVASSE_API int CORVASSE_CALL CorvasseStrICmp(const char16_t* a, const char16_t* b);

// 0 for units of scripts written without spaces (type CHARTYPE_SINGLE), else 1.
CORVASSE_API int CORVASSE_CALL IsLatinLikeCh(int ch);
// 0 when any unit of text is of such a script, 1 otherwise, -1 for null.
CORVASSE_API int CORVASSE_CALL IsLatinLike(const char16_t* text);

// --- Words -------------------------------------------------------------------

// Cuts src into tokens separated by U+FFFF in dst (dstCount units, NUL-ended).
// Returns the number of separators, or -1 when dstCount <= 1 (dst untouched).
CORVASSE_API int CORVASSE_CALL SplitWordSimple(const char16_t* src, char16_t* dst, int dstCount,
                                               int flags);
// The split with every separator turned into a blank; returns the length of
// the output. A dstCount below 2 gives 0 (and an empty dst when it is 1).
CORVASSE_API int CORVASSE_CALL TextFilter(const char16_t* src, char16_t* dst, int dstCount,
                                          int flags);

// Agreement of two texts from 0 to 100 by the longest common subsequence of
// their tokens: 100 only for texts equal apart from whitespace, 99 for equal
// tokens in texts that differ otherwise. 0 when a text is null or its length
// below 1. unusedRate has no effect.
CORVASSE_API int CORVASSE_CALL CalMatchRate(const char16_t* a, int lenA, const char16_t* b,
                                            int lenB, int unusedRate);

// Writes the MD5 of the text's UTF-16LE bytes (mode 1: of its TextFilter
// form under flags) as upper-case hex into out, which holds outLen units;
// the 32 digits and the NUL need outLen >= 35. Returns 0.
CORVASSE_API int CORVASSE_CALL CalcTextSign(const char16_t* text, char16_t* out, int outLen,
                                            int mode, int flags);

// --- Languages ---------------------------------------------------------------

// The language file is dir + "/lang_info.cfg". -1 when dir is null, else 0.
CORVASSE_API int CORVASSE_CALL SetConfigPath(const char16_t* dir);
// Loads the language file: 0, or -1 out of memory for the table, -2 cannot
// open, -3 empty, -4 out of memory for the text, -5 not a valid language
// file. On -2 to -5 the previous data stays.
CORVASSE_API int CORVASSE_CALL LoadLangData(void);
CORVASSE_API int CORVASSE_CALL IsLangOfChar(int langId, int ch);
// Counts the units of text (at most maxLen) per language and writes the best
// languages into out; returns how many, or -1 on a bad argument.
CORVASSE_API int CORVASSE_CALL DetectLang(const char16_t* text, int maxLen, LangCount* out,
                                          int outCount);
// The language id of an ISO code ("zh-CN", "en"); 0 when unknown, -1 when
// code is null or empty.
CORVASSE_API int CORVASSE_CALL GetLangIDByISOCode(const char16_t* code);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CORVASSE_INCLUDE_CORVASSE_H_
