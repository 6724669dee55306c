/*
 * Writes the watcher's log directly through a file descriptor; -1 means closed and turns Restart
 * and Write into no-ops, so a failed Open does not stop the watcher.
 */
#include "tessarin/server/watcher_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessarin {

WatcherLog::~WatcherLog() { Close(); }

bool WatcherLog::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The mode passed to open affects only a newly created file; this sets it on an existing one
  // too.
  if (fd_ >= 0) ::fchmod(fd_, 0600);
  return fd_ >= 0;
}

void WatcherLog::Restart() {
  if (fd_ < 0) return;
  // Truncating leaves the offset where it was; without the seek, later text could follow a gap of
  // zero bytes.
  if (::ftruncate(fd_, 0) == 0) ::lseek(fd_, 0, SEEK_SET);
}

void WatcherLog::Write(const std::string& text) {
  if (fd_ < 0) return;
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    // A write may take only part of the text, so the loop continues with the rest.
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WatcherLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tessarin
