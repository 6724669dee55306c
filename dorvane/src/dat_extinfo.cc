/*
 * Loads a shard's record file into an index and a block of record bytes, then answers lookups by
 * local id from these two members. Both lengths are checked against the mapped size before either
 * member is touched, so a read that fails these checks leaves the earlier contents in place.
 */
#include "dorvane/src/dat_extinfo.h"

#include <cstring>

#include "dorvane/src/mem_map.h"

namespace dorvane {

bool DatExtInfo::read(const std::string& path, std::string* error) {
  MemMap map;
  if (!map.map_read(path)) {
    *error = map.error();
    return false;
  }
  const char* p = map.data();
  const size_t size = map.size();
  uint32_t index_len = 0;
  uint32_t record_len = 0;
  if (size < 8) {
    *error = "error:" + path + " is too short!";
    return false;
  }
  std::memcpy(&index_len, p, 4);
  // size is at least 8 here, so the subtraction cannot wrap.
  if (index_len > size - 8) {
    *error = "error:" + path + " index length is beyond the file!";
    return false;
  }
  std::memcpy(&record_len, p + 4 + index_len, 4);
  if (record_len > size - 8 - index_len) {
    *error = "error:" + path + " record length is beyond the file!";
    return false;
  }
  index_.resize(index_len / 4);
  std::memcpy(index_.data(), p + 4, index_.size() * 4);
  records_.assign(p + 8 + index_len, record_len);
  return true;
}

std::string_view DatExtInfo::record_text(int local_id) const {
  if (local_id < 0 || static_cast<size_t>(local_id) >= index_.size()) return {};
  const int32_t rec = index_[local_id];
  // Record 2 needs (2 + 1) * 2048 = 6144 bytes in records_; one cut short by the end counts as
  // none.
  if (rec < 0 || (static_cast<size_t>(rec) + 1) * kRecordSize > records_.size()) return {};
  const char* start = records_.data() + static_cast<size_t>(rec) * kRecordSize;
  return std::string_view(start, strnlen(start, kRecordSize));
}

}  // namespace dorvane
