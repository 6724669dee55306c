// Names from a project record that are joined to a folder (a project's
// name, a listed draft), and the folders the client makes.
//
// Names: Only a plain file name may be joined, so that an
// edited projects.yaml cannot point the client at the projects folder
// itself, the data folder, or anywhere else.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// Not empty, not "." or "..", and no '/' (or NUL, which no file name holds).
bool IsPlainFileName(std::string_view name);

// A listed name in Unicode lower case, as lists and the zjtds map compare
// and key names.
std::string LowerName(const std::string& name);

// Makes `folder` and the folders above it that are missing, each of mode
// 0700 (the user's data is the user's alone). Throws EBizFileError
// (client/quillon/biz/biz_error.h) when one cannot be made.
void MakeFolders(const std::string& folder);

}  // namespace quillon
