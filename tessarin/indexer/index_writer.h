// The one writer of a user's two indexes. The servant's immediate indexing
// and the indexer thread's passes both go through it, so what an entry
// leaves in each index is made in this one place:
//   term dictionary  the entry's source and target, each folded with
//                    LowerCaseText, as keys that carry the extra
//                    information "<library local id>_<entry local id>";
//   sentence index   the two texts folded into UTF-16 once each, under the
//                    two ids as decimal UTF-16 texts.
// Reading them back is the match side's (svc_inf_impl/match_candidates.h).
//
// An index and the mutex that guards it travel together (TermIndex,
// SentIndex): the user environment owns them and lends them to the indexer.
// Every writer call expects the caller to hold the index's mutex, so that a
// batch of changes and its flush happen under one lock.
//
// A term dictionary's changes live in memory until a flush succeeds. A
// flush that fails therefore marks every term library for a whole new pass
// on disk (CModelLibrary::ResetIndexTimes), as the rebuild of a lost index
// does (svc_inf_impl/index_rebuild.h): a restart before the next good flush
// indexes them again instead of losing their terms. Until a flush succeeds
// again the dictionary counts as unsaved, and an index pass that ends
// meanwhile keeps its library marked.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/model/corpus_record.h"

class CModelLibrary;

namespace tessarin {

// The user's term dictionary with its mutex (the servant's term-index
// mutex). The fields are the mutex's.
struct TermIndex {
  std::mutex mutex;
  DatrieHandle handle = nullptr;  // null while no environment runs
  bool unsaved = false;           // the last flush failed
};

// The user's sentence index with its mutex (the sentence-index mutex).
struct SentIndex {
  std::mutex mutex;
  SembritHandle handle = 0;  // 0 while no environment runs
};

// "<library local id>_<entry local id>": what ties a term to its entry.
std::string TermExtInfo(int lib_id, int local_id);

// Writes one entry's terms. The caller holds index.mutex.
class TermWriter {
 public:
  // How a removal treats a text whose key the dictionary refuses.
  enum class Removal {
    kStrict,   // a failure, whatever the dictionary holds
    kLenient,  // a failure only when the dictionary may hold the key: one
               // without a trie yet (new, or rebuilt) has nothing to remove
  };

  // `library` is the model whose term libraries a failed flush marks.
  TermWriter(TermIndex& index, CModelLibrary& library) : index_(index), library_(library) {}

  // Adds the folded source and then the folded target, each with the
  // entry's extra information: 0, or TERM_ADD_ERROR at the first refused
  // (logged "datrie_dict_add <text> failed!").
  int Add(const CorpusRecord& entry);
  // Takes the entry's extra information off the folded source and the
  // folded target; the keys stay. Both are tried; the texts that failed go
  // to *failed when given (the callers log them as their Parts say). 0, or
  // TERM_DEL_ERROR.
  int Remove(const CorpusRecord& entry, Removal how,
             std::vector<const std::string*>* failed = nullptr);
  // datrie_dict_flush: 0, or TERM_FLUSH_ERROR (logged "datrie_dict_flush
  // failed!") after the term libraries were marked for a new pass.
  int Flush();

 private:
  TermIndex& index_;
  CModelLibrary& library_;
};

// Writes one entry's sentences. The caller holds index.mutex.
class SentWriter {
 public:
  explicit SentWriter(SentIndex& index) : index_(index) {}

  // Indexes the folded source and then the folded target under the entry's
  // ids: 0, or SENT_INDEX_ERROR at the first refused (logged "IndexSent
  // <text> failed!"). An empty text is stored as nothing, no failure.
  int Add(const CorpusRecord& entry);
  // DeleteSentIndex of the entry's ids: 0, or SENT_DEL_ERROR (not logged:
  // the callers' lines differ).
  int Remove(const CorpusRecord& entry);
  // IndexFlush: 0, or SENT_FLUSH_ERROR (logged "IndexFlush failed!").
  int Flush();

 private:
  SentIndex& index_;
};

}  // namespace tessarin
