// The installed version: the text of "setup.version" in the client's
// Config.yaml, read with LibYAML alone. The library links no Qt, so not
// the client's settings values either; this one key is all it needs.
//
// The value is the scalar under the key "version" of the map under the
// key "setup" of the root map. The file may carry a byte-order mark
// (UTF-8 or UTF-16). Files larger than kMaxConfigBytes, malformed YAML and
// nesting deeper than kMaxConfigDepth read as no version.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel {

constexpr size_t kMaxConfigBytes = size_t{4} << 20;
constexpr int kMaxConfigDepth = 64;

// False when the file or the key is missing, or the file is refused.
bool ReadSetupVersion(const std::string& path, std::string* version);

}  // namespace vantrel
