/*
 * Turns index and delete operations into checksummed records in a byte string and reads them back.
 * Each append reserves 8 bytes, writes the body and lets Seal fill the reserved bytes in.
 * ReplayRecords stops at the first record that fails a check, and EndAt then works out the reason
 * from the bytes at that point. Data passed to a replay must begin at a record, so the header has
 * to be skipped beforehand.
 */
#include "journal.h"

#include <cstring>

#include "file_util.h"
#include "index.h"

namespace sembrit {

namespace {

constexpr char kMagic[8] = {'S', 'B', 'R', 'T', 'J', 'N', 'L', '1'};
constexpr uint8_t kOpIndex = 1;
constexpr uint8_t kOpDelete = 2;

// Writes the value's bytes in the machine's own order; Get copies them back with memcpy because
// fields such as the id at body + 1 need not be aligned.
template <typename T>
void Put(std::string* out, T v) {
  out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
T Get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Seal(std::string* out, size_t start) {
  const uint32_t len = static_cast<uint32_t>(out->size() - start - 8);
  const uint32_t crc = Crc(0, out->data() + start + 8, len);
  std::memcpy(out->data() + start, &len, 4);
  std::memcpy(out->data() + start + 4, &crc, 4);
}

// The longest body a writer makes: op, ids, unit count and the longest text.
constexpr uint32_t kMaxBody = 13 + 2 * kMaxTextUnits;

// Why the replay of data[0, n) stopped at pos.
ReplayEnd EndAt(const char* data, size_t n, size_t pos) {
  if (pos == n) return ReplayEnd::kClean;
  if (n - pos < 8) return ReplayEnd::kTornTail;
  const uint32_t len = Get<uint32_t>(data + pos);
  // A length below 9 or above 13 + 2 * 1048576 = 2097165 counts as damage even when it runs past
  // the end, so this test comes before the one for a torn tail.
  if (len < 9 || len > kMaxBody) return ReplayEnd::kDamaged;
  return len > n - pos - 8 ? ReplayEnd::kTornTail : ReplayEnd::kDamaged;
}

}  // namespace

std::string JournalHeader(uint64_t generation) {
  std::string h(kMagic, sizeof kMagic);
  Put(&h, generation);
  Put(&h, Crc(0, h.data(), h.size()));
  Put(&h, uint32_t{0});
  return h;
}

bool ParseJournalHeader(const char* data, size_t n, uint64_t* generation) {
  if (n < kJournalHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  if (Get<uint32_t>(data + 16) != Crc(0, data, 16)) return false;
  *generation = Get<uint64_t>(data + 8);
  return true;
}

void AppendIndexRecord(std::string* out, int32_t lib, int32_t entry, const char16_t* text,
                       uint32_t len) {
  const size_t start = out->size();
  out->append(8, '\0');
  Put(out, kOpIndex);
  Put(out, lib);
  Put(out, entry);
  Put(out, len);
  out->append(reinterpret_cast<const char*>(text), len * sizeof(char16_t));
  Seal(out, start);
}

void AppendDeleteRecord(std::string* out, int32_t lib, int32_t entry) {
  const size_t start = out->size();
  out->append(8, '\0');
  Put(out, kOpDelete);
  Put(out, lib);
  Put(out, entry);
  Seal(out, start);
}

size_t ReplayRecords(const char* data, size_t n, const std::function<void(const JournalOp&)>& apply,
                     ReplayEnd* end) {
  size_t pos = 0;
  std::u16string text;
  // pos grows only by records that fit, so it never passes n and the unsigned difference cannot
  // wrap.
  while (n - pos >= 8) {
    const uint32_t len = Get<uint32_t>(data + pos);
    const uint32_t crc = Get<uint32_t>(data + pos + 4);
    if (len < 9 || len > n - pos - 8) break;
    const char* body = data + pos + 8;
    if (Crc(0, body, len) != crc) break;
    JournalOp op{};
    op.lib = Get<int32_t>(body + 1);
    op.entry = Get<int32_t>(body + 5);
    if (body[0] == kOpDelete && len == 9) {
      op.isDelete = true;
    } else if (body[0] == kOpIndex && len >= 13) {
      const uint32_t units = Get<uint32_t>(body + 9);
      // The bound is tested first because units * 2 wraps in 32 bits: 0x80000000 units would
      // otherwise pass as a 13-byte body.
      if (units > kMaxTextUnits || len != 13 + units * 2) break;
      text.assign(units, u'\0');
      std::memcpy(text.data(), body + 13, units * 2);
      // The buffer is reused for the next index record, so apply must copy the text if it keeps
      // it.
      op.text = text.c_str();
      op.len = units;
    } else {
      break;
    }
    apply(op);
    pos += 8 + len;
  }
  if (end) *end = EndAt(data, n, pos);
  return pos;
}

size_t ReplayInto(Index* index, const char* data, size_t n, ReplayEnd* end) {
  return ReplayRecords(
      data, n,
      [index](const JournalOp& op) {
        if (op.isDelete) {
          index->Delete(op.lib, op.entry);
        } else if (op.len > 0) {
          index->Add(op.lib, op.entry, op.text, op.len);
        }
      },
      end);
}

}  // namespace sembrit
