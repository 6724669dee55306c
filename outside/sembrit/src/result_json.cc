/*
 * Builds the reply as a narrow string, checking each piece against the buffer's room first, and
 * widens it to UTF-16 only once all of it fits.
 */
#include "outside/sembrit/src/result_json.h"

#include <cstdio>
#include <string>

namespace sembrit {

namespace {
constexpr char kOpen[] = "{\"result\":[";
constexpr char kClose[] = "]}";
// {"sent_id":"0","lib_id":"0","rate":1} is the shortest item.
constexpr size_t kShortestItem = 37;
}  // namespace

size_t MaxItems(int size) {
  if (size <= 0) return 0;
  // Rounds up, ignoring the brackets and NUL: size 89 gives 3, though only 2 shortest items fit.
  const size_t n = static_cast<size_t>(size) / (kShortestItem + 1) + 1;
  return n < 10000 ? n : 10000;
}

int WriteResult(const std::vector<Hit>& hits, char16_t* result, int size) {
  if (size >= 1) result[0] = 0;
  const size_t room = size > 0 ? static_cast<size_t>(size) - 1 : 0;  // the NUL
  std::string out = kOpen;
  // The empty reply takes 13 units and the NUL, so 14 is the least size that succeeds.
  if (out.size() + sizeof kClose - 1 > room) return -1;
  int count = 0;
  char item[96];
  for (const Hit& h : hits) {
    const int n = std::snprintf(item, sizeof item, "%s{\"sent_id\":\"%d\",\"lib_id\":\"%d\",\"rate\":%d}",
                                count ? "," : "", h.entry, h.lib, h.rate);
    // Reserves the closing brackets before each append, so stopping here still leaves a complete
    // reply.
    if (out.size() + static_cast<size_t>(n) + sizeof kClose - 1 > room) break;
    out.append(item, static_cast<size_t>(n));
    ++count;
  }
  out += kClose;
  for (size_t i = 0; i < out.size(); ++i) result[i] = static_cast<char16_t>(out[i]);
  result[out.size()] = 0;
  return count;
}

}  // namespace sembrit
