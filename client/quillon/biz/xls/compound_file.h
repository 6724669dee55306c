// A compound file of version 3 (512-byte sectors) holding one stream in its
// root storage, the container of a binary workbook. In file order: the
// header, the stream's sectors, the allocation table, the table's extension
// sectors (needed past 109 table sectors, about 7 MB of stream) and one
// directory sector with the root entry and the stream's entry.
//
// Readers look for a stream shorter than kMiniStreamCutoff in the mini
// stream, which this writer never makes: the caller pads the stream to at
// least that size, in whatever way its own format ignores.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/durable_file.h"

namespace quillon_xls {

constexpr size_t kMiniStreamCutoff = 4096;
// A version 3 file holds no stream above 2 GB.
constexpr size_t kMaxStreamBytes = size_t{1} << 31;

// Writes the whole file through `out`, between its Begin and the caller's
// Commit. `name` has at most 31 units; `stream` is kMiniStreamCutoff to
// kMaxStreamBytes bytes. False, with *error set, when a write fails.
bool WriteCompoundFile(std::u16string_view name, std::string_view stream,
                       ts_platform::FileReplacer* out, std::string* error);

}  // namespace quillon_xls
