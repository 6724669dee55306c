// The version text that the agent and the watcher write into their logs.
#pragma once

#include <string>

// "V" and the four parts of the file version as decimal numbers without
// separators: file version 1.0.0.80 gives "V10080".
std::string GetAppVersion();

namespace tessarin {
// The same text for any four parts.
std::string FormatAppVersion(int major, int minor, int build, int revision);
}  // namespace tessarin
