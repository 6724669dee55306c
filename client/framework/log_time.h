// Local times as the logs write them.
#pragma once

#include <chrono>
#include <string>

namespace ts_client {

// strftime's `pattern` for the local time of `when`, and, with `millis`,
// a '.' and its three-digit milliseconds.
std::string LocalTimeText(std::chrono::system_clock::time_point when, const char* pattern,
                          bool millis = false);

// LocalTimeText of now.
inline std::string NowText(const char* pattern, bool millis = false) {
  return LocalTimeText(std::chrono::system_clock::now(), pattern, millis);
}

}  // namespace ts_client
