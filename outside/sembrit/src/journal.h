// The journal: the index and delete operations since the snapshot of the
// same generation, each record checksummed so that a torn tail is found.
//
// Header: magic "SBRTJNL1", the generation (u64), a CRC-32 of those 16 bytes
// and 4 zero bytes. Record: body length (u32), CRC-32 of the body (u32), the
// body: an op byte, library id and entry id (i32 each), and for an index op
// the text length in units (u32) and the UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sembrit {

constexpr size_t kJournalHeaderSize = 24;
// Longest text one record may carry, in units.
constexpr uint32_t kMaxTextUnits = 1u << 20;

std::string JournalHeader(uint64_t generation);
// False when the bytes are not a journal header.
bool ParseJournalHeader(const char* data, size_t n, uint64_t* generation);

void AppendIndexRecord(std::string* out, int32_t lib, int32_t entry, const char16_t* text,
                       uint32_t len);
void AppendDeleteRecord(std::string* out, int32_t lib, int32_t entry);

struct JournalOp {
  bool isDelete;
  int32_t lib;
  int32_t entry;
  const char16_t* text;  // unaligned-safe copy owned by the replay, NUL-terminated
  uint32_t len;
};

// What ended a replay. A torn tail is what a crash during an append leaves:
// a last record cut short (a partial record header, or a length that runs
// past the end of bytes that hold no whole, intact record). Anything else
// that is not a whole, intact record is damage: a length no writer makes, a
// record that fits but does not check out, wherever it lies, or a length
// running past intact records, which a crash cannot leave.
enum class ReplayEnd { kClean, kTornTail, kDamaged };

// Calls apply for each whole, intact record of data[0, n) in order and
// returns the length of that prefix: the first bad record ends it. *end,
// when given, says what ended it.
size_t ReplayRecords(const char* data, size_t n, const std::function<void(const JournalOp&)>& apply,
                     ReplayEnd* end = nullptr);

class Index;
// ReplayRecords into an index: each record's delete or index operation.
size_t ReplayInto(Index* index, const char* data, size_t n, ReplayEnd* end = nullptr);

}  // namespace sembrit
