// Writing all of a buffer to a file descriptor: write(2) may take less than
// it was given, or be interrupted by a signal before it took anything.
//
// Only write(2) is called, so a signal handler may use it too. Libraries
// that link nothing of the others compile a private copy along with the
// durable whole-file replace, in the same hidden namespace (CMake:
// ts_add_durable_file, which defines WRITE_ALL_NS); the platform layer's
// copy is ts_platform.
#pragma once

#include <cstddef>

#ifndef WRITE_ALL_NS
#define WRITE_ALL_NS ts_platform
#endif

namespace WRITE_ALL_NS {

// Writes the `size` bytes at `data` to `fd`, again after EINTR and on
// after a short write. False at the first error (errno says which) or
// when nothing more is taken.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace WRITE_ALL_NS
