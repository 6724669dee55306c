// Plain-text sources: the encoding is found by the byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE), else the text is taken as UTF-8 when it is valid
// UTF-8, else as GB18030. A text that does not convert cleanly is refused
// rather than mended, so that a final draft never carries changed bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wyvrel_library.h"

namespace wyvrel {

enum class TextEncoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be, kGb18030 };

const char* TextEncodingName(TextEncoding encoding);

// A text split into lines; each keeps its own line end ("\r\n", "\n", "\r"
// or none for the last), so that writing the lines back gives the text.
struct TextLines {
  TextEncoding encoding = TextEncoding::kUtf8;
  std::vector<std::u16string> lines;
  std::vector<std::u16string> ends;
};

// Decodes the bytes of a text file (kBadEncoding when they do not convert).
WyvrelStatus DecodeText(std::string_view bytes, TextLines* out);

// The bytes of the lines in `encoding`, with its byte-order mark when it
// has one.
WyvrelStatus EncodeText(const TextLines& text, std::string* bytes);

}  // namespace wyvrel
