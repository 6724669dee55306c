// The shared string table of a binary workbook: an SST record, the CONTINUE
// records its strings overflow into, and the EXTSST index after them.
//
// A string is a header (16-bit length in UTF-16 units, an option byte) and
// its characters: one byte each when every unit is below 0x100, else two.
// Where a string runs past a record, the record ends between two characters
// (never inside a surrogate pair) and the next CONTINUE opens with an
// option byte of its own. A header is never split: a record with no room
// for a header and the first character ends early, and the string opens the
// next CONTINUE. Readers rely on both rules.
//
// EXTSST lists, for every `bucket`-th string, its offset in the stream and
// in its record, so that a reader can seek into a long table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon_xls {

// The most units a string, and so a cell, holds.
constexpr size_t kMaxStringUnits = 32767;

class SharedStringWriter {
 public:
  // Starts the SST at the end of *stream, which starts the workbook stream:
  // offsets are taken from its first byte. `cells` counts the cells that
  // refer to the table, `strings` the strings that Add will be given.
  SharedStringWriter(std::string* stream, uint32_t cells, uint32_t strings);

  // Appends one string of at most kMaxStringUnits units.
  void Add(std::u16string_view text);

  // Ends the last record and appends EXTSST.
  void Finish();

 private:
  struct Bucket {
    uint32_t stream_offset;
    uint16_t record_offset;
  };

  void StartContinue();
  void PutUnits(std::u16string_view units, bool wide);

  std::string& out_;
  size_t record_;  // where the current SST or CONTINUE record starts
  uint32_t bucket_;
  uint32_t added_ = 0;
  std::vector<Bucket> buckets_;
};

}  // namespace quillon_xls
