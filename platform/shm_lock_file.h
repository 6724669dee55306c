// A lock file of the shared-memory naming (see shm.h) that leaves nothing
// behind: the holder that lets go removes it. A process that waited on the
// removed file finds, once it has the lock, that the name no longer leads
// to that file, and takes the current one instead; so two processes never
// both believe they hold it. Only a holder that dies while it holds the
// lock leaves its file, which the next holder takes over as it is.
//
// Internal to the platform layer: the guard of shm.cc and NamedMutex.
#pragma once

#include <string>

namespace ts_platform {

enum class LockTry { kLocked, kBusy, kError };

class ShmLockFile {
 public:
  ShmLockFile() = default;
  ~ShmLockFile() { Close(); }
  ShmLockFile(const ShmLockFile&) = delete;
  ShmLockFile& operator=(const ShmLockFile&) = delete;

  // Opens, or makes, the file for `name` (mode 0600, private to the user);
  // does not lock. False with *error when the name is bad or the file is
  // not private.
  bool Open(const std::string& name, std::string* error);
  // Takes the lock, waiting without a time limit when `wait` is set;
  // kBusy (without `wait`) when another process holds it.
  LockTry Lock(bool wait, std::string* error);
  // When locked: removes the file, when it is still this one, and lets go.
  void Unlock();
  // Unlock, then forget the name.
  void Close();

  bool is_open() const { return !object_.empty(); }

 private:
  bool Reopen(std::string* error);
  bool StillNamed() const;

  std::string object_;
  int fd_ = -1;
  bool locked_ = false;
};

namespace shm_internal {

// True when `fd` is a plain file of this user that nobody else may open;
// else false with *error.
bool IsPrivate(int fd, std::string* error);

std::string Errno(const char* what);

}  // namespace shm_internal

}  // namespace ts_platform
