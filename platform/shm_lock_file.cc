#include "platform/shm_lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/shm.h"

namespace ts_platform {

namespace shm_internal {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool IsPrivate(int fd, std::string* error) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    *error = Errno("fstat");
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    *error = "shared object is not private to this user";
    return false;
  }
  return true;
}

}  // namespace shm_internal

namespace {

// Each replacement of the file by another holder costs one more try; a
// name that keeps changing under us is an error, not a reason to spin.
constexpr int kMaxReopens = 1000;

}  // namespace

bool ShmLockFile::Open(const std::string& name, std::string* error) {
  Close();
  object_ = SharedObjectName(name);
  if (object_.empty()) {
    *error = "bad shared object name";
    return false;
  }
  if (Reopen(error)) return true;
  object_.clear();
  return false;
}

bool ShmLockFile::Reopen(std::string* error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::shm_open(object_.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd_ < 0) {
    *error = shm_internal::Errno("shm_open");
    return false;
  }
  if (shm_internal::IsPrivate(fd_, error)) return true;
  ::close(fd_);
  fd_ = -1;
  return false;
}

bool ShmLockFile::StillNamed() const {
  const int named = ::shm_open(object_.c_str(), O_RDONLY, 0);
  if (named < 0) return false;
  struct stat ours, now;
  const bool same = ::fstat(fd_, &ours) == 0 && ::fstat(named, &now) == 0 &&
                    ours.st_dev == now.st_dev && ours.st_ino == now.st_ino;
  ::close(named);
  return same;
}

LockTry ShmLockFile::Lock(bool wait, std::string* error) {
  if (!is_open()) {
    *error = "lock file not open";
    return LockTry::kError;
  }
  if (locked_) return LockTry::kLocked;
  for (int tries = 0; tries < kMaxReopens; ++tries) {
    if (fd_ < 0 && !Reopen(error)) return LockTry::kError;
    while (::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return LockTry::kBusy;
      if (errno != EINTR) {
        *error = shm_internal::Errno("flock");
        return LockTry::kError;
      }
    }
    if (StillNamed()) {
      locked_ = true;
      return LockTry::kLocked;
    }
    // Its holder removed it while we waited; the name leads elsewhere now.
    ::close(fd_);
    fd_ = -1;
  }
  *error = "lock file keeps being replaced";
  return LockTry::kError;
}

void ShmLockFile::Unlock() {
  if (!locked_) return;
  locked_ = false;
  if (StillNamed()) ::shm_unlink(object_.c_str());
  // Closing drops the lock; the next Lock makes the file anew.
  ::close(fd_);
  fd_ = -1;
}

void ShmLockFile::Close() {
  Unlock();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  object_.clear();
}

}  // namespace ts_platform
