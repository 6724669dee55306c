// Merging the platform's library lists into the local libraries.
#include <omp.h>

#include <atomic>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/model_library.h"

namespace LibraryState = tessarin::LibraryState;

namespace {

// List types 1 to 4 run at once, one thread each; a fixed count keeps which
// lists a failure skips independent of the machine.
constexpr int kListTypes = 4;

// A merge that could not fetch its list: interrupted by the stop flag stays
// interrupted, so that a stop is told from a failure; the rest fail.
int ListCode(int fetch_code) {
  return fetch_code == tessarin::kLibraryListInterrupted ? fetch_code : tessarin::kLibraryListFailed;
}

}  // namespace

bool CModelLibrary::FindHeld(const std::string& library_id, LibraryRecord& local) {
  if (library_id.empty()) return false;
  const int local_id = GetLocalIDByLibraryID(library_id);
  return local_id > 0 && GetLibrary(local_id, local) == 0;
}

int CModelLibrary::MergeLiveItem(LibraryRecord& item, int bit, const LibraryRecord* local) {
  if (!local) {
    item.Count = 0;
    AddLibrary(item, true, true);
    return 1;
  }
  const bool dropped = local->Status == LibraryState::kDropped;
  if (item.Version <= local->Version && (local->LibraryClass & bit) && !dropped) return 0;
  // A dropped library comes back with this list's bit alone.
  item.LibraryClass = dropped ? bit : (bit | local->LibraryClass);
  item.LocalID = local->LocalID;
  ModifyLibrary(item, true, true);
  return 1;
}

int CModelLibrary::UpdateLibraryListByType(int list_type, int library_type) {
  if (list_type == 3 || list_type == 4) return UpdateSharedLibraryList(list_type, library_type);
  std::vector<LibraryRecord> items;
  if (int rc = GetLibraryListFromServer(items, list_type, library_type, std::string()); rc < 0)
    return ListCode(rc);
  const int bit = LibTypeToClass(list_type);
  int changes = 0;
  for (LibraryRecord& item : items) {
    // Without an id the item could never be found again, and each merge
    // would add it once more.
    if (item.LibraryID.empty()) {
      QV_LOG_WARNING << "Library list item " << item.LibraryName << " has no library_id!";
      continue;
    }
    LibraryRecord local;
    const bool held = FindHeld(item.LibraryID, local);
    if (item.Status != LibraryState::kDeleted) {
      changes += MergeLiveItem(item, bit, held ? &local : nullptr);
      continue;
    }
    if (!held) continue;
    const int rest = local.LibraryClass & ~bit;
    if (rest != 0)
      ModifyLibraryClass(local.LocalID, rest);
    else if (list_type == 1)
      DelLibrary(local.LibraryID);
    else
      UpdateLibraryStatus(local.LocalID, LibraryState::kSynced, LibraryState::kDropped);
    ++changes;
  }
  return changes;
}

int CModelLibrary::UpdateSharedLibraryList(int list_type, int library_type) {
  std::vector<LibraryRecord> items;
  if (int rc = GetLibraryListFromServer(items, list_type, library_type, std::string()); rc < 0)
    return ListCode(rc);
  const int bit = LibTypeToClass(list_type);
  std::set<std::string> absent;
  GetLibraryIDsByClass(absent, bit, library_type);
  int changes = 0;
  for (LibraryRecord& item : items) {
    if (item.LibraryID.empty()) {
      QV_LOG_WARNING << "Library list item " << item.LibraryName << " has no library_id!";
      continue;
    }
    absent.erase(item.LibraryID);
    LibraryRecord local;
    const bool held = FindHeld(item.LibraryID, local);
    changes += MergeLiveItem(item, bit, held ? &local : nullptr);
  }
  for (const std::string& library_id : absent) {
    LibraryRecord local;
    if (!FindHeld(library_id, local)) continue;
    const int rest = local.LibraryClass & ~bit;
    if (rest != 0)
      ModifyLibraryClass(local.LocalID, rest);
    else
      UpdateLibraryStatus(local.LocalID, LibraryState::kSynced, LibraryState::kDropped);
    ++changes;
  }
  return changes;
}

int CModelLibrary::UpdateListTypeShare(int list_type, std::atomic<int>& changes) {
  CModelSysSetting* settings = CModelSysSetting::Instance();
  for (int library_type : {1, 2}) {
    // The collected list is merged for term libraries only.
    if (library_type == 2 && list_type == 2) break;
    if (settings->GetStopFlag()) {
      QV_LOG_WARNING << "UpdateAllLibraryList has been interrupted!";
      return tessarin::kLibraryListInterrupted;
    }
    const int n = UpdateLibraryListByType(list_type, library_type);
    if (n < 0) return n;
    changes += n;
  }
  return 0;
}

int CModelLibrary::UpdateAllLibraryList() {
  std::atomic<int> changes{0};
  std::atomic<int> code{0};
#pragma omp parallel num_threads(kListTypes)
  {
    bool share_ended = false;
#pragma omp for schedule(static)
    for (int list_type = 1; list_type <= kListTypes; ++list_type) {
      if (share_ended) continue;
      const int rc = UpdateListTypeShare(list_type, changes);
      if (rc < 0) {
        code = rc;
        share_ended = true;
      }
    }
  }
  return code != 0 ? code.load() : changes.load();
}
