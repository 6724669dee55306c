// Applying one update page: the platform's entries of one library, read
// from an unzipped reply, written into the library's entry database.
//
// A page is stored as a whole in one write transaction: either every entry
// it handled is kept, or (on a malformed entry or a database failure)
// nothing is, and the library's fetched-version mark does not move past
// it, so the next sync fetches it again. The index work and the change of
// the library's entry count are handed back only for a stored page, so the
// indexes never lose entries that stayed in the database.
//
// A page answers a request sent some time before; an entry changed locally
// since then (KeepChangesSince) keeps its change over the platform's newer
// version, and takes only that version, so that its commit is sent as a
// change of the platform's current entry.
#pragma once

#include <bson/bson.h>

#include <any>
#include <cstdint>
#include <vector>

#include "tessarin/model/cppsqlite3.h"
#include "tessarin/model/model_corpus.h"

namespace tessarin {

class CUpdatePage {
 public:
  CUpdatePage(CModelCorpus& entry_model, CppSQLite3DB* db, int lib_id, int lib_type)
      : entry_model_(entry_model), db_(db), lib_id_(lib_id), lib_type_(lib_type) {}

  // Entries changed locally (and not yet committed) at or after `time`, in
  // seconds, keep their change; by default none does.
  void KeepChangesSince(int64_t time) { changes_since_ = time; }

  // The number of entries handled, or -227; `highest_version` rises to the
  // highest version handled and is left as it was on failure.
  int Apply(const bson_t* document, int64_t& highest_version);

  // For a stored page: the index removals, in the order they are due.
  std::vector<std::any>& index_items() { return index_items_; }
  // For a stored page: how the library's entry count changed.
  int count_delta() const { return count_delta_; }

 private:
  enum class Step { kNext, kStop, kFail };

  // Checks "result", and for a refusal logs "msg"; throws BsonShapeError.
  bool Accepted(const bson_t* document);
  // Walks "data" inside the open transaction; false when the page fails.
  bool Walk(const bson_t* document, int64_t& highest);
  // Forgets the work of a page that was not stored.
  int Failed();
  Step ApplyElement(const bson_iter_t& element, int64_t& highest);
  void ApplyDeleted(const CorpusRecord& record);
  void ApplyLive(CorpusRecord& record);
  // Removes the library's other live entries that hold the record's texts,
  // but for a new one that `own` (when given) receives; true when no live
  // entry but that one holds the texts any more.
  bool RemoveSameTexts(const CorpusRecord& record, int* own);
  // The local entry `local_id` becomes the platform's entry `record`.
  void TakeOwnEntry(CorpusRecord& record, int local_id);
  // Whether the local entry changed since the page was asked for.
  bool ChangedSince(const CorpusRecord& local) const;
  // Queues the index removal of a local entry's texts.
  void QueueRemoval(int local_id, const CorpusRecord& texts);
  // Notes a model result; a database failure fails the page.
  int Note(int rc);

  CModelCorpus& entry_model_;
  CppSQLite3DB* db_;
  int lib_id_;
  int lib_type_;
  int64_t changes_since_ = INT64_MAX;
  bool db_failed_ = false;
  int handled_ = 0;
  int count_delta_ = 0;
  std::vector<std::any> index_items_;
};

}  // namespace tessarin
