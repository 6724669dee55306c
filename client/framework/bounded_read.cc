#include "client/framework/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ts_ini {

namespace {

ReadResult Fail(const std::string& path, const std::string& why, std::string* out,
                std::string* error) {
  out->clear();
  if (error) *error = path + ": " + why;
  return ReadResult::kFailed;
}

}  // namespace

ReadResult ReadBoundedFile(const std::string& path, size_t max_bytes, std::string* out,
                           std::string* error) {
  out->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return Fail(path, std::strerror(errno), out, error);
    if (error) *error = path + ": no such file";
    return ReadResult::kMissing;
  }
  struct stat st;
  std::string why;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = "not a regular file";
  char buffer[65536];
  while (why.empty()) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      why = std::strerror(errno);
    else if (out->size() + static_cast<size_t>(n) > max_bytes)
      why = "larger than " + std::to_string(max_bytes) + " bytes";
    else
      out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return why.empty() ? ReadResult::kOk : Fail(path, why, out, error);
}

}  // namespace ts_ini
