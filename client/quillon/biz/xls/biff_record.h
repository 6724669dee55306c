// Records of the binary workbook's stream: a 16-bit type, a 16-bit length
// and at most kMaxRecordData bytes of data. Longer data goes on in
// CONTINUE records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/quillon/biz/xls/le_bytes.h"

namespace quillon_xls {

constexpr size_t kMaxRecordData = 8224;

enum RecordType : uint16_t {
  kEofRecord = 0x000A,
  kContinueRecord = 0x003C,
  kWindow1Record = 0x003D,
  kCodePageRecord = 0x0042,
  kFontRecord = 0x0031,
  kBoundSheetRecord = 0x0085,
  kXfRecord = 0x00E0,
  kSstRecord = 0x00FC,
  kLabelSstRecord = 0x00FD,
  kExtSstRecord = 0x00FF,
  kDimensionsRecord = 0x0200,
  kWindow2Record = 0x023E,
  kStyleRecord = 0x0293,
  kBofRecord = 0x0809,
};

// Starts a record at the end of `out`; returns where it starts, for
// EndRecord, which fills in its length.
inline size_t BeginRecord(std::string* out, RecordType type) {
  const size_t at = out->size();
  Put16(out, type);
  Put16(out, 0);
  return at;
}

inline void EndRecord(std::string* out, size_t at) {
  Patch16(out, at + 2, static_cast<uint16_t>(out->size() - at - 4));
}

// The bytes a record started at `at` still has room for.
inline size_t RecordRoom(const std::string& out, size_t at) {
  return kMaxRecordData - (out.size() - at - 4);
}

}  // namespace quillon_xls
