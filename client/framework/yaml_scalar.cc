/*
 * Sorts an unquoted scalar by trying null, Boolean, integer and float in turn, with text as the
 * fallback. PlainKeepsText runs the same resolver to decide whether a text can go unquoted, and
 * FloatText spells doubles so that the resolver takes them for floats again. The functions share
 * no state.
 */
#include "client/framework/yaml_scalar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ts_client {

namespace {

bool OneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (text == w) return true;
  return false;
}

// The word in lower case, Capitalised or in UPPER case.
bool AnyCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size() || text.empty()) return false;
  bool all_lower = true, all_upper = true, capital = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char l = lower[i], u = static_cast<char>(l - 'a' + 'A');
    const bool letter = l >= 'a' && l <= 'z';
    all_lower = all_lower && text[i] == l;
    all_upper = all_upper && text[i] == (letter ? u : l);
    capital = capital && text[i] == (i == 0 && letter ? u : l);
  }
  return all_lower || all_upper || capital;
}

bool IsDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool dec = c >= '0' && c <= '9';
    const bool ok = base == 16  ? dec || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')
                    : base == 8 ? c >= '0' && c <= '7'
                                : dec;
    if (!ok) return false;
  }
  return true;
}

// An integer text within 64 bits, else false.
bool ParseInt(std::string_view text, int64_t* out) {
  std::string_view s = text;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  int base = 10;
  // A prefix counts only with something after it: "0x" alone stays decimal and fails at the 'x'.
  // The sign is already gone, so "-0x10" reads as -16.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o')) {
    base = s[1] == 'x' ? 16 : 8;
    s.remove_prefix(2);
  }
  // Turns away a bare sign, a doubled sign and any stray character, so that the conversion below
  // can fail only by overflow.
  if (!IsDigits(s, base)) return false;
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (error != std::errc() || end != s.data() + s.size()) return false;
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  // The negative side reaches one further: 9223372036854775808 is taken with a '-' and refused
  // without. The negation is done in unsigned arithmetic because that magnitude has no positive
  // int64_t.
  if (magnitude > kMax + (negative ? 1 : 0)) return false;
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? with a '.' or an
// exponent (else it is an integer).
bool LooksLikeFloat(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  bool dot = false;
  if (i < s.size() && s[i] == '.') {
    dot = true;
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  // A lone "." or "-." has no digit on either side and is no number, while "1." and ".5" pass.
  if (int_digits == 0 && frac_digits == 0) return false;
  bool exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (!IsDigits(s.substr(i), 10)) return false;
    i = s.size();
  }
  // An integer too large for ParseInt has neither dot nor exponent and is refused here, so it ends
  // as text and not as a rounded double.
  return i == s.size() && (dot || exponent);
}

bool ParseFloat(std::string_view text, double* out) {
  const bool negative = !text.empty() && text[0] == '-';
  std::string_view body =
      !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
  if (AnyCase(body, ".inf")) {
    *out = negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
    return true;
  }
  // Compared with the sign still on, so "-.nan" stays text, unlike "-.inf".
  if (AnyCase(text, ".nan")) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // Past this test body holds at least one digit, so body[0] exists. It also keeps out words such
  // as "inf" and "nan", which from_chars would accept.
  if (!LooksLikeFloat(text)) return false;
  // from_chars wants a leading digit before '.', and no '+'.
  std::string digits(body[0] == '.' ? 1 : 0, '0');
  digits += body;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *out);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  // The sign was left out of digits: "-.5" is converted as "0.5" and negated here.
  if (negative) *out = -*out;
  return true;
}

}  // namespace

CVariant ResolvePlainScalar(std::string_view text) {
  if (text.empty() || OneOf(text, {"~", "null", "Null", "NULL"})) return CVariant();
  for (std::string_view word : {"true", "yes", "on"})
    if (AnyCase(text, word)) return CVariant(true);
  for (std::string_view word : {"false", "no", "off"})
    if (AnyCase(text, word)) return CVariant(false);
  int64_t i;
  if (ParseInt(text, &i)) return CVariant(i);
  double d;
  if (ParseFloat(text, &d)) return CVariant(d);
  return CVariant(text);
}

bool PlainKeepsText(std::string_view text) {
  if (text.empty() || std::string_view("0123456789+-.").find(text[0]) != std::string_view::npos)
    return false;
  if (OneOf(text, {"y", "Y", "n", "N", "=", "<<"})) return false;
  return ResolvePlainScalar(text).kind() == CVariant::Kind::kText;
}

std::string FloatText(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value < 0 ? "-.inf" : ".inf";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  const std::string_view shortest(buffer, error == std::errc() ? end - buffer : 0);
  if (shortest.find('.') != std::string_view::npos) return std::string(shortest);
  // Without an 'e', find gives npos and min turns that into the length, so ".0" lands at the end:
  // "3" becomes "3.0", and "1e+20" becomes "1.0e+20".
  const size_t exponent = std::min(shortest.find('e'), shortest.size());
  std::string text(shortest.substr(0, exponent));
  text += ".0";
  text += shortest.substr(exponent);
  return text;
}

}  // namespace ts_client
