// Text files in the form that Windows text mode gives them: every line end on
// disk is "\r\n". Readers accept "\r\n", "\n" or a lone "\r" as a line end and
// strip it, so files written by either side read the same.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace ts_platform {

// `text` with every "\n" stored as "\r\n".
std::string ToCrLf(std::string_view text);

// Writes `text` (line ends given as "\n") to `path` with "\r\n" line ends.
// The file is replaced whole and durably (see durable_file.h), so a failed
// write or a crash leaves the old file whole. The file gets `mode`.
// Returns false when the file cannot be written; `path` is then unchanged.
bool WriteTextFile(const std::string& path, std::string_view text, mode_t mode = 0644);

// Reads the whole of `path` into `out` as it is on disk. False when the file
// cannot be opened or is larger than `max_bytes`.
bool ReadFileBytes(const std::string& path, std::string* out, size_t max_bytes = 1 << 20);

// Splits `text` into lines, each without its line end. A last line without a
// line end counts; an empty text gives no lines.
std::vector<std::string> SplitTextLines(std::string_view text);

// The lines of `path`, as SplitTextLines gives them. False when the file
// cannot be read (see ReadFileBytes).
bool ReadTextLines(const std::string& path, std::vector<std::string>* lines,
                   size_t max_bytes = 1 << 20);

}  // namespace ts_platform
