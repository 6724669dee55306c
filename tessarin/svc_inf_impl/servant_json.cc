// The servant's JSON replies to library lists and edited entries, and the
// RPC record of a library.
//
// Both JSON replies share one envelope, written compactly in this order:
//   {"data":[...],"page_info":{"page_total":1,"has_next_page":false,
//    "has_pre_page":false},"result":true,"errno":0,"msg":"success"}
// Failures never reach an envelope; they are the operations' return codes.
// Clients parse the members by order and type, so neither may change.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "tessarin/svc_inf_impl/servant_records.h"

namespace QVCLI_AGENT {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed along with the pointer, so a value with a zero byte inside is written whole
// instead of ending there, and an empty value comes out as an empty JSON string.
void Text(JsonWriter& w, const char* key, const std::string& value) {
  w.Key(key);
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// A number written as its decimal text, 64-bit values whole.
void Decimal(JsonWriter& w, const char* key, int64_t value) { Text(w, key, std::to_string(value)); }

// The envelope around the elements that `write_data` writes into "data".
template <typename WriteData>
std::string Envelope(WriteData&& write_data) {
  rapidjson::StringBuffer buffer(nullptr, 1024);
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("data");
  w.StartArray();
  // The callback must write complete values and close each object it opens, or the EndArray below
  // no longer matches. The writer sets the commas between elements itself, and a callback that
  // writes nothing leaves an empty array.
  write_data(w);
  w.EndArray();
  w.Key("page_info");
  w.StartObject();
  w.Key("page_total");
  w.Int(1);
  w.Key("has_next_page");
  w.Bool(false);
  w.Key("has_pre_page");
  w.Bool(false);
  w.EndObject();
  w.Key("result");
  w.Bool(true);
  w.Key("errno");
  w.Int(0);
  w.Key("msg");
  w.String("success");
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Writes one library as an object whose members are all text: numbers go through Decimal, so a
// LocalID of 12 is written as "12" with the quotes.
void WriteLibrary(JsonWriter& w, const LibraryRecord& lib) {
  w.StartObject();
  Decimal(w, "library_local_id", lib.LocalID);
  Text(w, "library_id", lib.LibraryID);
  Text(w, "library_name", lib.LibraryName);
  Decimal(w, "source_language_id", lib.SrcLangID);
  Decimal(w, "target_language_id", lib.TarLangID);
  Text(w, "owner_id", lib.OwnerID);
  Text(w, "manager_id", lib.ManagerUserID);
  Text(w, "explain", lib.Explain);
  Decimal(w, "count", lib.Count.load());
  Text(w, "create_user_id", lib.CreatorID);
  Decimal(w, "create_time", lib.CreateTime);
  Text(w, "last_modify_user_id", lib.LastModifyUserID);
  Decimal(w, "last_modify_time", lib.LastModifyTime);
  Decimal(w, "share", lib.Shared);
  Decimal(w, "share_time", lib.SharedTime);
  Decimal(w, "share_hot", lib.SharedHot);
  Decimal(w, "collect_score", lib.SharedScore);
  // No record field stands behind this member: it is written empty for each library, and usecount
  // below is a fixed text too. Both keep the member sequence complete.
  Text(w, "remarks", std::string());
  Decimal(w, "version", lib.Version);
  Decimal(w, "type", lib.LibraryType);
  Text(w, "usecount", "0");
  Text(w, "private_memo", lib.PrivateMemo);
  Text(w, "category", lib.CateName);
  // The class is translated by the model before it is written, whereas ToLibInfo copies the raw
  // LibraryClass, so the JSON and the RPC record need not show the same number for one library.
  Decimal(w, "library_class", CModelLibrary::LibClassToType(lib.LibraryClass));
  Decimal(w, "group_library_type", lib.GroupLibType);
  w.EndObject();
}

// Here library_id is the local id; in WriteLibrary the same key holds LibraryID as text, and the
// local id is called library_local_id. Code that reads both replies must not mix them.
void WriteEntry(JsonWriter& w, const CorpusRecord& entry) {
  w.StartObject();
  Text(w, "source", entry.Source);
  Text(w, "target", entry.Target);
  // The library's local id, as a number: the one member that is no text.
  w.Key("library_id");
  w.Int(entry.LibraryLocalID);
  Text(w, "create_user_id", entry.CreatorID);
  Text(w, "id", entry.ServerID);
  Decimal(w, "local_id", entry.LocalID);
  Decimal(w, "create_time", entry.CreateTime);
  Text(w, "example", entry.ExtInfo);
  // This member and the score are constants, written even when CheckUserID is filled.
  Text(w, "is_audit", "0");
  Text(w, "auditor_id", entry.CheckUserID);
  Text(w, "score", "10");
  w.EndObject();
}

}  // namespace

// The elements keep the order of the vector, and an empty vector still gives a full success
// envelope.
std::string QVTessarinI::LibListToJson(const std::vector<LibraryRecord>& libraries) {
  return Envelope([&](JsonWriter& w) {
    for (const LibraryRecord& lib : libraries) WriteLibrary(w, lib);
  });
}

std::string QVTessarinI::EntryToJson(const CorpusRecord& entry) {
  return Envelope([&](JsonWriter& w) { WriteEntry(w, entry); });
}

// Copies field by field, so a field added to both records has to be added here and in
// RecordFromLibInfo as well, or it silently stays unset in one direction. GroupLibType is called
// GroupLibraryType on the RPC side.
void QVTessarinI::ToLibInfo(const LibraryRecord& r, QVCLIAGENT::LibInfo& info) {
  info.LocalID = r.LocalID;
  info.LibraryID = r.LibraryID;
  info.LibraryName = r.LibraryName;
  info.SrcLangID = r.SrcLangID;
  info.TarLangID = r.TarLangID;
  info.Labels = r.Labels;
  info.Explain = r.Explain;
  info.OwnerType = r.OwnerType;
  info.OwnerID = r.OwnerID;
  info.CreatorID = r.CreatorID;
  info.CreateTime = r.CreateTime;
  info.LastModifyUserID = r.LastModifyUserID;
  info.LastModifyTime = r.LastModifyTime;
  info.Shared = r.Shared;
  info.SharedTime = r.SharedTime;
  info.SharedHot = r.SharedHot;
  info.SharedScore = r.SharedScore;
  info.DeleteTime = r.DeleteTime;
  info.RecoverTime = r.RecoverTime;
  info.CollectTime = r.CollectTime;
  info.LibraryType = r.LibraryType;
  info.LibraryClass = r.LibraryClass;
  // The record's versions are 64-bit; the RPC record carries their low half.
  info.Version = static_cast<int32_t>(r.Version);
  info.SyncStatus = r.SyncStatus;
  info.Status = r.Status;
  // Narrowed like Version: 4294967301, which is 2^32 + 5, arrives as 5.
  info.LastUpdateVersion = static_cast<int32_t>(r.LastUpdateVersion);
  info.FailReason = r.FailReason;
  info.FilePath = r.FilePath;
  info.ManagerUserID = r.ManagerUserID;
  info.Count = r.Count.load();
  info.CateName = r.CateName;
  info.PrivateMemo = r.PrivateMemo;
  info.IndexTime = r.IndexTime;
  info.GroupLibraryType = r.GroupLibType;
}

}  // namespace QVCLI_AGENT

namespace tessarin {

// The reverse of ToLibInfo. Record fields that are not assigned here, such as ServerCount, keep
// what a fresh LibraryRecord holds.
LibraryRecord RecordFromLibInfo(const QVCLIAGENT::LibInfo& info) {
  LibraryRecord r;
  r.LocalID = info.LocalID;
  r.LibraryID = info.LibraryID;
  r.LibraryName = info.LibraryName;
  r.SrcLangID = info.SrcLangID;
  r.TarLangID = info.TarLangID;
  r.Labels = info.Labels;
  r.Explain = info.Explain;
  r.OwnerType = info.OwnerType;
  r.OwnerID = info.OwnerID;
  r.CreatorID = info.CreatorID;
  r.CreateTime = info.CreateTime;
  r.LastModifyUserID = info.LastModifyUserID;
  r.LastModifyTime = info.LastModifyTime;
  r.Shared = info.Shared;
  r.SharedTime = info.SharedTime;
  r.SharedHot = info.SharedHot;
  r.SharedScore = info.SharedScore;
  r.DeleteTime = info.DeleteTime;
  r.RecoverTime = info.RecoverTime;
  r.CollectTime = info.CollectTime;
  r.LibraryType = info.LibraryType;
  r.LibraryClass = info.LibraryClass;
  // This only widens the number: an upper half that ToLibInfo cut off does not come back.
  r.Version = info.Version;
  r.SyncStatus = info.SyncStatus;
  r.Status = info.Status;
  r.LastUpdateVersion = info.LastUpdateVersion;
  r.FailReason = info.FailReason;
  r.FilePath = info.FilePath;
  r.ManagerUserID = info.ManagerUserID;
  r.Count = info.Count;
  r.CateName = info.CateName;
  r.PrivateMemo = info.PrivateMemo;
  r.IndexTime = info.IndexTime;
  r.GroupLibType = info.GroupLibraryType;
  return r;
}

}  // namespace tessarin
