// The platform's group calls and the merges of a group's libraries.
#include <cstdio>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/model/library_platform_item.h"
#include "tessarin/model/model_library.h"

using tessarin::LibraryFromGroupItem;
using tessarin::PlatformCall;
using tessarin::ReplyExcerpt;
namespace LibraryClassBit = tessarin::LibraryClassBit;

namespace {

// Appends the primary library and the other libraries of one kind ("term"
// or "corpus") of the group reply's "data". The number of the others, or
// -1 when the kind has no primary library.
int AppendGroupKind(const rapidjson::Value& kind, std::vector<LibraryRecord>& records) {
  if (!kind.IsObject()) return -1;
  // A kind without a primary library adds nothing to records and gives -1, which the caller treats
  // as a refused reply. A missing "together" list is valid and gives 0.
  auto primary = kind.FindMember("primary");
  if (primary == kind.MemberEnd() || !primary->value.IsObject()) return -1;
  records.push_back(LibraryFromGroupItem(primary->value, true));
  int others = 0;
  auto together = kind.FindMember("together");
  if (together == kind.MemberEnd() || !together->value.IsArray()) return 0;
  for (const rapidjson::Value& item : together->value.GetArray()) {
    if (!item.IsObject()) continue;
    records.push_back(LibraryFromGroupItem(item, false));
    ++others;
  }
  return others;
}

}  // namespace

// Returns 1 whenever the call succeeds, but fills info only when the reply has "data"; otherwise
// info keeps what the caller put in. What it receives is the whole reply, not just that part.
int CModelLibrary::GetGroupInfo(const std::string& group_id, std::string& info) {
  PlatformCall call("GetGroupInfo", "Group", "get_group_info");
  call.Field("group_id", group_id).Require(PlatformCall::kErrno | PlatformCall::kMsg);
  const int rc = call.Run(tessarin::kGroupInfoRefused);
  if (rc == tessarin::kGroupInfoRefused) {
    std::printf("result == false\n");
    QV_LOG_ERROR << "Get Group Info from Server failed! ErrMsg=" << call.err_no() << ":"
                 << call.msg();
    return rc;
  }
  if (rc < 0) return rc;
  if (call.data()) info = JsonToString(call.reply());
  return 1;
}

// Appends the group's libraries to records and returns the number that are not primary. Two others
// under "term" and one under "corpus", each with its primary, append five records and return 3, so
// a result of 0 does not mean that records is empty.
int CModelLibrary::GetGroupLibraryListFromServer(const std::string& group_id,
                                                 std::vector<LibraryRecord>& records, int type,
                                                 int library_type) {
  PlatformCall call("GetGroupLibraryListFromServer", "Group", "get_group_library_list");
  call.Field("type", type)
      .Field("libType", library_type)
      .Field("group_id", group_id)
      .Require(PlatformCall::kErrno | PlatformCall::kMsg);
  const int rc = call.Run(tessarin::kGroupListRefused);
  if (rc == JSON_PARSE_ERROR) {
    const std::string body = call.body();
    QV_LOG_ERROR << "JSON_PARSE_ERROR,ret:" << ReplyExcerpt(body) << " len:" << body.size();
    return rc;
  }
  if (rc == tessarin::kGroupListRefused) {
    std::printf("result == false\n");
    QV_LOG_ERROR << "Get Group Library List from Server failed! ErrMsg=" << call.err_no()
                 << ":" << call.msg();
    return rc;
  }
  if (rc < 0) return rc;
  const rapidjson::Value* data = call.data();
  if (!data || !data->IsObject()) return 0;
  int others = 0;
  for (const char* kind : {"term", "corpus"}) {
    auto it = data->FindMember(kind);
    // An absent or null kind is skipped; only a kind that is present must have a primary library.
    if (it == data->MemberEnd() || it->value.IsNull()) continue;
    const int n = AppendGroupKind(it->value, records);
    if (n < 0) {
      QV_LOG_ERROR << ReplyExcerpt(call.body());
      QV_LOG_ERROR << "Get Group Library List from Server failed! Primary library not exist!";
      return tessarin::kGroupListRefused;
    }
    others += n;
  }
  return others;
}

bool CModelLibrary::MergeGroupItem(LibraryRecord& item, int32_t extra_class, bool& stored) {
  LibraryRecord local;
  if (FindHeld(item.LibraryID, local)) {
    stored = true;
    item.LocalID = local.LocalID;
    if (item.Version <= local.Version) return false;
    item.LibraryClass = extra_class | local.LibraryClass;
    ModifyLibrary(item, true, true);
    return true;
  }
  item.Count = 0;
  stored = AddLibrary(item, true, true) > 0;
  return true;
}

int CModelLibrary::MergeGroupLibraryList(const std::string& group_id,
                                         std::vector<LibraryRecord>& records) {
  std::vector<LibraryRecord> items;
  const int fetched = GetGroupLibraryListFromServer(group_id, items, 0, 0);
  if (fetched < 0) return fetched;
  const bool current = group_id == CModelSysSetting::Instance()->GetGroupID();
  if (current) ClearGroupLibrary();
  int changes = 0;
  for (LibraryRecord& item : items) {
    bool stored = false;
    changes += MergeGroupItem(item, LibraryClassBit::kGroup, stored);
    if (item.LocalID <= 0) continue;
    records.push_back(item);
    if (current) PutGroupLibrary(item);
  }
  return changes;
}

int CModelLibrary::UpdateGroupLibraryList(const std::string& group_id) {
  std::vector<LibraryRecord> items;
  const int fetched = GetGroupLibraryListFromServer(group_id, items, 0, 0);
  if (fetched < 0) return fetched;
  std::set<std::string> absent;
  GetGroupLibraryIDs(absent);
  ClearGroupLibrary();
  int changes = 0;
  for (LibraryRecord& item : items) {
    bool stored = false;
    changes += MergeGroupItem(item, 0, stored);
    if (stored) PutGroupLibrary(item);
    absent.erase(item.LibraryID);
  }
  for (const std::string& library_id : absent) {
    LibraryRecord local;
    if (!FindHeld(library_id, local)) continue;
    // A library that the user also holds through a list stays.
    if ((local.LibraryClass & ~LibraryClassBit::kGroup) == 0) DelLibrary(library_id);
    ++changes;
  }
  return changes;
}
