#include "outside/sembrit/src/args.h"

#include <algorithm>

namespace sembrit {

namespace {

template <typename Ch>
bool ParseDecimal(const Ch* p, const Ch* end, int32_t* out) {
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  // At most 10 digits keep v below 10^10, so the 64-bit sum cannot overflow before the range
  // check.
  if (p == end || end - p > 10) return false;
  int64_t v = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  // Negated before the range check, so -2147483648 passes and 2147483648 does not.
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

size_t Length16(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool ParseId(const char16_t* text, int32_t* out) {
  if (!text) return false;
  return ParseDecimal(text, text + Length16(text), out);
}

bool ParseIdList(const char* text, std::vector<int32_t>* out) {
  out->clear();
  if (!text) return false;
  const char* p = text;
  if (*p == '\0') return true;
  for (;;) {
    const char* comma = p;
    while (*comma && *comma != ',') ++comma;
    int32_t id;
    // An empty piece fails here, so "1,,2" and "1," are rejected, while "3,1,3" ends as 1, 3.
    if (!ParseDecimal(p, comma, &id)) return false;
    out->push_back(id);
    if (*comma == '\0') break;
    p = comma + 1;
  }
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
  return true;
}

bool ValidIndexName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace sembrit
