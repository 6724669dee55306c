/*
 * Turns corpus records into changes of the term dictionary and the sentence index, and flushes
 * them. Keys, extra information and ids are derived from the record alone, so a removal reaches
 * exactly what an add of the same record made. The writers only borrow the handle and take no lock
 * themselves; the term writer's flush also keeps the unsaved flag that index passes consult before
 * they record their end.
 */
#include "tessarin/indexer/index_writer.h"

#include "corvasse/textrules/utf_convert.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/indexer/index_text.h"
#include "tessarin/model/model_library.h"

namespace tessarin {

namespace {

constexpr int kTermLibrary = 1;

std::string FoldedKey(const std::string& text) {
  std::string key = text;
  LowerCaseText(key);
  return key;
}

// Whether the dictionary may hold `key` as a term: false only when it says
// it does not.
bool MayHold(DatrieHandle dict, const std::string& key) {
  TermLookup lookup;
  return datrie_dict_exactsearch(dict, key.c_str(), &lookup) != 0;
}

}  // namespace

// Library 1 with entry 23 gives "1_23", library 12 with entry 3 gives "12_3": the underscore keeps
// the two pairs apart.
std::string TermExtInfo(int lib_id, int local_id) {
  return std::to_string(lib_id) + "_" + std::to_string(local_id);
}

int TermWriter::Add(const CorpusRecord& entry) {
  const std::string ext = TermExtInfo(entry.LibraryLocalID, entry.LocalID);
  for (const std::string* text : {&entry.Source, &entry.Target}) {
    const std::string key = FoldedKey(*text);
    if (datrie_dict_add(index_.handle, key.c_str(), ext.c_str(), static_cast<int>(ext.size())) < 0) {
      QV_LOG_ERROR << "datrie_dict_add " << *text << " failed!";
      // When the target is refused, the source added just before stays in the dictionary; nothing
      // is rolled back.
      return TERM_ADD_ERROR;
    }
  }
  return 0;
}

int TermWriter::Remove(const CorpusRecord& entry, Removal how,
                       std::vector<const std::string*>* failed) {
  const std::string ext = TermExtInfo(entry.LibraryLocalID, entry.LocalID);
  int rc = 0;
  for (const std::string* text : {&entry.Source, &entry.Target}) {
    const std::string key = FoldedKey(*text);
    if (datrie_del_extinfo(index_.handle, key.c_str(), ext.c_str()) >= 0) continue;
    // Asked only after a refusal. A search result of 0 means there was nothing to take off, so the
    // text counts as done.
    if (how == Removal::kLenient && !MayHold(index_.handle, key)) continue;
    // The pointers lead into `entry` itself, so the list is valid only as long as the caller's
    // record.
    if (failed) failed->push_back(text);
    rc = TERM_DEL_ERROR;
  }
  return rc;
}

int TermWriter::Flush() {
  if (datrie_dict_flush(index_.handle) >= 0) {
    index_.unsaved = false;
    return 0;
  }
  QV_LOG_ERROR << "datrie_dict_flush failed!";
  // Only a handle that holds changes has something to lose.
  if (index_.handle != nullptr) {
    // Set before the libraries are marked, so the flag stands even when the marking fails.
    index_.unsaved = true;
    if (const int rc = library_.ResetIndexTimes(kTermLibrary); rc < 0)
      QV_LOG_ERROR << "The term libraries cannot be marked for indexing, their unsaved terms "
                   << "are lost at the next start: " << rc;
  }
  return TERM_FLUSH_ERROR;
}

int SentWriter::Add(const CorpusRecord& entry) {
  const std::u16string lib = Utf8ToUtf16(std::to_string(entry.LibraryLocalID));
  const std::u16string local = Utf8ToUtf16(std::to_string(entry.LocalID));
  for (const std::string* text : {&entry.Source, &entry.Target}) {
    const std::u16string folded = FoldedUtf16(*text);
    // Here 0 is the failure, unlike the other index calls, which fail with a negative result.
    if (IndexSent(index_.handle, 0, folded.c_str(), lib.c_str(), local.c_str()) == 0) {
      QV_LOG_ERROR << "IndexSent " << *text << " failed!";
      return SENT_INDEX_ERROR;
    }
  }
  return 0;
}

// One call covers both texts, since they were indexed under the same id pair; the record's Source
// and Target are not read.
int SentWriter::Remove(const CorpusRecord& entry) {
  const std::u16string lib = Utf8ToUtf16(std::to_string(entry.LibraryLocalID));
  const std::u16string local = Utf8ToUtf16(std::to_string(entry.LocalID));
  return DeleteSentIndex(index_.handle, lib.c_str(), local.c_str()) < 0 ? SENT_DEL_ERROR : 0;
}

int SentWriter::Flush() {
  if (IndexFlush(index_.handle) >= 0) return 0;
  QV_LOG_ERROR << "IndexFlush failed!";
  return SENT_FLUSH_ERROR;
}

}  // namespace tessarin
