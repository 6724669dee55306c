// The bridge's exceptions: what the document library answered, and what
// went wrong while loading it.
#pragma once

#include <stdexcept>
#include <string>

#include "wyvrel_library.h"

namespace quillon {

// A non-zero status of the document library, with its text.
class EWyvrelError : public std::runtime_error {
 public:
  EWyvrelError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The library could not be loaded, or made no object.
class EGlimmetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws EWyvrelError for a non-zero status.
inline void CheckWyvrel(const WyvrelStatus& status) {
  if (!status.ok()) throw EWyvrelError(status.code, status.text);
}

}  // namespace quillon
