// The library's one export.
#include <cstring>
#include <new>

#include "library.h"
#include "platform/paths.h"

extern "C" IWyvrelLibrary* WyvrelCreateObject(const char* type_name, int version) {
  if (!type_name || std::strcmp(type_name, kWyvrelTypeName) != 0 || version != kWyvrelVersion)
    return nullptr;
  try {
    // Wyvrel.cfg and the agent's conf/config.check lie beside the client.
    return new wyvrel::WyvrelLibrary(wyvrel::MakeAgentBackend(ts_platform::ExecutableDir()));
  } catch (const std::exception&) {
    return nullptr;
  }
}
