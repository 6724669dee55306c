// The libraries a client has selected, which the timing synchroniser serves
// first.
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "tessarin/model/model_library.h"

int CModelLibrary::SetSelectedLibIDs(const std::string& ids) {
  selected_.Clear();
  int taken = 0;
  size_t start = 0;
  while (start <= ids.size()) {
    size_t comma = ids.find(',', start);
    if (comma == std::string::npos) comma = ids.size();
    const std::string piece = ids.substr(start, comma - start);
    errno = 0;
    // strtol reads leading digits as atoi does, without atoi's undefined
    // overflow; a value outside the id range is not an id.
    long long value = std::strtoll(piece.c_str(), nullptr, 10);
    if (value != 0 && errno == 0 && value >= INT32_MIN && value <= INT32_MAX) {
      selected_.Push(static_cast<int32_t>(value));
      ++taken;
    }
    start = comma + 1;
  }
  return taken;
}

CIdSet& CModelLibrary::GetSelectedLibQueue() { return selected_; }
