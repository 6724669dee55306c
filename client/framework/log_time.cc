#include "client/framework/log_time.h"

#include <cstdio>
#include <ctime>

namespace ts_client {

std::string LocalTimeText(std::chrono::system_clock::time_point when, const char* pattern,
                          bool millis) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[96] = {0};
  size_t n = std::strftime(text, sizeof(text), pattern, &local);
  if (millis) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    std::snprintf(text + n, sizeof(text) - n, ".%03d", static_cast<int>(ms.count() % 1000));
  }
  return text;
}

}  // namespace ts_client
