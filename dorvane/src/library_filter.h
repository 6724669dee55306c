// The library filter of term extraction.
//
// Built from a comma-separated list of library ids (runs of commas count as
// one; an empty list is one empty id). A term id passes when one of its
// strings holds an underscore and the part before the first underscore
// equals a listed id byte for byte, or, when the first listed id is "0",
// when any of its strings holds an underscore.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dorvane/src/ext_store.h"

namespace dorvane {

class LibraryFilter {
 public:
  explicit LibraryFilter(const char* lib_ids);

  bool passes(const ExtStore& store, int id) const;

  const std::vector<std::string>& ids() const { return ids_; }

 private:
  bool passes_string(std::string_view s) const;

  std::vector<std::string> ids_;
  bool all_ = false;
};

}  // namespace dorvane
