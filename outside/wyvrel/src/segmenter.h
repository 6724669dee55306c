// Sentences of a paragraph, by ICU's sentence BreakIterator in the source
// language, with the common abbreviations ("Dr.", "z. B.") kept inside their
// sentence. Each sentence is trimmed of white space; a piece without a
// letter or a digit is no sentence. One Segmenter per thread.
#pragma once

#include <unicode/brkiter.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wyvrel {

// [begin, end) in UTF-16 units of the paragraph.
struct Span {
  int32_t begin = 0;
  int32_t end = 0;
};

class Segmenter {
 public:
  // `iso` is the language's ISO code ("en", "zh-CN"); empty or unknown
  // gives ICU's root rules. Throws std::runtime_error when ICU has no
  // sentence rules at all (a broken installation).
  explicit Segmenter(const std::string& iso);

  std::vector<Span> Split(std::u16string_view text);

 private:
  std::unique_ptr<icu::BreakIterator> breaker_;
};

// True for a code point that trims away: white space, U+3000 included.
bool IsBlank(char32_t c);

}  // namespace wyvrel
