// Named shared memory and named mutexes, private to the user.
//
// A name such as "watch_time_name" becomes the POSIX shared-memory object
// "/ts-<uid>-watch_time_name" (or "/ts-<uid>-<scope>-watch_time_name" while
// $TS_SHM_SCOPE is set, which keeps test runs apart). Objects are made with
// mode 0600; one that is not owned by the user, or that group or others may
// open, is refused.
//
// Lifetime follows the holders, not the file: every SharedMemory that has a
// mapping open keeps a shared flock on it. A mapping whose holders have all
// ended (a crash included) counts as absent, and the next Open or Create
// removes it. Opening, creating and the removal of a dead mapping are
// serialised per user through one guard lock, so a mapping is never seen
// half made.
//
// A NamedMutex is a lock file of the same naming, locked with flock; the
// kernel drops the lock when its holder ends. The guard and the lock files
// are removed as their holder lets go (see shm_lock_file.h), so a run that
// ends leaves nothing in /dev/shm; only a process killed while it holds
// one leaves that file, which the next holder takes over.
//
//   ts_platform::SharedMemory record;
//   if (record.Open("ServerInstanceOnce") == ts_platform::ShmResult::kAbsent)
//     record.Create("ServerInstanceOnce", 16);
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ts_platform {

enum class ShmResult {
  kOk,      // the mapping is open
  kAbsent,  // no mapping of that name with a live holder
  kExists,  // Create found a mapping with a live holder
  kError,   // see error()
};

// The POSIX object name for `name`; empty when `name` is empty, longer than
// 200 bytes, or holds '/' (or the scope does).
std::string SharedObjectName(const std::string& name);

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory() { Close(); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Makes a new zero-filled mapping of `size` bytes (at least 1). kExists
  // when a live one has that name; it is then left alone.
  ShmResult Create(const std::string& name, size_t size);
  // Opens a live mapping with its whole size.
  ShmResult Open(const std::string& name);
  // Open, else Create with `size`.
  ShmResult OpenOrCreate(const std::string& name, size_t size);
  // Unmaps and drops this holder; the last holder also removes the object.
  void Close();

  bool is_open() const { return data_ != nullptr; }
  void* data() const { return data_; }
  size_t size() const { return size_; }
  const std::string& error() const { return error_; }

 private:
  ShmResult Attach(const std::string& name, size_t size, bool open, bool create);
  ShmResult OpenLocked(const std::string& object);
  ShmResult CreateLocked(const std::string& object, size_t size);
  bool Map(int fd, size_t size);

  int fd_ = -1;
  void* data_ = nullptr;
  size_t size_ = 0;
  std::string object_;
  std::string error_;
};

class ShmLockFile;

class NamedMutex {
 public:
  NamedMutex();
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the lock file when missing; does not lock.
  bool Open(const std::string& name);
  // Waits without a time limit.
  bool Lock();
  bool TryLock();
  void Unlock();

  bool is_open() const;
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<ShmLockFile> lock_;
  std::string error_;
};

// Holds `mutex` locked for its scope; locked() tells whether it got it.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex* mutex) : mutex_(mutex), locked_(mutex->Lock()) {}
  ~NamedMutexLock() {
    if (locked_) mutex_->Unlock();
  }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;
  bool locked() const { return locked_; }

 private:
  NamedMutex* mutex_;
  bool locked_;
};

}  // namespace ts_platform
