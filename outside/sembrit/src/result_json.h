// The reply of a match: {"result":[{"sent_id":"E","lib_id":"L","rate":R},...]}
// written into a caller's UTF-16 buffer.
#pragma once

#include <cstddef>
#include <vector>

#include "outside/sembrit/src/search.h"

namespace sembrit {

// The most items a buffer of size units could hold: it bounds the k of the
// search, so that every item that fits is exact.
size_t MaxItems(int size);

// Writes whole items while they fit, then the NUL. Returns the number of
// items written, or -1 when not even the empty reply fits (result[0] is then
// NUL if size >= 1).
int WriteResult(const std::vector<Hit>& hits, char16_t* result, int size);

}  // namespace sembrit
