// The dictionary behind a DatrieHandle: one operation per export.
#pragma once

#include "dorvane.h"

namespace double_array_cedar {

// Pure interface without state: a concrete dictionary has to override every operation below before
// it can be instantiated, and callers depend on these signatures alone.
class IDatrie {
 public:
  // Virtual, so that deleting an implementation through an IDatrie pointer runs its own
  // destructor.
  virtual ~IDatrie() = default;
  virtual int load() = 0;
  virtual int import(const char* path) = 0;
  virtual int add(const char* term, const char* ext) = 0;
  virtual int exact_search(const char* term, TermLookup* lookup) = 0;
  virtual int prefix_search(const char* prefix, TermHit* hits, int max) = 0;
  virtual int get_terms(const char* text, const char* lib_ids, TermHit* hits, int max) = 0;
  virtual int del_extinfo(const char* term, const char* ext) = 0;
  virtual int set_extinfo(const char* term, const char* ext) = 0;
  virtual int flush() = 0;
  virtual int dump(int shard, const char* path) = 0;
};

}  // namespace double_array_cedar
