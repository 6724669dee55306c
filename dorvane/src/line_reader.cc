/*
 * Streams a file through a callback; getline reuses one buffer for all lines, so the view given to
 * f holds only during that call.
 */
#include "dorvane/src/line_reader.h"

#include <cstdio>
#include <cstdlib>

namespace dorvane {

bool ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& f) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char* line = nullptr;
  size_t cap = 0;
  ssize_t n;
  while ((n = getline(&line, &cap, file)) >= 0) {
    std::string_view s(line, static_cast<size_t>(n));
    if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    // Tested apart from the LF, so a last line without LF loses its CR too.
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    if (!f(s)) break;
  }
  std::free(line);
  std::fclose(file);
  return true;
}

}  // namespace dorvane
