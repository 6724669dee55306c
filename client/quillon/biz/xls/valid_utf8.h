// Cell texts arrive as UTF-8 that nobody checked: a file name on Linux may
// hold any bytes. Every format drops an invalid sequence, as the UTF-16
// conversion of the binary workbook does, so all of them show the same
// text, and the XML of an .xlsx file stays well-formed.
#pragma once

#include <string>
#include <string_view>

namespace quillon_xls {

// `in` itself when it is valid UTF-8; else its valid sequences, copied into
// *scratch.
std::string_view ValidUtf8(std::string_view in, std::string* scratch);

}  // namespace quillon_xls
