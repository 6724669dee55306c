#include "dorvane/src/fold_split.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "corvasse/textrules/text_rules.h"
#include "dorvane/src/text_fold.h"

namespace dorvane {
namespace {

namespace tr = dorvane_text;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Yields the UTF-16 units of a UTF-8 text one by one, as Utf8ToUtf16
// decodes them; 0 at the end.
class UnitReader {
 public:
  explicit UnitReader(std::string_view s)
      : p_(reinterpret_cast<const unsigned char*>(s.data())), end_(p_ + s.size()) {}

  // The three bytes of the ideograph that comes next, taken; null when
  // something else does.
  const unsigned char* TakeIdeograph() {
    if (low_ != 0 || end_ - p_ < 3) return nullptr;
    const unsigned char* p = p_;
    if ((p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return nullptr;
    const uint32_t cp = (uint32_t{p[0]} & 0x0F) << 12 | (uint32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
    if (cp < kIdeographFirst || cp > kIdeographLast) return nullptr;
    p_ += 3;
    return p;
  }

  char16_t Next() {
    if (low_ != 0) {
      const char16_t u = low_;
      low_ = 0;
      return u;
    }
    // ASCII and well-formed three-byte sequences (CJK, kana) decode here
    // as DecodeUtf8 would; the rest takes its way.
    if (p_ < end_) {
      const unsigned char c = *p_;
      if (c < 0x80) {
        ++p_;
        return c;
      }
      if ((c & 0xF0) == 0xE0 && end_ - p_ >= 3 && (p_[1] & 0xC0) == 0x80 && (p_[2] & 0xC0) == 0x80) {
        const uint32_t cp = (uint32_t{c} & 0x0F) << 12 | (uint32_t{p_[1]} & 0x3F) << 6 | (p_[2] & 0x3F);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
          p_ += 3;
          return static_cast<char16_t>(cp);
        }
      }
    }
    while (p_ < end_) {
      uint32_t cp = DecodeUtf8(p_, end_, &p_);
      if (cp == kSkippedSequence) continue;
      if (cp < 0x10000) return static_cast<char16_t>(cp);
      cp -= 0x10000;
      low_ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      return static_cast<char16_t>(0xD800 + (cp >> 10));
    }
    return 0;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
  char16_t low_ = 0;
};

// LowerCaseCh, inlined: the split calls it for every unit.
char16_t Fold(char16_t c) {
  if (c == tr::kTokenSeparator || tr::CharTypeTable[c] == tr::CHARTYPE_SYMBOL) return c;
  return tr::LowerCloseTable[c];
}

// The split's class of a folded unit: digits count as letters.
int SplitType(char16_t c) {
  const int t = tr::CharTypeTable[c];
  return t == tr::CHARTYPE_DIGIT ? tr::CHARTYPE_LETTER : t;
}

// The unit folded and its class.
char16_t FoldTyped(char16_t c, int* type) {
  if (c >= kIdeographFirst && c <= kIdeographLast) {
    *type = tr::CHARTYPE_SINGLE;
    return c;
  }
  c = Fold(c);
  *type = SplitType(c);
  return c;
}

// The split's output, kept as tokens rather than units: a separator ends a
// token, a unit is appended as UTF-8 (a surrogate only with its partner,
// as EncodeUtf8 does), and len counts the units the split would have
// written, against the same limit.
class TokenWriter {
 public:
  static constexpr int kLimit = kSplitBufferUnits - 2;  // 4095 offered, one for the NUL

  // bytes holds 3 bytes per unit of the limit, the most the units take.
  TokenWriter(Tokens* out, char* bytes) : out_(out), base_(bytes), w_(bytes) { out_->ends.clear(); }

  bool empty() const { return len_ == 0; }
  bool last_is_separator() const { return last_sep_; }
  bool has_room() const { return len_ < kLimit; }
  bool has_room_for(int units) const { return len_ + units <= kLimit; }

  // An ideograph (its three bytes) and the separator after it, as Unit
  // and Separator would write them; the caller checked has_room_for(2).
  void Ideograph(const unsigned char* src) {
    std::memcpy(w_, src, 3);
    w_ += 3;
    len_ += 2;
    high_ = 0;
    out_->ends.push_back(static_cast<uint32_t>(w_ - base_));
    last_sep_ = true;
  }

  bool Separator() {
    if (len_ >= kLimit) return false;
    ++len_;
    high_ = 0;
    out_->ends.push_back(static_cast<uint32_t>(w_ - base_));
    last_sep_ = true;
    return true;
  }

  bool Unit(char16_t c) {
    if (len_ >= kLimit) return false;
    ++len_;
    last_sep_ = false;
    if (IsHigh(c)) {
      high_ = c;  // a high surrogate before it is dropped
      return true;
    }
    if (IsLow(c)) {
      if (high_ != 0) w_ = PutUtf8(0x10000 + ((static_cast<uint32_t>(high_) - 0xD800) << 10) + (c - 0xDC00), w_);
    } else {
      w_ = PutUtf8(c, w_);
    }
    high_ = 0;
    return true;
  }

  // The blank that takes the place of the separator just written; the
  // separator moves one unit on. The caller checked has_room().
  void BlankBeforeSeparator() {
    out_->ends.pop_back();
    *w_++ = ' ';
    ++len_;
    out_->ends.push_back(static_cast<uint32_t>(w_ - base_));
  }

  // Drops a trailing separator and then a trailing blank, as the split
  // trims its output, and closes the last token.
  void Finish() {
    if (last_sep_) out_->ends.pop_back();
    const size_t token_start = out_->ends.empty() ? 0 : out_->ends.back();
    // Only a kept blank ends a token with ' ': blanks of the text are
    // whitespace and never written.
    if (static_cast<size_t>(w_ - base_) > token_start && w_[-1] == ' ') --w_;
    out_->ends.push_back(static_cast<uint32_t>(w_ - base_));
    out_->joined.assign(base_, static_cast<size_t>(w_ - base_));
  }

 private:
  Tokens* out_;
  char* base_;
  char* w_;
  int len_ = 0;
  bool last_sep_ = false;
  char16_t high_ = 0;
};

}  // namespace

void FoldSplitTokens(const char* utf8, Tokens* out) {
  // Symbols are kept, so no unit's class depends on the one after it.
  // Built on the stack and copied: sizing joined for the worst case would
  // clear 12 KB on every call.
  char bytes[3 * kSplitBufferUnits];
  TokenWriter w(out, bytes);
  UnitReader in(utf8);
  int prev = tr::CHARTYPE_NONE;
  for (;;) {
    // An ideograph is a token of its own, whatever came before.
    if (w.has_room_for(3)) {
      if (const unsigned char* src = in.TakeIdeograph()) {
        if (!w.empty() && !w.last_is_separator()) w.Separator();
        w.Ideograph(src);
        prev = tr::CHARTYPE_SINGLE;
        continue;
      }
    }
    int type;
    const char16_t c = FoldTyped(in.Next(), &type);
    if (c == 0) break;
    bool boundary = false;
    if (!w.empty() && !w.last_is_separator() && type != prev) {
      if (!w.Separator()) break;
      boundary = true;
    }
    bool fits = true;
    switch (type) {
      case tr::CHARTYPE_SINGLE:
        fits = w.Unit(c) && w.Separator();
        break;
      case tr::CHARTYPE_LETTER:
      case tr::CHARTYPE_SYMBOL:
        fits = w.Unit(c);
        break;
      case tr::CHARTYPE_SPACE:
        if (boundary) {
          fits = w.has_room();
          if (fits) w.BlankBeforeSeparator();
        }
        break;
      default:
        break;
    }
    if (!fits) break;
    prev = type;
  }
  w.Finish();
}

}  // namespace dorvane
