/*
 * Reports through stderr and leaves by std::exit, so atexit handlers still run.
 */
#include "dorvane/src/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace cedar {

void Fatal(const char* file, int line, const char* message) {
  std::fprintf(stderr, "cedar: %s [%d]: %s", file, line, message);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace cedar
