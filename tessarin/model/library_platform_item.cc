/*
 * Turns the platform's JSON library items into LibraryRecord values. Every member is first read as
 * text, and numbers are parsed from that text, so 12 and "12" give the same result. CommonFields
 * fills what both kinds of item share, then each public reader sets the class and what differs.
 */
#include "tessarin/model/library_platform_item.h"

#include <cstdlib>

namespace tessarin {

namespace {

// The member as text: a text as it is, a number as its decimal text.
std::string Text(const rapidjson::Value& item, const char* name) {
  // FindMember needs an object, which is why the public readers test IsObject first.
  auto it = item.FindMember(name);
  if (it == item.MemberEnd()) return std::string();
  const rapidjson::Value& v = it->value;
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  if (v.IsInt64()) return std::to_string(v.GetInt64());
  // Reached for numbers above the int64 range; fractions and booleans fall through to the empty
  // text.
  if (v.IsUint64()) return std::to_string(v.GetUint64());
  return std::string();
}

int64_t Number(const rapidjson::Value& item, const char* name) {
  return PlatformDecimal(Text(item, name));
}

int32_t Number32(const rapidjson::Value& item, const char* name) {
  // Keeps the low 32 bits: 4294967297 becomes 1.
  return static_cast<int32_t>(Number(item, name));
}

// The members that list items and group items share.
LibraryRecord CommonFields(const rapidjson::Value& item) {
  LibraryRecord r;
  r.LibraryID = Text(item, "library_id");
  r.LibraryName = Text(item, "library_name");
  r.SrcLangID = Number32(item, "source_language_id");
  r.TarLangID = Number32(item, "target_language_id");
  r.Labels = Text(item, "label_ids");
  r.Explain = Text(item, "explain");
  r.Count = Number32(item, "count");
  r.OwnerType = Number32(item, "owner_type");
  r.OwnerID = Text(item, "owner_id");
  r.CreatorID = Text(item, "create_user_id");
  r.CreateTime = Number(item, "create_time");
  r.LastModifyUserID = Text(item, "last_modify_user_id");
  r.LastModifyTime = Number(item, "last_modify_time");
  r.Shared = Number32(item, "share");
  r.SharedTime = Number(item, "share_time");
  r.SharedHot = Number32(item, "share_hot");
  r.SharedScore = Number32(item, "collect_score");
  r.LibraryType = Number32(item, "type");
  r.Version = Number(item, "version");
  r.ManagerUserID = Text(item, "manager_id");
  r.CateName = Text(item, "category");
  r.PrivateMemo = Text(item, "private_memo");
  r.SyncStatus = LibraryState::kSynced;
  r.Status = LibraryState::kNormal;
  return r;
}

}  // namespace

int64_t PlatformDecimal(const std::string& text) {
  // Values out of range stop at the int64 limits, so 9223372036854775808 gives
  // 9223372036854775807.
  return std::strtoll(text.c_str(), nullptr, 10);
}

LibraryRecord LibraryFromListItem(const rapidjson::Value& item, int list_type) {
  LibraryRecord r;
  // Anything but an object gives a blank record, recognisable by its empty LibraryID.
  if (!item.IsObject()) return r;
  r = CommonFields(item);
  r.ServerCount = r.Count;
  r.LibraryClass = ClassBitOfListType(list_type);
  // A missing "delete" reads as 0 and so marks the library deleted.
  r.Status = Number(item, "delete") == 1 ? LibraryState::kNormal : LibraryState::kDeleted;
  // The HasMember test matters: a missing "is_collect" would also read as 0 and wrongly delete the
  // library.
  if (list_type == 2 && item.HasMember("is_collect") && Number(item, "is_collect") == 0)
    r.Status = LibraryState::kDeleted;
  return r;
}

LibraryRecord LibraryFromGroupItem(const rapidjson::Value& item, bool primary) {
  LibraryRecord r;
  if (!item.IsObject()) return r;
  // Status stays normal and ServerCount stays 0, since group items set neither.
  r = CommonFields(item);
  r.LibraryClass = LibraryClassBit::kGroup;
  r.GroupLibType = primary ? 1 : 0;
  return r;
}

std::string ReplyExcerpt(const std::string& body, size_t max_bytes) {
  if (body.size() <= max_bytes) return body;
  // Counts bytes, not characters, and the dots come on top: "abcdef" with a limit of 4 gives
  // "abcd...".
  return body.substr(0, max_bytes) + "...";
}

}  // namespace tessarin
