#include "client/quillon/biz/project_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace quillon {

namespace {

bool Stat(const std::string& path, struct stat* st) { return ::lstat(path.c_str(), st) == 0; }

// Both names one entry: a file system that does not tell case apart.
bool SameEntry(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return Stat(a, &sa) && Stat(b, &sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TFolderMove Failed(const std::string& from, const std::string& to, int code, std::string* error) {
  if (error) *error = from + " -> " + to + ": " + ::strerror(code);
  return TFolderMove::kFailed;
}

}  // namespace

TFolderMove MoveFolder(const std::string& from, const std::string& to, std::string* error) {
  struct stat st;
  if (from.empty() || to.empty() || from == to || !Stat(from, &st))
    return TFolderMove::kNothingToMove;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return TFolderMove::kMoved;
  int code = errno;
  if (code == EINVAL || code == ENOSYS) {
    // A file system without RENAME_NOREPLACE: look first, then move.
    if (Stat(to, &st)) code = EEXIST;
    else if (::rename(from.c_str(), to.c_str()) == 0) return TFolderMove::kMoved;
    else code = errno;
  }
  if (code != EEXIST) return Failed(from, to, code, error);
  if (!SameEntry(from, to)) return TFolderMove::kTargetExists;
  // Only the case differs, on a file system that ignores it: a plain
  // rename changes the name's case.
  if (::rename(from.c_str(), to.c_str()) == 0) return TFolderMove::kMoved;
  return Failed(from, to, errno, error);
}

}  // namespace quillon
