// The three packs of one commit batch: each its BSON document and the
// records it was made from, in LocalID order.
#pragma once

#include <algorithm>
#include <vector>

#include "tessarin/model/corpus_record.h"
#include "tessarin/sync/zipped_bson.h"

namespace tessarin {

struct CommitPacks {
  // Kinds as CModelSync numbers them: 1 insert, 2 modify, 3 delete.
  static constexpr int kInsert = 1;
  static constexpr int kModify = 2;
  static constexpr int kDelete = 3;

  COwnedBson removed_doc, modified_doc, added_doc;
  std::vector<CorpusRecord> removed, modified, added;

  size_t Total() const { return removed.size() + modified.size() + added.size(); }

  const std::vector<CorpusRecord>& Of(int kind) const {
    return kind == kInsert ? added : kind == kModify ? modified : removed;
  }
  std::vector<CorpusRecord>& Of(int kind) {
    return kind == kInsert ? added : kind == kModify ? modified : removed;
  }
  bson_t* DocOf(int kind) {
    return &(kind == kInsert ? added_doc : kind == kModify ? modified_doc : removed_doc).doc;
  }
  // The record packed under `local_id` as `kind`; null when there is none.
  const CorpusRecord* Find(int kind, int local_id) const {
    const std::vector<CorpusRecord>& list = Of(kind);
    auto it = std::lower_bound(list.begin(), list.end(), local_id,
                               [](const CorpusRecord& r, int id) { return r.LocalID < id; });
    return it != list.end() && it->LocalID == local_id ? &*it : nullptr;
  }
};

}  // namespace tessarin
