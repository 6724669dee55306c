#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/write_all.h"

namespace DURABLE_FILE_NS {
namespace {

// A writer that waits for the lock may find that the name it opened was
// renamed away meanwhile; it then opens the name again. Each lost round
// means that another writer finished, so the bound is never reached unless
// others keep writing the same file without pause.
constexpr int kOpenRounds = 1000;

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string SysText(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when fd still is the file that `path` names.
bool StillNamed(int fd, const std::string& path) {
  struct stat by_fd, by_name;
  return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

int LockedOpen(const std::string& temp, mode_t mode, int* err) {
  for (int round = 0; round < kOpenRounds; ++round) {
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      *err = errno;
      return -1;
    }
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      *err = errno;
      ::close(fd);
      return -1;
    }
    if (StillNamed(fd, temp)) return fd;
    ::close(fd);
  }
  *err = EBUSY;
  return -1;
}

}  // namespace

bool FileReplacer::Fail(const char* what, std::string* error) {
  SetError(error, SysText(what, temp_, errno));
  Abandon();
  return false;
}

bool FileReplacer::Begin(const std::string& path, mode_t mode, std::string* error,
                         Leftover leftover) {
  Abandon();
  path_ = path;
  temp_ = path + ".tmp";
  int err = 0;
  fd_ = LockedOpen(temp_, mode, &err);
  if (fd_ < 0) {
    SetError(error, SysText("cannot create", temp_, err));
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Fail("cannot stat", error);
  if (!S_ISREG(st.st_mode)) {
    // Not ours to remove: leave it and fail.
    SetError(error, temp_ + " is not a regular file");
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // open() applies the umask, and a reused file keeps its old mode.
  if ((leftover == Leftover::kCut && ::ftruncate(fd_, 0) != 0) || ::fchmod(fd_, mode) != 0) {
    return Fail("cannot prepare", error);
  }
  return true;
}

bool FileReplacer::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) {
    SetError(error, "no file open for " + path_);
    return false;
  }
  if (!WRITE_ALL_NS::WriteAll(fd_, bytes.data(), bytes.size())) return Fail("cannot write", error);
  return true;
}

bool FileReplacer::Sync(std::string* error) {
  if (fd_ < 0) {
    SetError(error, "no file open for " + path_);
    return false;
  }
  return ::fdatasync(fd_) == 0 || Fail("cannot sync", error);
}

ReplaceStatus FileReplacer::Commit(std::string* error) {
  if (fd_ < 0) {
    SetError(error, "no file open for " + path_);
    return ReplaceStatus::kFailed;
  }
  if (::fsync(fd_) != 0) {
    Fail("cannot sync", error);
    return ReplaceStatus::kFailed;
  }
  // The lock is held across the rename, so that no other writer cuts the
  // file while it becomes `path_`.
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    SetError(error, SysText("cannot rename", temp_, errno) + " over " + path_);
    Abandon();
    return ReplaceStatus::kFailed;
  }
  ::close(fd_);
  fd_ = -1;
  const std::string folder = FolderOf(path_);
  if (!SyncFolder(folder)) {
    SetError(error, SysText("cannot sync folder", folder, errno));
    return ReplaceStatus::kFolderNotSynced;
  }
  return ReplaceStatus::kDone;
}

void FileReplacer::Abandon() {
  if (fd_ < 0) return;
  // Unlinked while still locked: a writer waiting on this file then finds
  // the name gone and makes a fresh one.
  ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
}

ReplaceStatus ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode,
                          std::string* error) {
  FileReplacer out;
  if (!out.Begin(path, mode, error) || !out.Write(bytes, error)) return ReplaceStatus::kFailed;
  return out.Commit(error);
}

ReplaceStatus ReplaceFileWithCopy(const std::string& path, const std::string& from,
                                  std::string* error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetError(error, SysText("cannot open", from, errno));
    return ReplaceStatus::kFailed;
  }
  struct stat st;
  FileReplacer out;
  bool ok = ::fstat(in, &st) == 0;
  if (!ok) SetError(error, SysText("cannot stat", from, errno));
  ok = ok && out.Begin(path, st.st_mode & 07777, error);
  char buf[1 << 16];
  while (ok) {
    const ssize_t n = ::read(in, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetError(error, SysText("cannot read", from, errno));
      ok = false;
    }
    if (n <= 0) break;
    ok = out.Write(std::string_view(buf, static_cast<size_t>(n)), error);
  }
  ::close(in);
  if (!ok) return ReplaceStatus::kFailed;
  return out.Commit(error);
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace DURABLE_FILE_NS
