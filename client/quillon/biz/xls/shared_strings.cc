/*
 * Writes each string into the open record and moves to a CONTINUE when it is full, noting index
 * positions on the way. The constructor, the Add calls and Finish must run in that order, because
 * record_ names a record whose length is still unset until EndRecord.
 */
#include "client/quillon/biz/xls/shared_strings.h"

#include <algorithm>
#include <cassert>

#include "client/quillon/biz/xls/biff_record.h"

namespace quillon_xls {
namespace {

constexpr size_t kHeaderBytes = 3;
constexpr uint8_t kWideUnits = 0x01;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

bool NeedsWideUnits(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t u) { return u > 0xFF; });
}

// Bytes of the first character, which must share the header's record.
size_t FirstCharBytes(std::u16string_view text, bool wide) {
  if (text.empty()) return 0;
  if (!wide) return 1;
  return text.size() > 1 && IsHighSurrogate(text[0]) ? 4 : 2;
}

}  // namespace

// The bucket size keeps the index to at most 128 entries: 1000 strings give buckets of 8, and
// 10000 give 79, so 127 entries.
SharedStringWriter::SharedStringWriter(std::string* stream, uint32_t cells, uint32_t strings)
    : out_(*stream), bucket_(std::max<uint32_t>(8, strings / 128 + 1)) {
  buckets_.reserve(strings / bucket_ + 1);
  record_ = BeginRecord(&out_, kSstRecord);
  Put32(&out_, cells);
  Put32(&out_, strings);
}

void SharedStringWriter::StartContinue() {
  EndRecord(&out_, record_);
  record_ = BeginRecord(&out_, kContinueRecord);
}

void SharedStringWriter::Add(std::u16string_view text) {
  assert(text.size() <= kMaxStringUnits);
  const bool wide = NeedsWideUnits(text);
  if (RecordRoom(out_, record_) < kHeaderBytes + FirstCharBytes(text, wide)) StartContinue();
  // Taken after any StartContinue, so both offsets point at this string's header. The record
  // offset includes the 4-byte record header: the first string is at 4 + 8 = 12.
  if (added_++ % bucket_ == 0)
    buckets_.push_back(
        {static_cast<uint32_t>(out_.size()), static_cast<uint16_t>(out_.size() - record_)});
  Put16(&out_, static_cast<uint16_t>(text.size()));
  Put8(&out_, wide ? kWideUnits : 0);

  const size_t unit_bytes = wide ? 2 : 1;
  for (;;) {
    size_t n = std::min(RecordRoom(out_, record_) / unit_bytes, text.size());
    // Moves a pair that would be split into the next record whole.
    if (n < text.size() && n > 0 && IsHighSurrogate(text[n - 1])) --n;
    PutUnits(text.substr(0, n), wide);
    text.remove_prefix(n);
    if (text.empty()) return;
    StartContinue();
    // A continued wide string has 8224 - 1 = 8223 bytes left here, so 4111 units fit and one byte
    // stays unused.
    Put8(&out_, wide ? kWideUnits : 0);
  }
}

void SharedStringWriter::PutUnits(std::u16string_view units, bool wide) {
  const size_t at = out_.size();
  out_.resize(at + units.size() * (wide ? 2 : 1));
  char* w = out_.data() + at;
  for (char16_t u : units) {
    *w++ = static_cast<char>(u);
    if (wide) *w++ = static_cast<char>(u >> 8);
  }
}

void SharedStringWriter::Finish() {
  EndRecord(&out_, record_);
  const size_t at = BeginRecord(&out_, kExtSstRecord);
  Put16(&out_, static_cast<uint16_t>(bucket_));
  for (const Bucket& b : buckets_) {
    Put32(&out_, b.stream_offset);
    Put16(&out_, b.record_offset);
    Put16(&out_, 0);
  }
  EndRecord(&out_, at);
}

}  // namespace quillon_xls
