/*
 * Keeps one descriptor, -1 while closed, on which Restart, Write and Close then do nothing.
 */
#include "tessarin/server/watcher_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/write_all.h"

namespace tessarin {

WatcherLog::~WatcherLog() { Close(); }

bool WatcherLog::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ >= 0) ::fchmod(fd_, 0600);
  return fd_ >= 0;
}

void WatcherLog::Restart() {
  if (fd_ < 0) return;
  // Truncating leaves the offset where it was; without the seek the next write would leave a gap
  // of zero bytes.
  if (::ftruncate(fd_, 0) == 0) ::lseek(fd_, 0, SEEK_SET);
}

void WatcherLog::Write(const std::string& text) {
  if (fd_ >= 0) ts_platform::WriteAll(fd_, text.data(), text.size());
}

void WatcherLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tessarin
