/*
 * Converts between BSON bytes and their zlib form inside a caller's work buffer, and checks
 * unzipped bytes before they are read as a document.
 */
#include "tessarin/sync/zipped_bson.h"

#include <zlib.h>

#include <cstring>

namespace tessarin {

int Unzip(const char* zipped, size_t zipped_size, CWorkBuffer& buffer, size_t* size) {
  // zlib reads this as the room available and overwrites it with the size produced.
  uLongf out = buffer.capacity();
  const int rc = uncompress(buffer.data(), &out, reinterpret_cast<const Bytef*>(zipped),
                            static_cast<uLong>(zipped_size));
  *size = rc == Z_OK ? out : 0;
  return rc;
}

int Zip(const uint8_t* data, size_t size, CWorkBuffer& buffer, size_t* zipped_size) {
  *zipped_size = 0;
  if (compressBound(static_cast<uLong>(size)) > buffer.capacity()) return Z_BUF_ERROR;
  uLongf out = buffer.capacity();
  const int rc = compress(buffer.data(), &out, data, static_cast<uLong>(size));
  if (rc == Z_OK) *zipped_size = out;
  return rc;
}

bool ViewBson(const uint8_t* data, size_t size, bson_t* doc) {
  // The smallest document is its length and the closing zero.
  if (size < 5 || size > INT32_MAX) return false;
  uint32_t prefix = 0;
  std::memcpy(&prefix, data, sizeof prefix);
  if (BSON_UINT32_FROM_LE(prefix) != size) return false;
  // The view copies nothing, so `data` must stay unchanged while `doc` is in use; unzipping into
  // the same buffer again ends that.
  return bson_init_static(doc, data, size);
}

}  // namespace tessarin
