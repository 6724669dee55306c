// Versions as dotted numbers: "2.10.1" is newer than "2.9", "1.2" equals
// "1.2.0" and "01.2". Parts may be of any length. Blanks around the whole
// text are ignored; anything else but digits and single dots between them
// makes the text no version ("1.2-beta", "1..2", ".1", "").
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

// -1, 0 or 1 as `a` is older than, the same as or newer than `b`; nothing
// when either is no version.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

}  // namespace vantrel
