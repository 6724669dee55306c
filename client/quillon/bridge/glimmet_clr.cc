#include "client/quillon/bridge/glimmet_clr.h"

#include <dlfcn.h>


#include "platform/paths.h"

namespace quillon {

namespace {

std::string Format(const char* pattern, const std::string& a, const std::string& b = "") {
  std::string out(pattern);
  const size_t first = out.find("%s");
  if (first != std::string::npos) out.replace(first, 2, a);
  const size_t second = out.find("%s", first + a.size());
  if (second != std::string::npos) out.replace(second, 2, b);
  return out;
}

}  // namespace

void TGlimmetClr::Start() {
  if (Started()) return;
  const std::string dir = ts_platform::ExecutableDir();
  const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + library_file_;
  if (!handle_) {
    // An absolute path: dlopen searches nowhere else.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw EGlimmetError(Format("Library not found: %s", path));
  }
  void* factory = ::dlsym(handle_, kWyvrelFactoryName);
  if (!factory) throw EGlimmetError(Format("Function not found: %s.%s", path, kWyvrelFactoryName));
  factory_ = reinterpret_cast<WyvrelCreateObjectFn>(factory);
}

IWyvrelLibrary* TGlimmetClr::CreateObject(const std::string& assembly_name,
                                          const std::string& type_name) {
  if (!Started()) throw EGlimmetError("The document library is not started");
  IWyvrelLibrary* object = factory_(type_name.c_str(), kWyvrelVersion);
  if (!object)
    throw EGlimmetError("Cannot create " + type_name + " from " + assembly_name);
  return object;
}

void TGlimmetClr::Stop() { factory_ = nullptr; }

TGlimmetClr& GlimmetClr() {
  static TGlimmetClr host;
  return host;
}

}  // namespace quillon
