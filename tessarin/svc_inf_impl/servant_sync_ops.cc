// Sync requests (DoSync, Sync, CallSync and the file synclib.dat), the
// shared-sync switch and shutdown.
//
// synclib.dat, in the work directory, holds the library ids that Sync was
// asked for since the process started: ascending, in decimal, joined by ","
// without blanks or line end; empty for none.
#include <cctype>
#include <charconv>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/work_items.h"
#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "tessarin/sync/sync_request.h"
#include "platform/durable_file.h"
#include "platform/textfile.h"

namespace QVCLI_AGENT {

namespace {

constexpr int kManualSync = 0;
constexpr size_t kMaxSyncLibBytes = 1 << 20;

bool IsEntryLibraryType(int type) { return type == 1 || type == 2; }

// The first blank-separated word of `text`.
std::string FirstWord(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  size_t end = begin;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(begin, end - begin);
}

// The decimal number at the start of `piece`; 0 when there is none or it
// does not fit 32 bits (no library has id 0).
int LeadingId(const std::string& piece) {
  int id = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
  (void)end;
  return ec == std::errc() ? id : 0;
}

}  // namespace

void QVTessarinI::PostSyncRequest(int lib_id, int lib_type) {
  env_.PostSyncRequest(tessarin::MakeSyncRequest(lib_id, lib_type, kManualSync));
}

void QVTessarinI::PostPendingSyncs() {
  CModelLibrary* library = CModelLibrary::Instance();
  for (int32_t id : library->GetSelectedLibQueue().Snapshot()) {
    const int type = library->GetLibraryType(id);
    if (IsEntryLibraryType(type)) PostSyncRequest(id, type);
  }
}

int QVTessarinI::DoSync(int libId, int libType, const Ice::Current&) {
  if (const int rc = EntryChecks("DoSync", kStamp | kUsable); rc != 0) return rc;
  PostSyncRequest(libId, libType);
  return 1;
}

int QVTessarinI::Sync(int libId, int libType, const Ice::Current&) {
  if (const int rc = EntryChecks("Sync", kStamp | kUsable); rc != 0) return rc;
  PostSyncRequest(libId, libType);
  sync_ids_.Push(libId);
  WriteSyncLibFile();
  return 1;
}

int QVTessarinI::CallSync(const Ice::Current&) {
  if (const int rc = EntryChecks("CallSync", kStamp | kUsable); rc != 0) return rc;
  std::string text;
  if (!ts_platform::ReadFileBytes(SyncLibPath(), &text, kMaxSyncLibBytes)) return 1;
  const std::string word = FirstWord(text);
  CModelLibrary* library = CModelLibrary::Instance();
  size_t start = 0;
  while (start <= word.size()) {
    size_t comma = word.find(',', start);
    if (comma == std::string::npos) comma = word.size();
    const int id = LeadingId(word.substr(start, comma - start));
    const int type = library->GetLibraryType(id);
    if (id != 0 && IsEntryLibraryType(type)) PostSyncRequest(id, type);
    start = comma + 1;
  }
  return 1;
}

std::string QVTessarinI::SyncLibPath() const { return GetWorkPath() + "/synclib.dat"; }

void QVTessarinI::WriteSyncLibFile() {
  std::string text;
  for (int32_t id : sync_ids_.Snapshot()) {
    if (!text.empty()) text += ",";
    text += std::to_string(id);
  }
  std::string error;
  // Not reported to the caller: the requests are queued already.
  if (ts_platform::ReplaceFile(SyncLibPath(), text, 0644, &error) ==
      ts_platform::ReplaceStatus::kFailed)
    QV_LOG_ERROR << "write " << SyncLibPath() << " failed:" << error;
}

void QVTessarinI::SetSharedSync(const Ice::Current&) {
  EntryChecks("SetSharedSync", kStamp);
  CModelSysSetting::Instance()->SetSharedSync(true);
}

void QVTessarinI::shutdown(const Ice::Current& current) {
  QV_LOG_INFO << "Shutting down...";
  if (current.adapter) current.adapter->getCommunicator()->shutdown();
}

}  // namespace QVCLI_AGENT
