/*
 * Loops over write(2), moving past what each call took, until the buffer is empty or a call fails.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace WRITE_ALL_NS {

bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero also ends the loop; retrying it could spin for ever.
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace WRITE_ALL_NS
