// The client's own YAML files (settings, the project list): a document
// whose root is a mapping, read whole and replaced whole.
#pragma once

#include <sys/types.h>

#include <string>

#include "client/framework/cvariant.h"

namespace quillon {

// The file's map; a new empty map when there is no file or it is empty.
// Raises EBizFileError (client/quillon/biz/biz_error.h) when it cannot be
// read, does not parse, or its root is no mapping.
CVariant LoadYamlMap(const std::string& path);

// Replaces the file durably with `map`, the file getting `mode`. Raises
// EBizFileError, the old file untouched, when it cannot be written.
void SaveYamlMap(const std::string& path, const CVariant& map, mode_t mode);

}  // namespace quillon
