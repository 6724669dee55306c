// The exported functions: check the handle, fold search queries, call the
// dictionary.
#include <new>
#include <string>

#include "dorvane.h"
#include "dorvane/src/datrie_wrapper_imp.h"
#include "dorvane/src/text_fold.h"

namespace {

// The cast checks nothing, so h must come from datrie_dict_create.
double_array_cedar::IDatrie* Dict(DatrieHandle h) { return static_cast<double_array_cedar::IDatrie*>(h); }

}  // namespace

extern "C" {

DatrieHandle datrie_dict_create(int maxBytes, const char* folder) {
  // An empty folder would make load scan the current folder and flush write there.
  if (folder == nullptr || *folder == '\0') return nullptr;
  // Converts to IDatrie* before the pointer becomes a handle, because Dict casts back to exactly
  // that type.
  return static_cast<double_array_cedar::IDatrie*>(
      new (std::nothrow) double_array_cedar::datrie_wrapper_imp(maxBytes, folder));
}

// A null handle is fine, as delete ignores it. Nothing is flushed here, so terms added since the
// last flush are lost.
void datrie_dict_delete(DatrieHandle h) { delete Dict(h); }

int datrie_dict_load(DatrieHandle h) { return h ? Dict(h)->load() : -1; }

int datrie_dict_import(DatrieHandle h, const char* path) { return h ? Dict(h)->import(path) : -1; }

// The unnamed last argument has no effect.
int datrie_dict_add(DatrieHandle h, const char* term, const char* ext, int) {
  return h ? Dict(h)->add(term, ext) : -1;
}

int datrie_dict_exactsearch(DatrieHandle h, const char* term, TermLookup* lookup) {
  if (!h) return -1;
  // The null goes on so that exact_search reports it and returns 0, while FoldText gets only real
  // strings.
  if (term == nullptr) return Dict(h)->exact_search(nullptr, lookup);
  // The folded string is a temporary that lives until the whole call has returned, so its c_str()
  // stays valid inside.
  return Dict(h)->exact_search(dorvane::FoldText(term).c_str(), lookup);
}

int datrie_dict_prefixsearch(DatrieHandle h, const char* prefix, TermHit* hits, int max) {
  if (!h) return -1;
  if (prefix == nullptr) return 0;
  return Dict(h)->prefix_search(dorvane::FoldText(prefix).c_str(), hits, max);
}

int datrie_dict_get_terms(DatrieHandle h, const char* text, const char* libIds, TermHit* hits, int max) {
  if (!h) return -1;
  if (text == nullptr) return 0;
  // text goes on unfolded, because get_terms folds it while splitting. A null libIds gives 0
  // there.
  return Dict(h)->get_terms(text, libIds, hits, max);
}

int datrie_dict_flush(DatrieHandle h) { return h ? Dict(h)->flush() : -1; }

int datrie_dict_dump(DatrieHandle h, int shard, const char* path) {
  return h ? Dict(h)->dump(shard, path) : -1;
}

int datrie_set_extinfo(DatrieHandle h, const char* term, const char* ext) {
  return h ? Dict(h)->set_extinfo(term, ext) : -1;
}

int datrie_del_extinfo(DatrieHandle h, const char* term, const char* ext) {
  return h ? Dict(h)->del_extinfo(term, ext) : -1;
}

}  // extern "C"
