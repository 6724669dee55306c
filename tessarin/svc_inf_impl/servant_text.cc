// The servant's text helpers: trimming and case folding of library names,
// entry texts and match queries.
#include "corvasse/textrules/utf_convert.h"
#include "tessarin/indexer/index_text.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

namespace {

bool IsTrimmed(char16_t unit) {
  switch (unit) {
    case u' ': case u'\u3000': case u'\r': case u'\n': case u'\t':
    case u'\v': case u'\f': case u'\b': case u'\a':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string QVTessarinI::TrimText(const std::string& text) {
  const std::u16string wide = tessarin::Utf8ToUtf16(text);
  size_t begin = 0, end = wide.size();
  while (begin < end && IsTrimmed(wide[begin])) ++begin;
  while (end > begin && IsTrimmed(wide[end - 1])) --end;
  return tessarin::Utf16ToUtf8(std::u16string_view(wide).substr(begin, end - begin));
}

void QVTessarinI::LowerCaseText(std::string& text, std::u16string* utf16) {
  tessarin::LowerCaseText(text, utf16);
}

}  // namespace QVCLI_AGENT
