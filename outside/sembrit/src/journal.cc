#include "outside/sembrit/src/journal.h"

#include <cstring>

#include "outside/sembrit/src/file_util.h"
#include "outside/sembrit/src/index.h"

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

// Whether rec[0, 8 + len), all in the data, is a record a writer made: its
// checksum holds and its body is a whole operation.
bool Intact(const char* rec, uint32_t len) {
  if (len < 9 || len > kMaxBody) return false;
  const char* body = rec + 8;
  if (body[0] == kOpDelete) {
    if (len != 9) return false;
  } else if (body[0] != kOpIndex || len < 13 || Get<uint32_t>(body + 9) > kMaxTextUnits ||
             len != 13 + Get<uint32_t>(body + 9) * 2) {
    return false;
  }
  return Crc(0, body, len) == Get<uint32_t>(rec + 4);
}

// Whether data[pos, n), a record whose length runs past n, still holds a
// whole record a writer made: the record itself, had its length been the
// rest of the data, or any record starting after its header. A crash tears
// only the last record, so either means that the length was damaged.
bool HoldsWholeRecord(const char* data, size_t n, size_t pos) {
  if (n - pos - 8 <= kMaxBody && Intact(data + pos, static_cast<uint32_t>(n - pos - 8))) {
    return true;
  }
  for (size_t at = pos + 8; n - at >= 8 + 9; ++at) {
    const uint32_t len = Get<uint32_t>(data + at);
    if (len <= n - at - 8 && Intact(data + at, len)) return true;
  }
  return false;
}

// Why the replay of data[0, n) stopped at pos.
ReplayEnd EndAt(const char* data, size_t n, size_t pos) {
  if (pos == n) return ReplayEnd::kClean;
  if (n - pos < 8) return ReplayEnd::kTornTail;
  const uint32_t len = Get<uint32_t>(data + pos);
  if (len < 9 || len > kMaxBody || len <= n - pos - 8) return ReplayEnd::kDamaged;
  return HoldsWholeRecord(data, n, pos) ? ReplayEnd::kDamaged : ReplayEnd::kTornTail;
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
  while (n - pos >= 8) {
    const uint32_t len = Get<uint32_t>(data + pos);
    if (len > n - pos - 8 || !Intact(data + pos, len)) break;
    const char* body = data + pos + 8;
    JournalOp op{};
    op.isDelete = body[0] == kOpDelete;
    op.lib = Get<int32_t>(body + 1);
    op.entry = Get<int32_t>(body + 5);
    if (!op.isDelete) {
      const uint32_t units = Get<uint32_t>(body + 9);
      text.assign(units, u'\0');
      std::memcpy(text.data(), body + 13, units * 2);
      op.text = text.c_str();
      op.len = units;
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
