// The entry editing operations: add, batch add, remove and update of term
// and sentence entries.
//
// A change to a stored entry goes to the user's entry database through the
// entry model, then into the local index at once (servant_entry_index.cc),
// and asks for the library's sync. An entry that lives only on the platform
// (local id 0) is removed or changed there directly; nothing local changes.
// Batch adds leave the indexing to the indexer thread's pass.
//
// Failures end an operation where they happen: a refusal or a model failure
// leaves the database and the indexes as they were; an index failure comes
// after the database change, which stays, and posts no sync. A sentence
// that a working index refuses is the exception: its add is undone.
#include <string>
#include <vector>

#include "platform/json_parse.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/entry_rules.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace tessarin {

// What tells the term and sentence forms of the operations apart.
struct EntryKind {
  bool sentence;
  int lib_type;  // 1 term, 2 sentence
  const char* add_op;
  const char* batch_op;
  const char* remove_op;
  const char* update_op;
  const char* modify_text;  // the entry model's change, as logged
  int (CModelCorpus::*add)(CorpusRecord&);
  int (CModelCorpus::*batch_add)(std::vector<CorpusRecord>&);
  int (CModelCorpus::*get)(int, CorpusRecord&, bool);
  int (CModelCorpus::*remove)(int, int);
  int (CModelCorpus::*modify)(CorpusRecord&);
};

// The fields of a failure's log line; those that do not apply stay unset.
struct EntryFields {
  int lib_id = 0;
  const int* local_id = nullptr;
  const std::string* server_id = nullptr;
  const std::string* source = nullptr;
  const std::string* target = nullptr;
};

namespace {

constexpr EntryKind kTerms = {
    false, 1, "AddTerm", "BatchAddTerm", "RemoveTerm", "UpdateTerm", "ModifyTermSrcAndTarget",
    &CModelCorpus::AddTermCorpus, &CModelCorpus::BatchAddTermCorpus,
    &CModelCorpus::GetTermCorpus, &CModelCorpus::RemoveTermCorpus,
    &CModelCorpus::ModifyTermCorpus};
constexpr EntryKind kSents = {
    true, 2, "AddSent", "BatchAddSent", "RemoveSent", "UpdateSent", "ModifySentSrcAndTarget",
    &CModelCorpus::AddSentCorpus, &CModelCorpus::BatchAddSentCorpus,
    &CModelCorpus::GetSentCorpus, &CModelCorpus::RemoveSentCorpus,
    &CModelCorpus::ModifySentCorpus};

int LogFailure(const char* op, int rc, const EntryFields& f) {
  // Failures of the dictionary's removals are not logged.
  if (rc == TERM_DEL_ERROR) return rc;
  std::string line = " libid:" + std::to_string(f.lib_id);
  if (f.local_id) line += " localid:" + std::to_string(*f.local_id);
  if (f.server_id) line += " serverid:" + *f.server_id;
  if (f.source) line += " src:" + *f.source;
  if (f.target) line += " tgt:" + *f.target;
  QV_LOG_ERROR << op << " failed! code:" << rc << line;
  return rc;
}

// The batch text as records of `lib_id`: a JSON array whose elements are
// objects with the text members "src" and "tgt". False for anything else,
// also for a single element of another shape: a batch is taken whole or
// not at all.
bool ParseBatch(const std::string& text, int lib_id, const std::string& user_id,
                std::vector<CorpusRecord>& records) {
  rapidjson::Document doc;
  if (ts_platform::ParseJson(text.data(), text.size(), &doc) != ts_platform::JsonParse::kOk ||
      !doc.IsArray())
    return false;
  for (const rapidjson::Value& element : doc.GetArray()) {
    if (!element.IsObject()) return false;
    const auto src = element.FindMember("src");
    const auto tgt = element.FindMember("tgt");
    if (src == element.MemberEnd() || !src->value.IsString() || tgt == element.MemberEnd() ||
        !tgt->value.IsString())
      return false;
    CorpusRecord record;
    record.LibraryLocalID = lib_id;
    record.Source = QVCLI_AGENT::QVTessarinI::TrimText(
        std::string(src->value.GetString(), src->value.GetStringLength()));
    record.Target = QVCLI_AGENT::QVTessarinI::TrimText(
        std::string(tgt->value.GetString(), tgt->value.GetStringLength()));
    record.CreatorID = record.LastModifyUserID = user_id;
    records.push_back(std::move(record));
  }
  return true;
}

// The first steps of a removal or an update, after the entry checks: reads
// the library and, for a local id other than 0, the stored live entry,
// which must belong to that library (the rules and the index ids concern
// it); then applies the write rule and, for a stored entry, the creator
// rule. 0, or the code to return, logged for `op`.
int ReadAndCheck(const EntryKind& kind, const char* op, const std::string& user_id, int local_id,
                 const EntryFields& fields, LibraryRecord& lib, CorpusRecord& stored) {
  const int lib_id = fields.lib_id;
  CModelLibrary& library = *CModelLibrary::Instance();
  int rc = library.GetLibrary(lib_id, lib);
  if (rc >= 0 && local_id != 0) {
    rc = (CModelCorpus().*kind.get)(local_id, stored, false);
    if (rc >= 0 && stored.LibraryLocalID != lib_id) rc = kCorpusNotFound;
  }
  if (rc >= 0) rc = WriteRule(library, lib_id, lib.LibraryClass);
  if (rc == 0 && local_id != 0) rc = CreatorRule(lib.LibraryClass, stored, user_id);
  return rc != 0 ? LogFailure(op, rc, fields) : 0;
}

// Whether an environment's sentence index is open (else every text fails).
bool IndexOpen(SentIndex& index) {
  std::lock_guard<std::mutex> lock(index.mutex);
  return index.handle != 0;
}

}  // namespace
}  // namespace tessarin

namespace QVCLI_AGENT {

using tessarin::EntryFields;
using tessarin::EntryKind;
using tessarin::LogFailure;

int QVTessarinI::FinishLocalChange(const EntryKind& kind, const char* op,
                                   const EntryFields& fields, const CorpusRecord* removed,
                                   const CorpusRecord* added, int result) {
  const int rc = kind.sentence ? ChangeSentIndex(removed, added) : ChangeTermIndex(removed, added);
  if (rc != 0) return LogFailure(op, rc, fields);
  PostPendingSyncs();
  PostSyncRequest(fields.lib_id, kind.lib_type);
  return result;
}

int QVTessarinI::AddEntry(const EntryKind& kind, const std::string& user_id, int lib_id,
                          std::string source, const std::string& target, std::string& retmsg) {
  const char* op = kind.add_op;
  if (const int rc = EntryChecks(op, kStamp | kUsable)) return rc;
  QV_LOG_INFO << op << " libid:" << lib_id << (kind.sentence ? " sent:" : " term:") << source;
  if (!kind.sentence) {
    source = tessarin::LimitTermSource(source);
  } else if (tessarin::LimitSentSource(source)) {
    QV_LOG_INFO << "the subtext:" << source << " src is too lang, cut it to add!";
  }
  if (const int rc = EntryChecks(op, kUser, user_id)) return rc;
  CorpusRecord record;
  record.LibraryLocalID = lib_id;
  record.Source = TrimText(source);
  record.Target = TrimText(target);
  record.CreatorID = record.LastModifyUserID = user_id;
  const EntryFields fields{lib_id, nullptr, nullptr, &record.Source, &record.Target};
  if (const int rc = tessarin::WriteRuleForAdd(*CModelLibrary::Instance(), lib_id))
    return LogFailure(op, rc, fields);
  const int added = (CModelCorpus().*kind.add)(record);
  if (added < 0) return LogFailure(op, added, fields);
  retmsg = EntryToJson(record);
  const int rc = FinishLocalChange(kind, op, fields, nullptr, &record, added);
  if (rc == SENT_INDEX_ERROR && tessarin::IndexOpen(env_.sent_index())) {
    // The index works but refuses the text (too long): an entry it can
    // never hold is not kept either, so that the failure means "not added".
    ChangeSentIndex(&record, nullptr);
    (CModelCorpus().*kind.remove)(lib_id, record.LocalID);
    retmsg.clear();
  }
  return rc;
}

int QVTessarinI::BatchAddEntries(const EntryKind& kind, const std::string& user_id, int lib_id,
                                 const std::string& json_array) {
  const char* op = kind.batch_op;
  if (const int rc = EntryChecks(op, kStamp | kUsable | kUser, user_id)) return rc;
  CModelLibrary& library = *CModelLibrary::Instance();
  const EntryFields fields{lib_id};
  if (const int rc = tessarin::WriteRuleForAdd(library, lib_id)) return LogFailure(op, rc, fields);
  std::vector<CorpusRecord> records;
  // A text of the wrong shape is the client's to correct; it is not logged.
  if (!tessarin::ParseBatch(json_array, lib_id, user_id, records)) return JSON_PARSE_ERROR;
  if (records.empty()) return 0;
  const int added = (CModelCorpus().*kind.batch_add)(records);
  if (added < 0) return LogFailure(op, added, fields);
  const int lib_type = library.GetLibraryType(lib_id);
  if (lib_type > 0) PostIndexPass(lib_id, lib_type);
  PostSyncRequest(lib_id, kind.lib_type);
  return added;
}

int QVTessarinI::RemoveEntry(const EntryKind& kind, const std::string& user_id, int lib_id,
                             int local_id, const std::string& server_id) {
  const char* op = kind.remove_op;
  if (const int rc = EntryChecks(op, kStamp | kUsable | kUser, user_id)) return rc;
  QV_LOG_INFO << op << " libid:" << lib_id << " localid:" << local_id << " serverid:" << server_id;
  const EntryFields fields{lib_id, &local_id, &server_id};
  LibraryRecord lib;
  CorpusRecord stored;
  int rc = tessarin::ReadAndCheck(kind, op, user_id, local_id, fields, lib, stored);
  if (rc != 0) return rc;

  CModelCorpus corpus;
  if (local_id == 0) {
    rc = corpus.ServerDelCorpus(lib.LibraryID, server_id);
    if (rc < 0)
      QV_LOG_ERROR << "DelServerCorpus failed! code:" << rc << " library_id:" << lib.LibraryID
                   << " serverid:" << server_id;
    return rc;
  }
  const int removed = (corpus.*kind.remove)(lib_id, local_id);
  if (removed < 0) return LogFailure(op, removed, fields);
  return FinishLocalChange(kind, op, fields, &stored, nullptr, removed);
}

int QVTessarinI::UpdateEntry(const EntryKind& kind, const std::string& user_id, int lib_id,
                             int local_id, const std::string& server_id,
                             const std::string& source, const std::string& target,
                             std::string& retmsg) {
  const char* op = kind.update_op;
  if (const int rc = EntryChecks(op, kStamp | kUsable | kUser, user_id)) return rc;
  QV_LOG_INFO << op << " libid:" << lib_id << " localid:" << local_id << " serverid:" << server_id
              << " src:" << source;
  CorpusRecord record;
  record.LocalID = local_id;
  record.ServerID = server_id;
  record.LibraryLocalID = lib_id;
  record.Source = TrimText(source);
  record.Target = TrimText(target);
  record.LastModifyUserID = user_id;
  const EntryFields fields{lib_id, &local_id, &server_id, &record.Source, &record.Target};
  LibraryRecord lib;
  CorpusRecord stored;
  int rc = tessarin::ReadAndCheck(kind, op, user_id, local_id, fields, lib, stored);
  if (rc != 0) return rc;

  CModelCorpus corpus;
  if (local_id == 0) {
    rc = corpus.ServerModifyCorpus(lib.LibraryID, record);
    if (rc < 0) {
      QV_LOG_ERROR << "ModifyServerCorpus failed! code:" << rc << " library_id:" << lib.LibraryID
                   << " serverid:" << server_id;
      return rc;
    }
    retmsg = EntryToJson(record);
    return rc;
  }
  const int modified = (corpus.*kind.modify)(record);
  if (modified < 0) {
    QV_LOG_ERROR << kind.modify_text << " failed! code:" << modified << " libid:" << lib_id
                 << " localid:" << local_id;
    return modified;
  }
  retmsg = EntryToJson(record);
  return FinishLocalChange(kind, op, fields, &stored, &record, modified);
}

// --- the eight operations -------------------------------------------------

int QVTessarinI::AddTerm(std::string userId, int libId, std::string source, std::string target,
                         std::string& retmsg, const Ice::Current&) {
  return AddEntry(tessarin::kTerms, userId, libId, std::move(source), target, retmsg);
}

int QVTessarinI::AddSent(std::string userId, int libId, std::string source, std::string target,
                         std::string& retmsg, const Ice::Current&) {
  return AddEntry(tessarin::kSents, userId, libId, std::move(source), target, retmsg);
}

int QVTessarinI::BatchAddTerm(std::string userId, int libId, std::string jsonArray,
                              const Ice::Current&) {
  return BatchAddEntries(tessarin::kTerms, userId, libId, jsonArray);
}

int QVTessarinI::BatchAddSent(std::string userId, int libId, std::string jsonArray,
                              const Ice::Current&) {
  return BatchAddEntries(tessarin::kSents, userId, libId, jsonArray);
}

int QVTessarinI::RemoveTerm(std::string userId, int libId, int localId, std::string serverId,
                            const Ice::Current&) {
  return RemoveEntry(tessarin::kTerms, userId, libId, localId, serverId);
}

int QVTessarinI::RemoveSent(std::string userId, int libId, int localId, std::string serverId,
                            const Ice::Current&) {
  return RemoveEntry(tessarin::kSents, userId, libId, localId, serverId);
}

int QVTessarinI::UpdateTerm(std::string userId, int libId, int localId, std::string serverId,
                            std::string source, std::string target, std::string& retmsg,
                            const Ice::Current&) {
  return UpdateEntry(tessarin::kTerms, userId, libId, localId, serverId, source, target, retmsg);
}

int QVTessarinI::UpdateSent(std::string userId, int libId, int localId, std::string serverId,
                            std::string source, std::string target, std::string& retmsg,
                            const Ice::Current&) {
  return UpdateEntry(tessarin::kSents, userId, libId, localId, serverId, source, target, retmsg);
}

}  // namespace QVCLI_AGENT
