/*
 * Parses the id list once into ids_, then tests a term's stored strings against it, trying the
 * store's single-string record before the full list.
 */
#include "dorvane/src/library_filter.h"

#include <string_view>

namespace dorvane {

LibraryFilter::LibraryFilter(const char* lib_ids) {
  const std::string_view s(lib_ids);
  size_t start = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    ids_.emplace_back(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    // Jumping to the next non-comma makes "1,,2" give "1" and "2"; a leading comma still yields an
    // empty first id.
    start = s.find_first_not_of(',', comma);
    if (start == std::string_view::npos) {
      ids_.emplace_back();  // the list ended in commas
      break;
    }
  }
  // Only the first id is looked at: "0,5" sets all_, "5,0" does not.
  all_ = ids_.front() == "0";
}

bool LibraryFilter::passes_string(std::string_view s) const {
  const size_t us = s.find('_');
  if (us == std::string_view::npos) return false;
  if (all_) return true;
  const std::string_view lib = s.substr(0, us);
  for (const std::string& want : ids_) {
    if (lib == want) return true;
  }
  return false;
}

bool LibraryFilter::passes(const ExtStore& store, int id) const {
  std::string_view only;
  // False covers no string, several strings and one long string, so the list decides.
  if (store.only_string(id, &only)) return passes_string(only);
  const ExtStore::Strings* strings = store.strings(id);
  if (strings == nullptr) return false;
  for (const std::string& s : *strings) {
    if (passes_string(s)) return true;
  }
  return false;
}

}  // namespace dorvane
