// The field form of the stored user token: a text protected for the current
// user (see platform/protect.h), written as Base64.
//
// Fields of the older scrambled form are still read: each UTF-16 unit is six
// lower-case hex digits, two for a random byte r and four for
// (unit + r % 128) % 65536. They are never written.
#pragma once

#include <string>

class CCodedConversion {
 public:
  CCodedConversion() = default;
  virtual ~CCodedConversion() = default;

  // The protected field of `text`; empty, with an error logged, when the
  // protection fails. Never falls back to a readable form.
  std::u16string Encode(const std::u16string& text);

  // The text behind a field of either form; empty when neither reads it.
  // The older form is taken only when every group is six hex digits.
  std::u16string Decode(const std::u16string& field);
};
