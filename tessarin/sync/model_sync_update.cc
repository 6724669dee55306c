// The update: the platform's changes of one library since its fetched-version
// mark, page by page.
#include <zlib.h>

#include <algorithm>
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/common/work_items.h"
#include "tessarin/model/corpus_rules.h"
#include "tessarin/model/library_record.h"
#include "tessarin/sync/model_sync.h"
#include "tessarin/sync/sync_call.h"
#include "tessarin/sync/update_page.h"

namespace {

constexpr std::chrono::milliseconds kPagePause{100};

// The creator filter: the platform sends only the signed-in user's entries
// of a library the user does not own, unless it is shared in and shared
// libraries are synced whole.
void AddCreatorField(tessarin::PlatformCall& call, int library_class) {
  CModelSysSetting* settings = CModelSysSetting::Instance();
  if (library_class & tessarin::LibraryClassBit::kOwn) return;
  if ((library_class & tessarin::LibraryClassBit::kSharedIn) && settings->GetSharedSync()) return;
  call.Field("creator", settings->GetUserID());
}

}  // namespace

bool CModelSync::DoUpdate(CModelCorpus& entry_model, int lib_id, int lib_type,
                          CppSQLite3DB* connection, bool manual) {
  int64_t current = 0;
  if (library_->GetLibraryLastUpdateVersion(lib_id, current) != 0) {
    QV_LOG_ERROR << "DoUpdate Get Last Version Error! lib_id:" << lib_id;
    return false;
  }
  int64_t highest = 0;
  try {
    for (bool first = true;; first = false) {
      if (Interrupted(lib_id, manual)) return false;
      current = std::max(current, highest);
      if (current == 0 && !first) {
        QV_LOG_ERROR << "DoUpdate submit update request failed! Invalid version = 0";
        break;
      }
      int count = 0;
      if (FetchPage(entry_model, lib_id, lib_type, connection, current, highest, count) != 0)
        return false;
      PostIndex(LibIndexParam{lib_id, lib_type});
      QV_LOG_INFO << "DoUpdate accomplishing data count = " << count;
      sleeper_(kPagePause);
      if (count < kPageSize) break;
      // A full page of entries that all share the version asked after
      // would be asked for again and again.
      if (highest <= current) {
        QV_LOG_WARNING << "DoUpdate page did not raise the version " << current
                       << ", update ends! lib_id:" << lib_id;
        break;
      }
    }
  } catch (const std::exception& e) {
    QV_LOG_ERROR << "DoUpdate failed, ErrMsg=" << e.what();
    return false;
  }
  return true;
}

int CModelSync::FetchPage(CModelCorpus& entry_model, int lib_id, int lib_type,
                          CppSQLite3DB* connection, int64_t max_version, int64_t& highest,
                          int& count) {
  std::string library_id;
  // A library not yet created on the platform has nothing to fetch.
  if (library_->GetLibraryIDByLocalID(lib_id, library_id) != 0 || library_id.empty()) {
    QV_LOG_ERROR << "GetLibraryIDByLocalID failed! lib_id:" << lib_id;
    return tessarin::kSyncUpdateFailed;
  }
  tessarin::PlatformCall call("DoUpdate", "Entry", "sync_entry_update");
  tessarin::AddSyncFields(call);
  call.Field("max_version", static_cast<long long>(max_version))
      .Field("count", kPageSize)
      .Field("entry_lib_id", library_id);
  AddCreatorField(call, library_->GetLibraryClass(lib_id));
  QV_LOG_INFO << "DoUpdate begin updata data from server! lib_id:" << lib_id
              << " server_id:" << library_id;

  HttpResponse response;
  const int64_t asked = tessarin::CorpusNow();
  if (call.Send(&response) != 0) {
    QV_LOG_ERROR << "DoUpdate HttpPost failed!";
    return tessarin::kSyncUpdateFailed;
  }
  if (response.size() == 0) {
    QV_LOG_ERROR << "DoUpdate HttpPost retrun null!";
    return tessarin::kSyncUpdateFailed;
  }
  size_t size = 0;
  const int zrc = tessarin::Unzip(response.data(), response.size(), buffer_, &size);
  if (zrc != Z_OK) {
    // The body is followed by a zero byte, so it reads as a text.
    QV_LOG_ERROR << "DoUpdate unzip failed! Errno = " << zrc << " " << response.data();
    return tessarin::kSyncUpdateFailed;
  }
  QV_LOG_INFO << "DoUpdate begin write data!";
  bson_t doc;
  const bool whole = tessarin::ViewBson(buffer_.data(), size, &doc);
  if (!whole)
    QV_LOG_WARNING << "Parse BSON failed! ErrMsg=the length prefix does not match the " << size
                   << " bytes unzipped";
  page_asked_ = asked;
  const int n =
      DealUpdateResponse(whole ? &doc : nullptr, lib_id, lib_type, highest, entry_model, connection);
  page_asked_ = INT64_MAX;
  // The mark only moves forward, and only past pages stored whole.
  if (highest > max_version) library_->ModifyLibraryLastUpdateVersion(lib_id, highest);
  if (n < 0) {
    QV_LOG_ERROR << "DealUpdateResponse failed!";
    return tessarin::kSyncUpdateFailed;
  }
  count = n;
  return 0;
}

int CModelSync::DealUpdateResponse(const bson_t* document, int lib_id, int lib_type,
                                   int64_t& highest_version, CModelCorpus& entry_model,
                                   CppSQLite3DB* connection) {
  if (!document) return tessarin::kSyncNoDocument;
  tessarin::CUpdatePage page(entry_model, connection, lib_id, lib_type);
  page.KeepChangesSince(page_asked_);
  const int n = page.Apply(document, highest_version);
  if (n < 0) return n;
  for (std::any& item : page.index_items()) PostIndex(std::move(item));
  if (page.count_delta() != 0) library_->AddLibraryCount(lib_id, page.count_delta());
  return n;
}
