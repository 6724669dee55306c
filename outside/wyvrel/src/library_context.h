// What a builder takes from its library object: the library side and the
// word counter that is set when a build starts.
#pragma once

#include <memory>

#include "backend.h"
#include "wyvrel_library.h"

namespace wyvrel {

class LibraryContext {
 public:
  virtual ~LibraryContext() = default;
  virtual Backend& backend() = 0;
  virtual std::shared_ptr<ICalcTextWordNumber> word_counter() = 0;
};

}  // namespace wyvrel
