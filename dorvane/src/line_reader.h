// Reads a text file line by line, whatever its line ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dorvane {

// Calls f with each line of the file, without its LF and one CR before it,
// so files written on Windows read the same. Lines are read whole. Stops
// early when f returns false. False when the file cannot be opened.
bool ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& f);

}  // namespace dorvane
