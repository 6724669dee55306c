// The cloud libraries a project can choose from, as the library choice and
// the corpus export offer them: the cache "app.libs" of AppConfig.yaml and
// its refresh from the document library.
//
// The cache holds one list per kind and language pair, under the key
// "%s_%d_%d" of "term" or "corpus" and the platform's numbers of the
// project's source and target language ("term_1_2"); each entry a map of
// id and name, in the order the library gave them.
//
// The refresh asks the library on a progress queue of its own. Back on the
// UI thread it replaces both lists of the pair, saves the file, and then,
// only while the window that asked still stands (its form flag), has that
// window fill again; a window closed meanwhile is never touched.
//
//   BackgrondQueryTarmekLibList(project, flag_, [self = QPointer(this)] {
//     if (self) self->Fill();
//   });
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/framework/cvariant.h"
#include "client/quillon/biz/form_good_flag.h"

namespace quillon {

struct TTarmekLib {
  std::string id;
  std::string name;
  friend bool operator==(const TTarmekLib&, const TTarmekLib&) = default;
};

struct TTarmekLibLists {
  std::vector<TTarmekLib> terms, corpora;
};

// The platform's numbers of the project's orginLang and transLang (0 for a
// language the table does not know).
struct TLangPair {
  int32_t source = 0;
  int32_t target = 0;
};
TLangPair ProjectLangPair(const CVariant& aProject);

// "term_<source>_<target>" or "corpus_<source>_<target>".
std::string TarmekLibCacheKey(bool aTerm, TLangPair aPair);

// The cached list of one kind for the project's language pair; empty when
// there is none. Entries that are no map, or have no id, are passed over.
std::vector<TTarmekLib> CachedTarmekLibs(const CVariant& aProject, bool aTerm);

// The library's list text: a JSON array of {"id", "name", "isTerm"}. An
// element without a text id, a text name and a Boolean isTerm is left out.
// Nothing when the text is not a JSON array.
std::optional<TTarmekLibLists> ParseTarmekLibList(std::string_view aText);

// Replaces both cached lists of the pair and saves AppConfig.yaml. Throws
// EVariantPath when "app" or "app.libs" holds something other than a map
// (nothing changes then), EBizFileError when the file cannot be written.
void StoreTarmekLibs(TLangPair aPair, const TTarmekLibLists& aLists);

// The refresh above, started for the project's language pair; nothing when
// either language has no platform number. `aRefill` runs on the UI thread
// after the cache has been stored, unless `aFlag` says the form is gone.
void BackgrondQueryTarmekLibList(const CVariant& aProject, IFormGoodFlag aFlag,
                                 std::function<void()> aRefill);

// Library ids as projects join them: split at ",", each piece trimmed,
// empty pieces dropped.
std::vector<std::string> SplitLibIds(std::string_view aJoined);

}  // namespace quillon
