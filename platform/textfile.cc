/*
 * Writes text with CRLF line ends by replacing the whole file, and reads files or their lines up
 * to a size limit. WriteTextFile passes its text through ToCrLf; ReadTextLines gets the bytes from
 * ReadFileBytes and hands them to SplitTextLines. Splitting takes CR, LF and CRLF alike, so it is
 * not tied to what the writer produces. A failed read leaves the caller's output empty.
 */
#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/durable_file.h"

namespace ts_platform {

std::string ToCrLf(std::string_view text) {
  std::string out;
  // A guess that saves regrowth: 160 bytes reserve 172, room for 12 line ends, and more just make
  // the string grow.
  out.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    // A "\r" already in the text is kept, so callers should pass bare "\n"; "\r\n" would become
    // "\r\r\n".
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

bool WriteTextFile(const std::string& path, std::string_view text, mode_t mode) {
  // A folder that could not be synced still holds the new file: that counts
  // as written, since the old one is gone from it.
  return ReplaceFile(path, ToCrLf(text), mode, nullptr) != ReplaceStatus::kFailed;
}

bool ReadFileBytes(const std::string& path, std::string* out, size_t max_bytes) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Asking the open descriptor, not the path, ensures that the file checked is the one read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > max_bytes) {
    ::close(fd);
    return false;
  }
  char buf[8192];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is simply tried again.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    // The file may have grown since its size was checked, so the limit is applied again to what is
    // really read.
    if (out->size() + static_cast<size_t>(n) > max_bytes) {
      ok = false;
      break;
    }
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the "\n" of a pair. In "a\r\n\r\nb" the "\r" at 1 ends "a" and the next line
    // starts at 3, where the second pair gives one empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Keeps a last line without a line end; text that ends with one has nothing left here.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>* lines, size_t max_bytes) {
  std::string bytes;
  lines->clear();
  if (!ReadFileBytes(path, &bytes, max_bytes)) return false;
  *lines = SplitTextLines(bytes);
  return true;
}

}  // namespace ts_platform
