// Whole-file reads of settings files with a size bound, so that a file
// that grew out of all proportion is refused instead of read into memory.
// Part of the plain target ts_ini, which the framework links.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ts_ini {

enum class ReadResult {
  kOk,
  kMissing,  // no such file
  kFailed,   // not a regular file, unreadable, or larger than the bound
};

// Replaces *out with the bytes of the file at `path`. On anything but kOk
// *out is empty and *error (when given) says why.
ReadResult ReadBoundedFile(const std::string& path, size_t max_bytes, std::string* out,
                           std::string* error);

// The text of a file's bytes as UTF-8, by its byte-order mark: UTF-8 with
// or without one, UTF-16 in either order with one (lone surrogates are
// dropped). The mark itself is not kept.
std::string TextByByteOrderMark(std::string_view bytes);

}  // namespace ts_ini
