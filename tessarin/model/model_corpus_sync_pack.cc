// Packing a library's local changes into the BSON documents of a commit.
#include <algorithm>
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/model_corpus.h"

namespace EntryState = tessarin::EntryState;

using tessarin::SqlValue;

namespace {

using Pack = CModelCorpus::Pack;

// Times go out as their low 32 bits.
int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// The text's length is passed along, so a zero byte inside it does not cut it short; the -1 has
// libbson measure the key itself.
bool AppendText(bson_t* doc, const char* key, const std::string& text) {
  return bson_append_utf8(doc, key, -1, text.data(), static_cast<int>(text.size()));
}

// The keys of one entry, in the order the platform reads them.
bool AppendEntry(bson_t* doc, Pack pack, const CorpusRecord& r, const std::string& library_id) {
  // Each append runs only while those before it succeeded, so the entry stops at the first key
  // that the document does not take.
  bool ok = bson_append_int32(doc, "local_id", -1, r.LocalID);
  switch (pack) {
    case Pack::kDel:
      ok = ok && AppendText(doc, "library_id", library_id) && AppendText(doc, "_id", r.ServerID);
      break;
    case Pack::kMod:
      ok = ok && AppendText(doc, "_id", r.ServerID) && AppendText(doc, "library_id", library_id);
      break;
    case Pack::kNew:
      ok = ok && AppendText(doc, "library_id", library_id) &&
           AppendText(doc, "create_user_id", r.CreatorID) &&
           bson_append_int32(doc, "create_time", -1, Low32(r.CreateTime));
      break;
  }
  // A removal carries only the ids, the level and the version. For the others is_audit is derived
  // from the full CheckTime, before its cut to 32 bits: 0 gives 0, any other time gives 1.
  if (pack != Pack::kDel) {
    ok = ok && AppendText(doc, "last_modify_user_id", r.LastModifyUserID) &&
         bson_append_int32(doc, "last_modify_time", -1, Low32(r.LastModifyTime)) &&
         AppendText(doc, "auditor_id", r.CheckUserID) &&
         bson_append_int32(doc, "audit_time", -1, Low32(r.CheckTime)) &&
         bson_append_int32(doc, "is_audit", -1, r.CheckTime != 0 ? 1 : 0) &&
         AppendText(doc, "source", r.Source) && AppendText(doc, "target", r.Target);
  }
  ok = ok && bson_append_int32(doc, "term_level", -1, r.Level);
  // The version goes out as decimal text, 12 as "12", and is left out for a new entry.
  if (pack != Pack::kNew) ok = ok && AppendText(doc, "version", std::to_string(r.Version));
  return ok;
}

struct PackKind {
  Pack pack;
  const char* name;     // in log lines
  const char* nothing;  // logged when the pack is empty
  int failed;           // the code of a document that took no more
};

// In the order of Pack.
constexpr PackKind kPackKinds[] = {
    {Pack::kDel, "SyncPackDelData", "There is no corpus need to delete!",
     tessarin::kCorpusPackDelFailed},
    {Pack::kMod, "SyncPackModData", "There is no corpus need to modify!",
     tessarin::kCorpusPackModFailed},
    {Pack::kNew, "SyncPackNewData", "There is no corpus need to add!",
     tessarin::kCorpusPackNewFailed},
};

// The enumerator's value is the index, so kPackKinds needs one row for each Pack, in the same
// order; a new Pack without a row would read past the table.
const PackKind& KindOf(Pack pack) { return kPackKinds[static_cast<int>(pack)]; }

}  // namespace

// Keys count from "0" in each call, so three records get "0", "1" and "2", and a document used for
// a second pack would hold the same keys twice. After a failure the entries appended so far stay
// in `doc`.
int CModelCorpus::AppendPack(Pack pack, std::span<const CorpusRecord> records,
                             const std::string& library_id, bson_t* doc) {
  int packed = 0;
  for (const CorpusRecord& r : records) {
    const std::string key = std::to_string(packed);
    bson_t entry;
    bool ok = bson_append_document_begin(doc, key.c_str(), -1, &entry);
    if (ok) {
      // A begun child is always ended, or `doc` stays unusable.
      ok = AppendEntry(&entry, pack, r, library_id);
      // The end call stands left of `&& ok` on purpose: the other way round, a failed AppendEntry
      // would skip it.
      ok = bson_append_document_end(doc, &entry) && ok;
    }
    if (!ok) {
      QV_LOG_ERROR << KindOf(pack).name << " failed! the document cannot take entry " << r.LocalID;
      return KindOf(pack).failed;
    }
    ++packed;
  }
  return packed;
}

// Packs one page of at most kPackSize entries above `cursor` and moves the cursor past them, so a
// caller can repeat the call until it gives 0. The values must be added in the order of the "?" in
// the condition, which both grow step by step.
int CModelCorpus::SyncPack(CppSQLite3DB* db, std::vector<CorpusRecord>& records, bson_t* doc,
                           int library_local_id, int& cursor, Pack pack) {
  const PackKind& kind = KindOf(pack);
  const std::string user = CModelSysSetting::Instance()->GetUserID();
  std::string condition = "LibraryLocalID = ? and SyncStatus = ? and ";
  std::vector<SqlValue> values;
  values.reserve(6);
  values.emplace_back(int64_t{library_local_id});
  values.emplace_back(int64_t{EntryState::kSyncChanged});
  bool only_own = true;
  // An entry edited before its first commit has Status kModified but no ServerID, so it is chosen
  // here by what it is not, and goes out as new. `only_own` stays true on this branch: new entries
  // are sent only by their creator, even in a library the user manages.
  if (kind.pack == Pack::kNew) {
    condition += "Status <> ? and ServerID = ?";
    values.emplace_back(int64_t{EntryState::kDeleted});
  } else {
    LibraryRecord library;
    if (library_->GetLibrary(library_local_id, library) != 0) {
      QV_LOG_WARNING << "Library " << library_local_id << " is not in memory!";
      return tessarin::kLibraryNotInMemory;
    }
    // The creator and the manager of a library commit everyone's changes.
    only_own = user != library.CreatorID && user != library.ManagerUserID;
    condition += "Status = ? and ServerID <> ?";
    values.emplace_back(
        int64_t{kind.pack == Pack::kDel ? EntryState::kDeleted : EntryState::kModified});
  }
  values.emplace_back(std::in_place_type<std::string>);  // no ServerID
  condition += " and LocalID > ?";
  values.emplace_back(int64_t{cursor});
  if (only_own) {
    condition += " and CreatorID = ?";
    values.emplace_back(user);
  }
  // The cursor depends on this order: with entries 3, 7 and 9 packed it becomes 9 and the next
  // call asks for LocalID > 9. Unordered, the limit could leave out a lower LocalID that is then
  // never reached.
  condition += " order by LocalID limit " + std::to_string(kPackSize);

  // `records` may already hold earlier packs; this index marks where this selection starts, both
  // for the cut after a failure and for the span to pack.
  const size_t first = records.size();
  const int selected = SelectCorpus(db, condition, values, records);
  // A failed selection is no empty pack: the caller would take it for done.
  if (selected < 0) {
    records.resize(first);
    return selected;
  }
  if (selected == 0) {
    QV_LOG_INFO << kind.nothing;
    return 0;
  }
  std::string library_id;
  // A failure from here on returns with the selected rows still in `records` and the cursor
  // unmoved, so the same rows are selected again by the next call.
  if (library_->GetLibraryIDByLocalID(library_local_id, library_id) != 0)
    return tessarin::kLibraryNoLibraryID;

  // The span points into `records`, which must not grow or shrink while it is in use. It is not
  // empty, since a selection of 0 has already returned, so back() below is valid.
  const std::span<const CorpusRecord> selection(records.begin() + first, records.end());
  const int packed = AppendPack(pack, selection, library_id, doc);
  if (packed < 0) return packed;
  cursor = std::max(cursor, selection.back().LocalID);
  return packed;
}

// Finds the rows that RemoveCorpus marked; one that had no ServerID was deleted there and does not
// come up here.
int CModelCorpus::SyncPackDelData(CppSQLite3DB* db, std::vector<CorpusRecord>& records,
                                  bson_t* doc, int library_local_id, int& cursor) {
  return SyncPack(db, records, doc, library_local_id, cursor, Pack::kDel);
}

int CModelCorpus::SyncPackModData(CppSQLite3DB* db, std::vector<CorpusRecord>& records,
                                  bson_t* doc, int library_local_id, int& cursor) {
  return SyncPack(db, records, doc, library_local_id, cursor, Pack::kMod);
}

int CModelCorpus::SyncPackNewData(CppSQLite3DB* db, std::vector<CorpusRecord>& records,
                                  bson_t* doc, int library_local_id, int& cursor) {
  return SyncPack(db, records, doc, library_local_id, cursor, Pack::kNew);
}
