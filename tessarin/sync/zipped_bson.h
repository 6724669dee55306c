// Zipped BSON, the form of every sync request and reply: one BSON document
// compressed with zlib's compress. Replies are unzipped into the sync
// model's work buffer and read there in place; requests are compressed into
// it.
#pragma once

#include <bson/bson.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessarin {

// A fixed block of memory that every reply and request of a sync passes
// through, so that a sync allocates nothing per page.
class CWorkBuffer {
 public:
  explicit CWorkBuffer(size_t capacity)
      : data_(std::make_unique_for_overwrite<uint8_t[]>(capacity)), capacity_(capacity) {}
  CWorkBuffer(const CWorkBuffer&) = delete;
  CWorkBuffer& operator=(const CWorkBuffer&) = delete;

  uint8_t* data() { return data_.get(); }
  size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_;
};

// A BSON document being built, freed with its owner.
struct COwnedBson {
  COwnedBson() { bson_init(&doc); }
  ~COwnedBson() { bson_destroy(&doc); }
  COwnedBson(const COwnedBson&) = delete;
  COwnedBson& operator=(const COwnedBson&) = delete;
  bson_t doc;
};

// Unzips `zipped` into `buffer`. zlib's code: Z_OK with the unzipped size in
// `*size`; Z_BUF_ERROR when the result would not fit, Z_DATA_ERROR for bytes
// that are no zlib stream.
int Unzip(const char* zipped, size_t zipped_size, CWorkBuffer& buffer, size_t* size);

// Compresses `size` bytes at zlib's default level into `buffer`. Z_OK with
// the compressed size in `*zipped_size`; Z_BUF_ERROR, without compressing,
// when zlib's bound for the input is larger than the buffer, so that no
// input can overrun it.
int Zip(const uint8_t* data, size_t size, CWorkBuffer& buffer, size_t* zipped_size);

// Views `size` bytes as one BSON document, read in place. False when the
// document's length prefix is not exactly `size` or it lacks its closing
// zero byte; then `doc` is not to be used.
bool ViewBson(const uint8_t* data, size_t size, bson_t* doc);

}  // namespace tessarin
