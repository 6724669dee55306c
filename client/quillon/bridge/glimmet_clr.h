// TGlimmetClr: the host of the document library. It loads libwyvrel.so
// from the program's folder with dlopen and makes library objects through
// its factory.
//
// Stop never unloads the library: objects made through it may outlive the
// host's stop (the bridge releases its object after the host has stopped),
// and their code must stay mapped. Starting and stopping twice are
// harmless. Every failure throws EGlimmetError.
#pragma once

#include <string>

#include "client/quillon/bridge/bridge_error.h"
#include "wyvrel_library.h"

namespace quillon {

class TGlimmetClr {
 public:
  explicit TGlimmetClr(std::string library_file = "libwyvrel.so")
      : library_file_(std::move(library_file)) {}
  TGlimmetClr(const TGlimmetClr&) = delete;
  TGlimmetClr& operator=(const TGlimmetClr&) = delete;

  // Loads the library and finds its factory; nothing when started.
  // "Library not found: %s" (the library's path) or "Function not found:
  // %s.%s" (path, factory name).
  void Start();
  // A new object of the type from the assembly; the caller owns it.
  IWyvrelLibrary* CreateObject(const std::string& assembly_name, const std::string& type_name);
  // Forgets the factory; the library stays loaded.
  void Stop();

  bool Started() const { return factory_ != nullptr; }

 private:
  std::string library_file_;
  void* handle_ = nullptr;
  WyvrelCreateObjectFn factory_ = nullptr;
};

// The process's host, made on first use.
TGlimmetClr& GlimmetClr();

}  // namespace quillon
