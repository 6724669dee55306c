/*
 * Answers questions about libraries from memory, without running SQL. One map holds the records by
 * LocalID and a second leads from a platform id to the LocalID; both change together under
 * maps_mutex_. The group's libraries sit in a map of their own under group_mutex_, and no method
 * here holds both locks. Queries that fill a list or a set add to what the caller passed in. Two
 * calls in a row are two separate locks, so a LocalID just looked up may be gone by the next call.
 */
#include "tessarin/model/model_library.h"

#include <mutex>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/connection_pool.h"

namespace LibraryClassBit = tessarin::LibraryClassBit;
namespace LibraryState = tessarin::LibraryState;

CModelLibrary* CModelLibrary::Instance() {
  // Never destroyed: worker threads may still ask it while the process ends.
  static auto* model = new CModelLibrary;
  return model;
}

// The library connection is a single one and stays taken until the caller gives it back, so a
// non-null result must be returned on every path.
CppSQLite3DB* CModelLibrary::GetConn(const std::string& caller) {
  CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
  if (!db) QV_LOG_ERROR << caller << " GetLibraryConn failed!";
  return db;
}

void CModelLibrary::InsertIntoMaps(const LibraryRecord& record) {
  std::unique_lock lock(maps_mutex_);
  libraries_.emplace(record.LocalID, record);
  // Libraries without a platform id would all share the empty key, and the first one would answer
  // for the rest.
  if (!record.LibraryID.empty()) ids_.emplace(record.LibraryID, record.LocalID);
}

// `keep` runs under the shared lock and so must not call a method that takes maps_mutex_ again.
// The records come in the map's own order, which is unspecified.
template <typename Keep>
int CModelLibrary::CopyOut(std::vector<LibraryRecord>& records, Keep&& keep) {
  int count = 0;
  std::shared_lock lock(maps_mutex_);
  for (const auto& [id, record] : libraries_) {
    if (!keep(record)) continue;
    records.push_back(record);
    ++count;
  }
  return count;
}

void CModelLibrary::ClearLibraryMaps() {
  std::unique_lock lock(maps_mutex_);
  ids_.clear();
  libraries_.clear();
}

int CModelLibrary::GetLibraryByLang(const std::string& category, int lang1, int lang2,
                                    std::vector<LibraryRecord>& records) {
  return CopyOut(records, [&](const LibraryRecord& r) {
    bool pair = (r.SrcLangID == lang1 && r.TarLangID == lang2) ||
                (r.SrcLangID == lang2 && r.TarLangID == lang1);
    return pair && (category.empty() || r.CateName == category);
  });
}

int CModelLibrary::GetAllLibrary(std::vector<LibraryRecord>& records) {
  return CopyOut(records,
                 [](const LibraryRecord& r) { return r.Status != LibraryState::kDropped; });
}

int CModelLibrary::GetNonGroupLibrary(std::vector<LibraryRecord>& records) {
  return CopyOut(records, [](const LibraryRecord& r) {
    // Masking out the group bit leaves 0 when it was the only one. An own library that is also in
    // a group keeps bit 32 and passes; a class of 0 does not.
    return r.Status != LibraryState::kDropped && (r.LibraryClass & ~LibraryClassBit::kGroup) != 0;
  });
}

int CModelLibrary::GetLibrary(int local_id, LibraryRecord& record) {
  // Reset before the lookup, so a miss gives a default record and not the caller's old values.
  record = LibraryRecord();
  std::shared_lock lock(maps_mutex_);
  auto it = libraries_.find(local_id);
  if (it == libraries_.end()) return tessarin::kLibraryNotInMemory;
  record = it->second;
  return 0;
}

// A library in the map without a platform id answers 0 with an empty text. The inner block
// releases the lock before the log line is written, so logging holds up no writer.
int CModelLibrary::GetLibraryIDByLocalID(int local_id, std::string& library_id) {
  {
    std::shared_lock lock(maps_mutex_);
    auto it = libraries_.find(local_id);
    if (it != libraries_.end()) {
      library_id = it->second.LibraryID;
      return 0;
    }
  }
  QV_LOG_ERROR << "Library " << local_id << " has not library_id!";
  return tessarin::kLibraryNoLibraryID;
}

int CModelLibrary::GetLocalIDByLibraryID(const std::string& library_id) {
  std::shared_lock lock(maps_mutex_);
  auto it = ids_.find(library_id);
  // LocalID and error code share one int, so callers test for a value below 0, as ParseBsonCorpus
  // does.
  return it == ids_.end() ? tessarin::kLibraryUnknownLibraryID : it->second;
}

namespace {
// The field of the record of `local_id`, or `missing` logged with `what`.
template <typename Map, typename Field>
int FieldOf(std::shared_mutex& mutex, const Map& map, int local_id, Field field, int missing,
            const char* what) {
  {
    std::shared_lock lock(mutex);
    auto it = map.find(local_id);
    if (it != map.end()) return field(it->second);
  }
  QV_LOG_ERROR << "Library " << local_id << " has not " << what << "!";
  return missing;
}
}  // namespace

int CModelLibrary::GetLibraryType(int local_id) {
  return FieldOf(
      maps_mutex_, libraries_, local_id, [](const LibraryRecord& r) { return r.LibraryType; },
      tessarin::kLibraryNoType, "library_type");
}

int CModelLibrary::GetLibraryClass(int local_id) {
  return FieldOf(
      maps_mutex_, libraries_, local_id, [](const LibraryRecord& r) { return r.LibraryClass; },
      tessarin::kLibraryNoClass, "library_class");
}

// The count itself may go below 0, so compare with kLibraryNoCount instead of testing for a
// negative result.
int CModelLibrary::GetLibraryCount(int local_id) {
  return FieldOf(
      maps_mutex_, libraries_, local_id, [](const LibraryRecord& r) { return r.Count.load(); },
      tessarin::kLibraryNoCount, "count");
}

// The version has 64 bits and comes back through the parameter, which a miss leaves unchanged.
int CModelLibrary::GetLibraryLastUpdateVersion(int local_id, int64_t& version) {
  std::shared_lock lock(maps_mutex_);
  auto it = libraries_.find(local_id);
  if (it == libraries_.end()) return tessarin::kLibraryNoLastUpdateVersion;
  version = it->second.LastUpdateVersion;
  return 0;
}

int CModelLibrary::GetLibraryIDsByClass(std::set<std::string>& ids, int class_mask, int type) {
  int count = 0;
  std::shared_lock lock(maps_mutex_);
  for (const auto& [id, r] : libraries_) {
    if (r.LibraryType != type || (r.LibraryClass & class_mask) == 0) continue;
    ids.insert(r.LibraryID);
    // Counts matching libraries, not new elements of the set: two of them without a platform id
    // count 2 but add one empty text.
    ++count;
  }
  return count;
}

bool CModelLibrary::IsLibraryExist(int local_id) {
  std::shared_lock lock(maps_mutex_);
  return libraries_.count(local_id) != 0;
}

int CModelLibrary::GetGroupLibrary(std::vector<LibraryRecord>& records) {
  std::shared_lock lock(group_mutex_);
  for (const auto& [id, r] : group_) records.push_back(r);
  return static_cast<int>(group_.size());
}

int CModelLibrary::GetGroupLibraryIDs(std::set<std::string>& ids) {
  int count = 0;
  std::shared_lock lock(group_mutex_);
  for (const auto& [id, r] : group_) {
    ids.insert(r.LibraryID);
    ++count;
  }
  return count;
}

bool CModelLibrary::IsGroupLibrary(int local_id) {
  std::shared_lock lock(group_mutex_);
  return group_.count(local_id) != 0;
}

// Leaves the main maps alone, just as ClearLibraryMaps leaves the group map.
void CModelLibrary::ClearGroupLibrary() {
  std::unique_lock lock(group_mutex_);
  group_.clear();
}

void CModelLibrary::PutGroupLibrary(const LibraryRecord& record) {
  std::unique_lock lock(group_mutex_);
  // Overwrites, where InsertIntoMaps keeps the older record. Libraries that left the group stay
  // until ClearGroupLibrary is called.
  group_.insert_or_assign(record.LocalID, record);
}
