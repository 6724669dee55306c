/*
 * Converts between the bytes of a text file and UTF-16 lines that keep their own line ends.
 * DecodeText tries a byte-order mark, then UTF-8, then GB18030, and records which one matched;
 * EncodeText uses that record to write the same form back. Conversions are strict in both
 * directions, so a character that cannot be represented gives kBadEncoding instead of a
 * substitute. In the result of SplitLines, `lines` and `ends` have equal length.
 */
#include "text_file.h"

#include <unicode/ucnv.h>

#include <memory>

#include "corvasse/textrules/utf_convert.h"

namespace wyvrel {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

WyvrelStatus Fail(const char* what) { return {kBadEncoding, what}; }

// An odd byte count cannot be UTF-16 and is refused before anything is read.
bool DecodeUtf16(std::string_view bytes, bool big_endian, std::u16string* out) {
  if (bytes.size() % 2 != 0) return false;
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    // Bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian. The unsigned casts
    // above keep bytes from 0x80 up from extending their sign.
    units[i] = static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  }
  // A lone surrogate would not survive the round trip.
  std::string check;
  if (!Utf16ToUtf8(units, &check)) return false;
  *out = std::move(units);
  return true;
}

// Closes the converter on every path, early returns included.
struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// GB18030 through ICU, stopping at the first byte sequence it cannot map.
Converter OpenGb18030(UErrorCode* status) {
  Converter conv(ucnv_open("GB18030", status));
  if (U_FAILURE(*status)) return nullptr;
  // By default ICU replaces what it cannot map; the STOP callbacks turn that into an error, in
  // this direction and in the next.
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, status);
  ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, status);
  return U_FAILURE(*status) ? nullptr : std::move(conv);
}

bool DecodeGb18030(std::string_view bytes, std::u16string* out) {
  UErrorCode status = U_ZERO_ERROR;
  Converter conv = OpenGb18030(&status);
  if (!conv) return false;
  // GB18030 needs at most one UTF-16 unit per byte (two for four bytes).
  out->resize(bytes.size() + 1);
  // The extra unit in the buffer leaves room for the NUL that ICU appends; the returned count
  // excludes it, and the resize below cuts it off.
  const int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out->data()),
                                  static_cast<int32_t>(out->size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return false;
  out->resize(n);
  return true;
}

bool EncodeGb18030(std::u16string_view text, std::string* out) {
  UErrorCode status = U_ZERO_ERROR;
  Converter conv = OpenGb18030(&status);
  if (!conv) return false;
  // One UTF-16 unit takes at most four bytes in GB18030; the other four leave room for the
  // terminator.
  out->resize(4 * text.size() + 4);
  const int32_t n =
      ucnv_fromUChars(conv.get(), out->data(), static_cast<int32_t>(out->size()),
                      reinterpret_cast<const UChar*>(text.data()),
                      static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return false;
  out->resize(n);
  return true;
}

void SplitLines(const std::u16string& text, TextLines* out) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    // "\r\n" is one line end, so "a\r\nb" gives the lines "a" and "b" with the ends "\r\n" and "".
    const size_t end_len = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
    out->lines.push_back(text.substr(start, i - start));
    out->ends.push_back(text.substr(i, end_len));
    // Stops on the last unit of the line end; the loop's own step then moves past it.
    i += end_len - 1;
    start = i + 1;
  }
  // "a\n" stays one line, with no empty line after it, while an empty text still gives one empty
  // line. There is thus at least one line in every case.
  if (start < text.size() || out->lines.empty()) {
    out->lines.push_back(text.substr(start));
    out->ends.emplace_back();
  }
}

}  // namespace

const char* TextEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8: return "UTF-8";
    case TextEncoding::kUtf8Bom: return "UTF-8 with BOM";
    case TextEncoding::kUtf16Le: return "UTF-16LE";
    case TextEncoding::kUtf16Be: return "UTF-16BE";
    case TextEncoding::kGb18030: return "GB18030";
  }
  return "?";
}

WyvrelStatus DecodeText(std::string_view bytes, TextLines* out) {
  *out = TextLines();
  std::u16string text;
  // substr shortens itself to what is there, so files of fewer than three bytes simply do not
  // match.
  if (bytes.substr(0, 3) == kUtf8Bom) {
    out->encoding = TextEncoding::kUtf8Bom;
    if (!Utf8ToUtf16(bytes.substr(3), &text)) return Fail("invalid UTF-8 after its byte-order mark");
  } else if (bytes.substr(0, 2) == kUtf16LeBom || bytes.substr(0, 2) == kUtf16BeBom) {
    const bool big = bytes.substr(0, 2) == kUtf16BeBom;
    out->encoding = big ? TextEncoding::kUtf16Be : TextEncoding::kUtf16Le;
    if (!DecodeUtf16(bytes.substr(2), big, &text)) return Fail("invalid UTF-16");
  } else if (Utf8ToUtf16(bytes, &text)) {
    // Pure ASCII and empty files end up here as well.
    out->encoding = TextEncoding::kUtf8;
  } else {
    // GB18030 comes last because it also accepts many byte sequences that are valid UTF-8; tried
    // earlier, it would misread them.
    out->encoding = TextEncoding::kGb18030;
    if (!DecodeGb18030(bytes, &text)) return Fail("neither UTF-8 nor GB18030");
  }
  SplitLines(text, out);
  return {};
}

WyvrelStatus EncodeText(const TextLines& text, std::string* bytes) {
  std::u16string all;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    all += text.lines[i];
    // Lines without a matching entry in `ends` are joined to the next one with nothing between.
    if (i < text.ends.size()) all += text.ends[i];
  }
  bytes->clear();
  switch (text.encoding) {
    case TextEncoding::kUtf8Bom:
      // Only the mark differs between the two UTF-8 forms, so this case falls through to share the
      // conversion.
      bytes->append(kUtf8Bom);
      [[fallthrough]];
    case TextEncoding::kUtf8:
      AppendUtf8(all.data(), all.size(), bytes);
      return {};
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be: {
      const bool big = text.encoding == TextEncoding::kUtf16Be;
      bytes->append(big ? kUtf16BeBom : kUtf16LeBom);
      for (char16_t u : all) {
        // The unit 0x4E2D splits into 4E and 2D, written as 2D 4E in little-endian order.
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes->push_back(big ? hi : lo);
        bytes->push_back(big ? lo : hi);
      }
      return {};
    }
    case TextEncoding::kGb18030:
      if (!EncodeGb18030(all, bytes)) return {kBadEncoding, "text that GB18030 cannot hold"};
      return {};
  }
  // Reached only when `encoding` holds a value outside the enumerators.
  return {kInternal, "unknown encoding"};
}

}  // namespace wyvrel
