/*
 * Cuts a paragraph into trimmed sentence spans with an ICU break iterator that is built once per
 * Segmenter and used again for each paragraph. Split points that iterator at the caller's text,
 * walks its boundaries, and detaches it before returning. The iterator therefore carries state
 * during a call, and two calls must not overlap.
 */
#include "segmenter.h"

#include <unicode/filteredbrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <stdexcept>

namespace wyvrel {

namespace {

// Common abbreviations that ICU's list of the language lacks.
struct Addition {
  const char* language;
  const char* abbreviation;
};
constexpr Addition kAdditions[] = {{"en", "Dr."}};

std::unique_ptr<icu::BreakIterator> MakeBreaker(const std::string& iso) {
  // "zh-CN" gives "zh"; without a hyphen, find returns npos and the whole code is kept.
  const std::string language = iso.substr(0, iso.find('-'));
  const icu::Locale locale(language.c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> plain(icu::BreakIterator::createSentenceInstance(locale, status));
  if (U_FAILURE(status) || !plain) {
    status = U_ZERO_ERROR;
    plain.reset(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
  }
  if (U_FAILURE(status) || !plain) throw std::runtime_error("ICU has no sentence rules");
  // The locale's list of abbreviations that end no sentence ("Mr.", "z. B.").
  std::unique_ptr<icu::FilteredBreakIteratorBuilder> filter(
      icu::FilteredBreakIteratorBuilder::createInstance(locale, status));
  // Without a filter the plain rules still split, only without the abbreviation list.
  if (U_FAILURE(status) || !filter) return plain;
  for (const Addition& a : kAdditions)
    if (language == a.language) filter->suppressBreakAfter(icu::UnicodeString(a.abbreviation), status);
  // ICU calls do nothing when handed a failed status, so a failed addition must not block the
  // wrapping.
  status = U_ZERO_ERROR;
  // The filter adopts the released iterator, so after a failure there is no plain one left to
  // return.
  icu::BreakIterator* wrapped = filter->wrapIteratorWithFilter(plain.release(), status);
  if (U_FAILURE(status) || !wrapped) throw std::runtime_error("ICU cannot filter sentence breaks");
  return std::unique_ptr<icu::BreakIterator>(wrapped);
}

bool HasLetterOrDigit(std::u16string_view s) {
  for (size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    // Setting bit 0x20 folds ASCII capitals: 'A' is 0x41 and becomes 0x61, 'a'.
    if (c < 0x80 ? (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                 : u_isalpha(c) || u_isdigit(c))
      return true;
  }
  return false;
}

}  // namespace

bool IsBlank(char32_t c) {
  // ASCII control characters count as blank too, not just the space.
  if (c < 0x80) return c <= 0x20;
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

Segmenter::Segmenter(const std::string& iso) : breaker_(MakeBreaker(iso)) {}

std::vector<Span> Segmenter::Split(std::u16string_view text) {
  std::vector<Span> spans;
  if (text.empty()) return spans;
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  // The UText refers to the caller's buffer without copying it.
  utext_openUChars(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  breaker_->setText(&ut, status);
  if (U_FAILURE(status)) {
    utext_close(&ut);
    return spans;
  }
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t start = breaker_->first(), end = breaker_->next(); end != icu::BreakIterator::DONE;
       start = end, end = breaker_->next()) {
    // For "Hi. Yes." the boundaries 0, 4, 8 give the spans {0, 3} and {4, 8}.
    int32_t b = start, e = end;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    // Drops pieces such as "..." that hold no letter or digit.
    if (b < e && e <= n && HasLetterOrDigit(text.substr(b, e - b))) spans.push_back({b, e});
  }
  utext_close(&ut);
  // The iterator keeps a pointer to the text; leave it on an empty one.
  breaker_->setText(icu::UnicodeString());
  return spans;
}

}  // namespace wyvrel
