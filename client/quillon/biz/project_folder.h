// Moving a project's folder when a modification gives it another path.
//
// The folder moves whenever the two paths differ, also when only the case
// of a letter changed: on a file system that tells case apart the old name
// would otherwise point nowhere. Nothing is replaced: something already
// standing at the new path (a folder, empty or not, or a file) refuses the
// move, at once, and stays as it is. The check and the move are one step
// (renameat2 with RENAME_NOREPLACE), so nothing made there meanwhile is
// lost either.
#pragma once

#include <string>

namespace quillon {

enum class TFolderMove {
  kMoved,
  kNothingToMove,  // the same path, an empty one, or nothing at `from`
  kTargetExists,   // something stands at `to`
  kFailed,         // see *error
};

TFolderMove MoveFolder(const std::string& from, const std::string& to, std::string* error);

}  // namespace quillon
