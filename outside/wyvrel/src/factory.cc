// The library's one export.
#include <cstring>
#include <new>

#include "library.h"

extern "C" IWyvrelLibrary* WyvrelCreateObject(const char* type_name, int version) {
  if (!type_name || std::strcmp(type_name, kWyvrelTypeName) != 0 || version != kWyvrelVersion)
    return nullptr;
  return new (std::nothrow) wyvrel::WyvrelLibrary(wyvrel::MakeStubBackend());
}
