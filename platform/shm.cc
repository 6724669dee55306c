#include "platform/shm.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/shm_lock_file.h"

namespace ts_platform {

namespace {

constexpr size_t kMaxName = 200;
constexpr const char kGuardName[] = "shm.guard";
constexpr int kGuardWaitMs = 5000;
constexpr int kGuardPollMs = 5;

bool ValidPart(const std::string& part) {
  if (part.empty() || part.size() > kMaxName) return false;
  return part.find('/') == std::string::npos && part.find('\0') == std::string::npos;
}

// Holds the per-user guard that serialises making, opening and removing
// mappings. Its holders keep it for a few system calls; the wait is bounded
// all the same, so that a holder stopped by a signal cannot stall others
// for good.
class Guard {
 public:
  explicit Guard(std::string* error) {
    if (!lock_.Open(kGuardName, error)) return;
    for (int waited = 0;; waited += kGuardPollMs) {
      const LockTry got = lock_.Lock(false, error);
      if (got == LockTry::kLocked) {
        held_ = true;
        return;
      }
      if (got == LockTry::kError) return;
      if (waited >= kGuardWaitMs) {
        *error = "shared memory guard stays busy";
        return;
      }
      ::usleep(kGuardPollMs * 1000);
    }
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  bool held() const { return held_; }

 private:
  // Removed as it is let go, so that no run leaves it in /dev/shm.
  ShmLockFile lock_;
  bool held_ = false;
};

}  // namespace

std::string SharedObjectName(const std::string& name) {
  if (!ValidPart(name)) return std::string();
  std::string object = "/ts-" + std::to_string(::geteuid()) + "-";
  const char* scope = std::getenv("TS_SHM_SCOPE");
  if (scope && *scope) {
    if (!ValidPart(scope)) return std::string();
    object += std::string(scope) + "-";
  }
  return object + name;
}

bool SharedMemory::Map(int fd, size_t size) {
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    error_ = shm_internal::Errno("mmap");
    return false;
  }
  fd_ = fd;
  data_ = data;
  size_ = size;
  return true;
}

namespace {

// Opens the live object `object` and takes a holder's shared lock on it:
// kOk with *fd set. An object whose holders have all ended is removed and
// reported as kAbsent. Runs under the guard.
ShmResult OpenLive(const std::string& object, int* fd, std::string* error) {
  const int opened = ::shm_open(object.c_str(), O_RDWR, 0);
  if (opened < 0) {
    if (errno == ENOENT) return ShmResult::kAbsent;
    *error = shm_internal::Errno("shm_open");
    return ShmResult::kError;
  }
  if (!shm_internal::IsPrivate(opened, error)) {
    ::close(opened);
    return ShmResult::kError;
  }
  // An exclusive lock succeeds only when no holder is left: the mapping of
  // a process that ended without closing it. It is gone for good.
  if (::flock(opened, LOCK_EX | LOCK_NB) == 0) {
    ::shm_unlink(object.c_str());
    ::close(opened);
    return ShmResult::kAbsent;
  }
  if (::flock(opened, LOCK_SH) != 0) {
    *error = shm_internal::Errno("flock");
    ::close(opened);
    return ShmResult::kError;
  }
  *fd = opened;
  return ShmResult::kOk;
}

}  // namespace

ShmResult SharedMemory::OpenLocked(const std::string& object) {
  int fd = -1;
  const ShmResult live = OpenLive(object, &fd, &error_);
  if (live != ShmResult::kOk) return live;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    error_ = "shared object without size";
    ::close(fd);
    return ShmResult::kError;
  }
  if (!Map(fd, static_cast<size_t>(st.st_size))) {
    ::close(fd);
    return ShmResult::kError;
  }
  object_ = object;
  return ShmResult::kOk;
}

ShmResult SharedMemory::CreateLocked(const std::string& object, size_t size) {
  int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    int existing = -1;
    const ShmResult live = OpenLive(object, &existing, &error_);
    if (live == ShmResult::kOk) {
      // Another holder keeps it; dropping our shared lock leaves it be.
      ::close(existing);
      return ShmResult::kExists;
    }
    if (live == ShmResult::kError) return live;
    fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  }
  if (fd < 0) {
    error_ = shm_internal::Errno("shm_open");
    return ShmResult::kError;
  }
  if (::fchmod(fd, 0600) != 0 || ::flock(fd, LOCK_SH) != 0 ||
      ::ftruncate(fd, static_cast<off_t>(size)) != 0 || !Map(fd, size)) {
    if (error_.empty()) error_ = shm_internal::Errno("create shared object");
    ::shm_unlink(object.c_str());
    ::close(fd);
    return ShmResult::kError;
  }
  object_ = object;
  return ShmResult::kOk;
}

// Open and/or create under the guard; `size` matters only for creating.
ShmResult SharedMemory::Attach(const std::string& name, size_t size, bool open, bool create) {
  Close();
  error_.clear();
  const std::string object = SharedObjectName(name);
  if (object.empty() || (create && size == 0)) {
    error_ = "bad shared object name or size";
    return ShmResult::kError;
  }
  Guard guard(&error_);
  if (!guard.held()) return ShmResult::kError;
  if (open) {
    const ShmResult opened = OpenLocked(object);
    if (opened != ShmResult::kAbsent || !create) return opened;
  }
  return CreateLocked(object, size);
}

ShmResult SharedMemory::Create(const std::string& name, size_t size) {
  return Attach(name, size, false, true);
}

ShmResult SharedMemory::Open(const std::string& name) { return Attach(name, 0, true, false); }

ShmResult SharedMemory::OpenOrCreate(const std::string& name, size_t size) {
  return Attach(name, size, true, true);
}

void SharedMemory::Close() {
  if (fd_ < 0) return;
  ::munmap(data_, size_);
  {
    std::string ignored;
    Guard guard(&ignored);
    // Trading the shared lock for an exclusive one works only for the last
    // holder, which then removes the object.
    if (guard.held() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(object_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
  object_.clear();
}

NamedMutex::NamedMutex() : lock_(std::make_unique<ShmLockFile>()) {}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::Open(const std::string& name) {
  error_.clear();
  return lock_->Open(name + ".lock", &error_);
}

bool NamedMutex::Lock() { return lock_->Lock(true, &error_) == LockTry::kLocked; }

bool NamedMutex::TryLock() { return lock_->Lock(false, &error_) == LockTry::kLocked; }

void NamedMutex::Unlock() { lock_->Unlock(); }

bool NamedMutex::is_open() const { return lock_->is_open(); }

}  // namespace ts_platform
