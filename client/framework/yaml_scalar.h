// How a plain (unquoted) YAML scalar reads: the one rule that both the
// reader and the writer of client/framework/cvariant_yaml.h follow, so
// that a text that would read back as another kind is written quoted.
//
//   null   "", "~", "null", "Null", "NULL"
//   bool   true, false, yes, no, on, off (each also Capitalised and UPPER)
//   int    decimal digits with an optional sign ("007" is 7), 0x hex, 0o
//          octal; within 64 bits
//   float  digits with a '.' or an exponent ("1e3", "1.", ".5"), .inf,
//          -.inf, .nan (each also .Inf and .INF); within a double's range
//   text   everything else, integers and floats out of range included
#pragma once

#include <string_view>

#include "client/framework/cvariant.h"

namespace ts_client {

CVariant ResolvePlainScalar(std::string_view text);

// True when `text`, written plain, reads back as that text here and in
// readers of YAML 1.1 too, which also take "y", "n", "1_000", "1:30" and
// dates for other kinds: anything that starts like a number is written
// quoted, as are those words, "=" and "<<".
bool PlainKeepsText(std::string_view text);

// The text of a float that reads back as the same float: the shortest
// digits, always with a '.' in the mantissa ("1.0", "1.0e+20") as YAML 1.1
// readers need.
std::string FloatText(double value);

}  // namespace ts_client
