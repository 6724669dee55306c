/*
 * Checks the runtime folder once, on construction, and opens a non-blocking datagram socket. path_
 * is set only together with an open fd_, so a negative fd_ marks an object whose Send gives up at
 * once.
 */
#include "client/framework/viewer_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ts_client {

ViewerSocket::ViewerSocket(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (!runtime || !*runtime || ::stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return;
  const std::string path = std::string(runtime) + "/" + name;
  // A path of exactly this size is refused too, since its closing NUL needs a byte; Send copies no
  // NUL and relies on the zeroed address for it.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return;
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ >= 0) path_ = path;
}

ViewerSocket::~ViewerSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool ViewerSocket::Send(std::string_view bytes) {
  if (fd_ < 0) return false;
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path, path_.data(), path_.size());
  const size_t n = bytes.size() < kMaxViewerDatagram ? bytes.size() : kMaxViewerDatagram;
  return ::sendto(fd_, bytes.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == static_cast<ssize_t>(n);
}

}  // namespace ts_client
