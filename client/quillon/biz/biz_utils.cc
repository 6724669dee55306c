#include "client/quillon/biz/biz_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace quillon {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasOfficeLockFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  return ::lstat((folder + ".~lock." + name + "#").c_str(), &st) == 0;
}

// True when the kernel refuses a write lease because the file is open
// elsewhere; false when the lease was had (and dropped) or leases are not to
// be had here.
bool LeaseRefused(int fd) {
  // Should another program open the file while the lease is held, the
  // kernel signals us. SIGIO, the default, would end the program; SIGURG's
  // default action is to ignore it.
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return false;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EBUSY;
}

}  // namespace

bool TBizUtils::IsFileInUsed(const std::string& aFileName) {
  if (!IsRegularFile(aFileName)) return false;
  if (HasOfficeLockFile(aFileName)) return true;
  // Non-blocking: the open of a file that another program holds a lease on
  // fails at once instead of waiting for that lease to be broken.
  const int fd = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno != ENOENT;
  const bool refused = LeaseRefused(fd);
  ::close(fd);
  return refused;
}

bool TBizUtils::IsDirHasFileInUsed(const std::vector<std::string>& aDirs,
                                   std::string& aFileNames) {
  bool any = false;
  for (const std::string& dir : aDirs) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (!IsFileInUsed(dir + "/" + name)) continue;
      aFileNames += "\r\n" + name;
      any = true;
    }
  }
  return any;
}

}  // namespace quillon
