// The term dictionary: tries per shard, extra-information strings per id,
// and the folder they are saved in.
//
// Every key lives in shard 0; tries of other shards found in the folder are
// loaded and saved but never searched. Ids start at 1 per shard and are
// never reused. Exact and prefix search expect their query already folded;
// term extraction folds its text itself (folding twice changes nothing).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dorvane/src/cedar_da.h"
#include "dorvane/src/dat_extinfo.h"
#include "dorvane/src/ext_store.h"
#include "dorvane/src/idatrie.h"
#include "dorvane/src/term_extractor.h"
#include "dorvane/src/token_split.h"

namespace double_array_cedar {

class datrie_wrapper_imp : public IDatrie {
 public:
  datrie_wrapper_imp(int max_bytes, const char* folder);

  int load() override;
  int import(const char* path) override;
  int add(const char* term, const char* ext) override;
  int exact_search(const char* term, TermLookup* lookup) override;
  int prefix_search(const char* prefix, TermHit* hits, int max) override;
  int get_terms(const char* text, const char* lib_ids, TermHit* hits, int max) override;
  int del_extinfo(const char* term, const char* ext) override;
  int set_extinfo(const char* term, const char* ext) override;
  int flush() override;
  int dump(int shard, const char* path) override;

 private:
  struct Shard {
    std::shared_ptr<cedar::da> trie;
    std::unique_ptr<dorvane::DatExtInfo> records;
    int next_id = 1;
    // Keys the trie held when it was last laid out (or loaded), keys
    // inserted since, and keys inserted since it was last saved: the flush
    // lays the trie out anew once as many keys were inserted as it held
    // then (lay_out_when_grown).
    size_t laid_out_keys = 0;
    size_t keys_since_layout = 0;
    size_t keys_since_save = 0;
  };

  // Shards are laid out for 256 tries, but every key goes to shard 0.
  static uint16_t ShardOf(std::string_view) { return 0; }
  static int64_t HitId(uint16_t shard, int local_id) {
    return static_cast<int64_t>(local_id) + static_cast<int64_t>(shard) * 10000000;
  }

  // The trie of shard, or null.
  cedar::da* trie_of(uint16_t shard) const;
  // The id of key in trie, or a negative value; an empty key is absent.
  int find(const cedar::da& trie, const std::string& key) const;
  bool size_allows_new_key() const;
  // Writes the extra-information text of a hit into ext (2048 bytes).
  void fill_hit_ext(uint16_t shard, int local_id, char* ext) const;
  std::string_view record_text(uint16_t shard, int local_id) const;
  bool ensure_folder() const;
  // Before a flush saves the trie of s.
  static void lay_out_when_grown(Shard& s);

  const int max_bytes_;
  const std::string folder_;  // as given
  const std::string dir_;     // with a trailing '/'
  std::map<uint16_t, Shard> shards_;
  int changed_[256] = {};
  dorvane::ExtStore ext_;
  dorvane::Tokens tokens_;
  dorvane::TermExtractor extractor_;
  std::vector<dorvane::TermMatch> matches_;
};

}  // namespace double_array_cedar
