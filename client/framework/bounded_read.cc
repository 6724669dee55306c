#include "client/framework/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "corvasse/textrules/utf_convert.h"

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

std::string TextByByteOrderMark(std::string_view bytes) {
  auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (starts("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  const bool little = starts("\xFF\xFE");
  if (!little && !starts("\xFE\xFF")) return std::string(bytes);
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
    units.push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  return Utf16ToUtf8(units);
}

}  // namespace ts_ini
