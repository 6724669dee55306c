// CVariant values as YAML files, on LibYAML.
//
// Reading follows the file's byte-order mark (UTF-8 or UTF-16, either
// order), UTF-8 when there is none. Writing gives UTF-8 with a byte-order
// mark, maps and lists in block style, texts plain where they read back as
// texts and quoted where they would read as another kind ("true", "007",
// "~", "") or cannot stand plain ("a: b", "{GUID}"); texts with line breaks
// or control characters are double-quoted with escapes. Map keys are always
// texts. Plain scalars read by the rule of client/framework/yaml_scalar.h.
//
// Refused on reading, with the line and column: malformed YAML, more than
// one document, aliases, keys that are lists or maps, nesting deeper than
// kMaxYamlDepth, files larger than kMaxYamlBytes.
//
//   CVariant config;
//   std::string error;
//   if (ts_client::LoadYamlFile(path, &config, &error) == ts_client::YamlLoad::kNoFile)
//     config = CVariant::NewMap();
//   ...
//   if (!ts_client::SaveYamlFile(path, config, 0600, &error)) Report(error);
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "client/framework/cvariant.h"

namespace ts_client {

constexpr size_t kMaxYamlBytes = size_t{64} << 20;
// Lists and maps open at once, the document's root included.
constexpr int kMaxYamlDepth = 64;

// Parses a whole YAML text. An empty document gives a null value. False,
// with *out null and *error saying what and where, when it is refused.
bool ParseYaml(std::string_view bytes, CVariant* out, std::string* error);

enum class YamlLoad { kOk, kNoFile, kFailed };

// Reads and parses the file. kNoFile when it does not exist; kFailed, with
// *error, when it cannot be read or is refused. *out is null unless kOk.
YamlLoad LoadYamlFile(const std::string& path, CVariant* out, std::string* error);

// The YAML text of `value`, byte-order mark first. False, with *error, for
// a value nested deeper than kMaxYamlDepth (or put inside itself) or a
// text that is not UTF-8.
bool DumpYaml(const CVariant& value, std::string* out, std::string* error);

// Replaces the file with the YAML text of `value`, the file getting exactly
// `mode` (platform/durable_file.h): after a failure or a crash the file is
// the old one or the new one, whole. False, with *error, when nothing was
// replaced.
bool SaveYamlFile(const std::string& path, const CVariant& value, mode_t mode, std::string* error);

}  // namespace ts_client
