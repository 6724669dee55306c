/*
 * Turns library ids from text into positive int32 numbers; the list form passes each
 * comma-separated piece through the single-id parser and drops those that come back as 0.
 */
#include "outside/wyvrel/agent/lib_ids.h"

#include <limits>

namespace wyvrel {

int32_t ParseLibId(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  const size_t last = text.find_last_not_of(' ');
  int64_t value = 0;
  for (size_t i = first; i <= last; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value stays below about 2.2e10 and int64_t cannot overflow,
    // however long the text.
    if (value > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(value);
}

std::string NormalizeLibIds(const std::string& list) {
  std::string out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (const int32_t id = ParseLibId(list.substr(start, end - start)); id > 0) {
      if (!out.empty()) out += ',';
      out += std::to_string(id);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace wyvrel
