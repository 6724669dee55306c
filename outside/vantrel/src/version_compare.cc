#include "version_compare.h"

#include <vector>

namespace vantrel {

namespace {

// The parts without their leading zeros; false when `text` is no version.
bool Parts(std::string_view text, std::vector<std::string_view>* parts) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  size_t start = 0;
  for (;;) {
    size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    part.remove_prefix(std::min(part.find_first_not_of('0'), part.size()));
    parts->push_back(part);
    if (end == text.size()) return true;
    start = end + 1;
  }
}

// Numbers without leading zeros, as digit texts: the longer is the larger.
int CompareNumbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
  std::vector<std::string_view> pa, pb;
  if (!Parts(a, &pa) || !Parts(b, &pb)) return std::nullopt;
  for (size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
    const int c = CompareNumbers(i < pa.size() ? pa[i] : "", i < pb.size() ? pb[i] : "");
    if (c != 0) return c;
  }
  return 0;
}

}  // namespace vantrel
