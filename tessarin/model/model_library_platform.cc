// The library model's own platform calls: creating a library on the
// platform, offering the new local libraries, and fetching the library
// lists page by page.
#include <cstdio>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/model/library_conn_guard.h"
#include "tessarin/model/library_platform_item.h"
#include "tessarin/model/model_library.h"

using tessarin::LibraryFromListItem;
using tessarin::PlatformCall;
using tessarin::WithLibraryConn;
namespace LibraryState = tessarin::LibraryState;

namespace {

// The platform's errno for a library it already holds; "data" is its id.
constexpr int kErrnoLibraryExists = 1006;
// Items asked for per request. Together with max_list_pages_ it bounds one fetch: a limit of 5
// pages means at most 5000 items requested.
constexpr int kListPageSize = 1000;

// Whether the page's "page_info" asks for the next page.
bool HasNextPage(const rapidjson::Document& reply) {
  // A missing or wrongly typed member counts as no next page, so an incomplete reply ends the
  // paging instead of prolonging it.
  auto info = reply.FindMember("page_info");
  if (info == reply.MemberEnd() || !info->value.IsObject()) return false;
  auto next = info->value.FindMember("has_next_page");
  return next != info->value.MemberEnd() && next->value.IsBool() && next->value.GetBool();
}

}  // namespace

// Returns 1 once the platform's id is stored, otherwise an error code. The id is written to the
// local library found by record.LocalID, so the record must have been added locally before.
int CModelLibrary::CreateLibraryOnServer(const LibraryRecord& record) {
  PlatformCall call("CreateLibraryOnServer", "Lib", "create_lib");
  call.Field("lib_type", record.LibraryType)
      .Field("library_name", record.LibraryName)
      .Field("source_language_id", record.SrcLangID)
      .Field("target_language_id", record.TarLangID)
      .Field("label_name", record.CateName);
  // The optional fields are sent only when set; a zero or an empty text is left out of the
  // request.
  if (record.Shared != 0) call.Field("share", record.Shared);
  if (record.SharedScore != 0) call.Field("collect_score", record.SharedScore);
  if (!record.Explain.empty()) call.Field("explain", record.Explain);
  if (!record.PrivateMemo.empty()) call.Field("info", record.PrivateMemo);
  call.Require(PlatformCall::kErrno | PlatformCall::kMsg);

  const int rc = call.Run(tessarin::kLibraryCreateRefused);
  // Both outcomes below use the data: a success carries an object with library_id, the refusal of
  // an existing library a plain integer.
  const rapidjson::Value* data = call.data();
  if (rc == 0) {
    const rapidjson::Value* id = nullptr;
    if (data && data->IsObject()) {
      auto it = data->FindMember("library_id");
      if (it != data->MemberEnd() && it->value.IsString()) id = &it->value;
    }
    // The platform reported success here, but without a string library_id there is nothing to
    // store, so the caller gets a parse error instead of 1.
    if (!id) {
      QV_LOG_ERROR << "Server create library failed! No library_id in the reply";
      return JSON_PARSE_ERROR;
    }
    UpdateLibraryID(record.LocalID, std::string(id->GetString(), id->GetStringLength()));
    return 1;
  }
  // Any other code is passed on unchanged; only a refusal has an errno worth looking at below.
  if (rc != tessarin::kLibraryCreateRefused) return rc;
  // The local library takes over the id the platform already holds: data 4711 is stored as "4711".
  // The call still counts as refused.
  if (call.err_no() == kErrnoLibraryExists && data && data->IsInt64())
    UpdateLibraryID(record.LocalID, std::to_string(data->GetInt64()));
  QV_LOG_ERROR << "Server create library failed! ErrMsg=" << call.err_no() << ":" << call.msg();
  return tessarin::kLibraryCreateRefused;
}

// The local add comes first, and its result is returned when it adds nothing. After that, 1 means
// the platform accepted the library too and 0 that it did not; the local library is not removed in
// that case.
int CModelLibrary::AddLibraryAndCommit(LibraryRecord& record) {
  const int added = AddLibrary(record, false, true);
  if (added <= 0) return added;
  return CreateLibraryOnServer(record) < 1 ? 0 : 1;
}

// Offers the changed, undeleted libraries that have no platform id yet. The result counts the
// libraries offered, not those accepted: three pending with one refused still give 3. It is
// negative only when the selection fails.
int CModelLibrary::CommitAddLibrary() {
  std::vector<LibraryRecord> pending;
  const int rc = WithLibraryConn(GetConn("CommitAddLibrary"), [&](CppSQLite3DB* db) {
    return SelectLibrary(
        db, "SyncStatus = ? and Status <> ? and LibraryID = ?",
        {int64_t{LibraryState::kSyncChanged}, int64_t{LibraryState::kDeleted}, std::string()},
        pending);
  });
  if (rc < 0) return rc;
  // The connection is given back first: the calls below take it themselves.
  for (const LibraryRecord& r : pending) CreateLibraryOnServer(r);
  return static_cast<int>(pending.size());
}

// The stop flag is looked at once, before the first offer, so a stop set later does not end a
// round already begun. Refused libraries do not make the result false; a failed selection does.
bool CModelLibrary::CommitLibraryListChange() {
  QV_LOG_INFO << "Begin Commit LibraryList Change";
  if (CModelSysSetting::Instance()->GetStopFlag()) {
    QV_LOG_WARNING << "Synchronizer has been interrupted!";
    return false;
  }
  const int offered = CommitAddLibrary();
  QV_LOG_INFO << "End Commit Add Library, Count = " << offered;
  return offered >= 0;
}

// Appends the items of each page to `records` and returns how many were added. When a later page
// fails, the items of the earlier ones stay in `records`, so a caller must check for a negative
// result before using them.
int CModelLibrary::GetLibraryListFromServer(std::vector<LibraryRecord>& records, int list_type,
                                            int library_type, const std::string& library_ids) {
  CModelSysSetting* settings = CModelSysSetting::Instance();
  // Types 3 and 4 are the lists that UpdateLibraryListByType hands to UpdateSharedLibraryList.
  const int show_lib_type = (list_type == 3 || list_type == 4) ? 1 : 3;
  int total = 0;
  for (int page = 1;; ++page) {
    // A platform that always has a next page must not keep the caller here.
    if (page > max_list_pages_) {
      // Pages count from 1: with a limit of 5 the fifth request is still made, and the sixth round
      // ends here although the platform announced more.
      QV_LOG_ERROR << "Get LibraryList from Server failed! More than " << max_list_pages_
                   << " pages";
      return tessarin::kLibraryListFailed;
    }
    // The first page is fetched without this check; UpdateListTypeShare looks at the flag just
    // before it asks for a list.
    if (page > 1 && settings->GetStopFlag()) {
      QV_LOG_WARNING << "Get LibraryList from Server has been interrupted!";
      return tessarin::kLibraryListInterrupted;
    }
    PlatformCall call("GetLibraryListFromServer", "Lib", "get_lib_list");
    call.Timeout(settings->GetSyncReqTimeout())
        .Field("type", list_type)
        .Field("lib_type", library_type)
        .Field("show_lib_type", show_lib_type)
        .Field("sort_direction", "1")
        .Field("version", "0")
        .Field("p", page)
        .Field("n", kListPageSize)
        .Require(PlatformCall::kErrno | PlatformCall::kMsg);
    // Only list type 7 sends library_ids; for other types the argument has no effect.
    if (list_type == 7) call.Field("library_ids", library_ids);

    const int rc = call.Run(tessarin::kLibraryListFailed);
    // Run was given this code for a refusal, so the platform's errno and message are logged here.
    // Other negative codes go to the caller as they are.
    if (rc == tessarin::kLibraryListFailed) {
      std::printf("result == false\n");
      QV_LOG_ERROR << "Get LibraryList from Server failed! ErrMsg=" << call.err_no() << ":"
                   << call.msg();
      return tessarin::kLibraryListFailed;
    }
    if (rc < 0) return rc;
    const rapidjson::Value* data = call.data();
    // A reply without items is a normal end of the list, not a failure; on the first page it gives
    // a result of 0.
    if (!data || !data->IsArray() || data->Empty()) break;
    for (const rapidjson::Value& item : data->GetArray()) {
      // Anything but an object is passed over and not counted in the result.
      if (!item.IsObject()) continue;
      records.push_back(LibraryFromListItem(item, list_type));
      ++total;
    }
    if (!HasNextPage(call.reply())) break;
  }
  return total;
}
