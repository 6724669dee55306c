// The library operations: lists, groups, creation, change, deletion,
// completeness, index state and the selection for timed sync. Each runs its
// entry checks and hands the work to the library model, whose results it
// turns into JSON, RPC records and return codes.
//
// Two guards go beyond passing the request on. ModifyLibrary keeps the
// stored class and platform id: nothing checks who asks, so a client could
// otherwise grant itself write rights, or orphan the platform id's map.
// CheckLibStatus asks the platform only for a library that has a platform
// id: an empty id list would list other libraries.
#include <string>
#include <vector>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "tessarin/svc_inf_impl/servant_records.h"

namespace QVCLI_AGENT {

namespace {

constexpr int kOwnList = 1;
constexpr int kSharedInList = 3;
constexpr int kByIdsList = 7;
constexpr char kNoGroup[] = "0";

int LogUserFailure(const char* op, int rc, const std::string& user_id) {
  QV_LOG_ERROR << op << " failed! code:" << rc << " userid:" << user_id;
  return rc;
}

int LogGroupFailure(const char* op, int rc, const std::string& user_id,
                    const std::string& group_id) {
  QV_LOG_ERROR << op << " failed! code:" << rc << " userid:" << user_id
               << " groupid:" << group_id;
  return rc;
}

int LogNewLibraryFailure(const char* op, int rc, const LibraryRecord& record) {
  QV_LOG_ERROR << op << " failed! code:" << rc << " libname:" << record.LibraryName
               << " srclangid:" << record.SrcLangID << " tgtlangid:" << record.TarLangID;
  return rc;
}

// The libraries of `all` whose LocalID, in decimal, is exactly one of the
// comma-separated pieces of `local_ids`.
std::vector<LibraryRecord> KeepListed(const std::vector<LibraryRecord>& all,
                                      const std::string& local_ids) {
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    const size_t comma = local_ids.find(',', start);
    pieces.push_back(local_ids.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::vector<LibraryRecord> kept;
  for (const LibraryRecord& lib : all) {
    const std::string id = std::to_string(lib.LocalID);
    for (const std::string& piece : pieces) {
      if (piece == id) {
        kept.push_back(lib);
        break;
      }
    }
  }
  return kept;
}

// A new library of the signed-in user, as the add operations make it.
LibraryRecord NewLibrary(const std::string& name, int type, int src_lang, int tar_lang,
                         const std::string& user_id) {
  LibraryRecord record;
  record.LibraryName = QVTessarinI::TrimText(name);
  record.SrcLangID = src_lang;
  record.TarLangID = tar_lang;
  record.OwnerID = record.CreatorID = record.LastModifyUserID = user_id;
  record.LibraryType = type;
  return record;
}

// The platform id that the create call may have stored meanwhile.
void ReadPlatformID(LibraryRecord& record) {
  CModelLibrary::Instance()->GetLibraryIDByLocalID(record.LocalID, record.LibraryID);
}

}  // namespace

int QVTessarinI::GetAllLibInfo(std::string userId, std::string& json, const Ice::Current&) {
  if (const int rc = EntryChecks("GetAllLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  QV_LOG_INFO << "GetAllLibInfo userid:" << userId;
  CModelLibrary* library = CModelLibrary::Instance();
  // A failed refresh still lists what is held.
  library->UpdateAllLibraryList();
  std::vector<LibraryRecord> list;
  const int count = library->GetNonGroupLibrary(list);
  if (count < 0) return LogUserFailure("GetAllLibInfo", count, userId);
  json = LibListToJson(list);
  return count;
}

int QVTessarinI::GetLibInfo(std::string userId, std::string category, int langA, int langB,
                            std::string& json, const Ice::Current&) {
  if (const int rc = EntryChecks("GetLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  CModelLibrary* library = CModelLibrary::Instance();
  // Term and sentence libraries refresh side by side; the results are not
  // looked at, a failed refresh still lists what is held.
#pragma omp parallel for schedule(static) num_threads(2)
  for (int library_type = 1; library_type <= 2; ++library_type) {
    library->UpdateLibraryListByType(kOwnList, library_type);
    library->UpdateLibraryListByType(kSharedInList, library_type);
  }
  library->CommitAddLibrary();
  std::vector<LibraryRecord> list;
  const int count = library->GetLibraryByLang(category, langA, langB, list);
  if (count < 0) return LogUserFailure("GetLibInfo", count, userId);
  json = LibListToJson(list);
  return count;
}

int QVTessarinI::GetGroupInfo(std::string userId, std::string groupId, std::string& json,
                              const Ice::Current&) {
  if (const int rc = EntryChecks("GetGroupInfo", kStamp | kUsable | kUser, userId)) return rc;
  QV_LOG_INFO << "GetGroupInfo groupid:" << groupId;
  const int rc = CModelLibrary::Instance()->GetGroupInfo(groupId, json);
  if (rc < 0) LogGroupFailure("GetGroupInfo", rc, userId, groupId);
  return rc;
}

int QVTessarinI::GetGroupLibInfo(std::string userId, std::string groupId, std::string& json,
                                 const Ice::Current&) {
  if (const int rc = EntryChecks("GetGroupLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  QV_LOG_INFO << "GetGroupLibInfo groupid:" << groupId;
  std::vector<LibraryRecord> list;
  const int rc = CModelLibrary::Instance()->MergeGroupLibraryList(groupId, list);
  if (rc < 0) return LogGroupFailure("GetGroupLibInfo", rc, userId, groupId);
  json = LibListToJson(list);
  return rc;
}

int QVTessarinI::SetGroupID(std::string userId, std::string groupId, const Ice::Current&) {
  if (const int rc = EntryChecks("SetGroupID", kStamp | kUsable | kUser, userId)) return rc;
  QV_LOG_INFO << "SetGroupID groupid:" << groupId;
  CModelLibrary* library = CModelLibrary::Instance();
  if (groupId == kNoGroup) {
    library->ClearGroupID();
    library->ClearGroupLibrary();
  } else {
    CModelSysSetting::Instance()->SetGroupID(groupId);
    library->SaveGroupID(groupId);
  }
  return 0;
}

int QVTessarinI::GetSpecLibInfo(std::string userId, std::string localIds, std::string& json,
                                const Ice::Current&) {
  return SpecLibInfo("GetSpecLibInfo", userId, localIds, &CModelLibrary::GetAllLibrary, json);
}

int QVTessarinI::GetSpecGroupLibInfo(std::string userId, std::string localIds, std::string& json,
                                     const Ice::Current&) {
  return SpecLibInfo("GetSpecGroupLibInfo", userId, localIds, &CModelLibrary::GetGroupLibrary,
                     json);
}

int QVTessarinI::SpecLibInfo(const char* op, const std::string& user_id,
                             const std::string& local_ids, LibraryReader read, std::string& json) {
  if (const int rc = EntryChecks(op, kStamp | kUsable | kUser, user_id)) return rc;
  std::vector<LibraryRecord> all;
  const int count = (CModelLibrary::Instance()->*read)(all);
  if (count < 0) {
    QV_LOG_ERROR << op << " failed! code:" << count << " userid:" << user_id
                 << " localids:" << local_ids;
    return count;
  }
  json = LibListToJson(KeepListed(all, local_ids));
  return count;
}

int QVTessarinI::AddLibInfo(std::string libName, int libraryType, int srcLangId, int tarLangId,
                            std::string category, std::string explain, std::string userId,
                            QVCLIAGENT::LibInfo& info, const Ice::Current&) {
  if (const int rc = EntryChecks("AddLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  LibraryRecord record = NewLibrary(libName, libraryType, srcLangId, tarLangId, userId);
  record.CateName = category;
  record.Explain = explain;
  CModelLibrary* library = CModelLibrary::Instance();
  const int rc = library->AddLibrary(record, false, false);
  if (rc == tessarin::kLibraryNameExists) {
    // The record carries the LocalID of the library whose name clashed.
    ToLibInfo(record, info);
    return record.LocalID;
  }
  if (rc <= 0) {
    LogNewLibraryFailure("AddLibInfo", rc, record);
    return 0;
  }
  // A library the platform did not take stays local; a later commit offers
  // it again.
  library->CreateLibraryOnServer(record);
  ReadPlatformID(record);
  ToLibInfo(record, info);
  return record.LocalID;
}

namespace {

// AddSentLibInfo and AddTermLibInfo: a local add that renames on a name
// clash, then the create call.
int AddAndCommit(const char* op, LibraryRecord& record) {
  const int rc = CModelLibrary::Instance()->AddLibraryAndCommit(record);
  if (rc < 0) return LogNewLibraryFailure(op, rc, record);
  if (rc == 0) {
    QV_LOG_WARNING << "AddServerLibrary failed!" << " libname:" << record.LibraryName
                   << " srclangid:" << record.SrcLangID << " tgtlangid:" << record.TarLangID;
  } else {
    ReadPlatformID(record);
  }
  return 0;
}

}  // namespace

int QVTessarinI::AddSentLibInfo(std::string libName, int srcLangId, int tarLangId,
                                std::string userId, QVCLIAGENT::LibInfo& info,
                                const Ice::Current&) {
  if (const int rc = EntryChecks("AddSentLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  LibraryRecord record = NewLibrary(libName, 2, srcLangId, tarLangId, userId);
  const int rc = AddAndCommit("AddSentLibInfo", record);
  if (rc == 0) ToLibInfo(record, info);
  return rc;
}

int QVTessarinI::AddTermLibInfo(std::string libName, int srcLangId, int tarLangId,
                                std::string userId, QVCLIAGENT::LibInfo& info,
                                const Ice::Current&) {
  if (const int rc = EntryChecks("AddTermLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  LibraryRecord record = NewLibrary(libName, 1, srcLangId, tarLangId, userId);
  const int rc = AddAndCommit("AddTermLibInfo", record);
  if (rc == 0) ToLibInfo(record, info);
  return rc;
}

int QVTessarinI::ModifyLibrary(QVCLIAGENT::LibInfo info, const Ice::Current&) {
  if (const int rc = EntryChecks("ModifyLibrary", kStamp | kUsable)) return rc;
  CModelLibrary* library = CModelLibrary::Instance();
  LibraryRecord stored;
  if (library->GetLibrary(info.LocalID, stored) < 0) {
    QV_LOG_ERROR << "ModifyLibrary failed! code:" << tessarin::kLibraryModifyFailed
                 << " libid:" << info.LocalID;
    return tessarin::kLibraryModifyFailed;
  }
  LibraryRecord record = tessarin::RecordFromLibInfo(info);
  record.LibraryName = TrimText(record.LibraryName);
  record.LibraryClass = stored.LibraryClass;
  record.LibraryID = stored.LibraryID;
  const int rc = library->ModifyLibrary(record, false, false);
  if (rc < 0)
    QV_LOG_ERROR << "ModifyLibrary failed! code:" << rc << " libid:" << info.LocalID;
  return rc;
}

int QVTessarinI::DelLibrary(int libId, const Ice::Current&) {
  if (const int rc = EntryChecks("DelLibrary", kStamp | kUsable)) return rc;
  const int rc = CModelLibrary::Instance()->DelLibrary(libId);
  if (rc < 0) QV_LOG_ERROR << "DelLibrary failed! code:" << rc << " libid:" << libId;
  return rc;
}

int QVTessarinI::CheckLibStatus(int libId, int arg, int& localCount, int& serverCount,
                                const Ice::Current&) {
  if (const int rc = EntryChecks("CheckLibStatus", kStamp | kUsable)) return rc;
  CModelLibrary* library = CModelLibrary::Instance();
  const int count = library->GetLibraryCount(libId);
  localCount = serverCount = 0;
  if (count < 0) return 0;
  localCount = count;
  std::string platform_id;
  library->GetLibraryIDByLocalID(libId, platform_id);
  // Not on the platform yet: nothing there to compare with.
  if (platform_id.empty()) return 1;
  std::vector<LibraryRecord> listed;
  library->GetLibraryListFromServer(listed, kByIdsList, arg, platform_id);
  if (listed.empty()) return 1;
  serverCount = listed.front().ServerCount;
  library->SetLibraryServerCount(libId, serverCount);
  return localCount < serverCount ? 0 : 1;
}

float QVTessarinI::CheckLocalLibStatus(int libId, int /*arg*/, int& localCount, int& serverCount,
                                       const Ice::Current&) {
  EntryChecks("CheckLocalLibStatus", kStamp);
  LibraryRecord lib;
  // A library that is not held leaves the empty record: both counts 0.
  CModelLibrary::Instance()->GetLibrary(libId, lib);
  localCount = lib.Count.load();
  serverCount = lib.ServerCount;
  if (localCount < serverCount && serverCount > 0)
    return static_cast<float>(localCount) / static_cast<float>(serverCount);
  return 1.0f;
}

bool QVTessarinI::IsIndexFinished(int libId, const Ice::Current&) {
  EntryChecks("IsIndexFinished", kStamp);
  return CModelLibrary::Instance()->IsIndexFinished(libId);
}

int QVTessarinI::SetSelectedLibIDs(std::string userId, std::string libIds, const Ice::Current&) {
  if (const int rc = EntryChecks("SetSelectedLibIDs", kStamp | kUsable | kUser, userId)) return rc;
  return CModelLibrary::Instance()->SetSelectedLibIDs(libIds);
}

}  // namespace QVCLI_AGENT
