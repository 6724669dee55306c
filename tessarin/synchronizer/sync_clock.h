// The time and the pause of the two synchroniser threads, replaceable so
// that tests run them on a clock of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace tessarin {

// Seconds since 1970, the unit of the libraries' last-sync times.
using SecondsClock = std::function<int64_t()>;
// Waits for the given time.
using SyncSleeper = std::function<void(std::chrono::milliseconds)>;

inline int64_t SystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

inline void RealSleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

// Intervals are divisors of the tick count and spacings of requests, so
// none is below one second.
inline int AtLeastOneSecond(int seconds) { return seconds < 1 ? 1 : seconds; }

}  // namespace tessarin
