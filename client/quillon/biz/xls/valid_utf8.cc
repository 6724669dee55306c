#include "client/quillon/biz/xls/valid_utf8.h"

#include "corvasse/textrules/utf_convert.h"

namespace quillon_xls {

std::string_view ValidUtf8(std::string_view in, std::string* scratch) {
  const auto* begin = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = begin + in.size();
  const unsigned char* p = begin;
  const unsigned char* next = nullptr;
  while (p < end && (*p < 0x80 || DecodeUtf8(p, end, &next) != kSkippedSequence))
    p = *p < 0x80 ? p + 1 : next;
  if (p == end) return in;

  scratch->assign(in.data(), static_cast<size_t>(p - begin));
  while (p < end) {
    const unsigned char* from = p;
    if (DecodeUtf8(p, end, &next) != kSkippedSequence)
      scratch->append(reinterpret_cast<const char*>(from), static_cast<size_t>(next - from));
    p = next;
  }
  return *scratch;
}

}  // namespace quillon_xls
