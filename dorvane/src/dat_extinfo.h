// Fixed-size extra-information records of a shard, read from a .ext file.
//
// Layout (little-endian): uint32 index length L, L bytes of int32 record
// numbers (one per local id, -1 for none), uint32 record length R, R bytes
// of 2048-byte zero-padded records. Nothing writes these files any more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

class DatExtInfo {
 public:
  static constexpr size_t kRecordSize = 2048;

  // Reads the file. On failure leaves an error text and returns false; the
  // two lengths must lie inside the file.
  bool read(const std::string& path, std::string* error);

  // The record text of a local id (up to its first zero byte), or empty
  // when there is none.
  std::string_view record_text(int local_id) const;

 private:
  std::vector<int32_t> index_;
  std::string records_;
};

}  // namespace dorvane
