#include "outside/sembrit/src/set_aside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "outside/sembrit/src/file_util.h"
#include "platform/durable_file.h"
#include "platform/write_all.h"

namespace sembrit {

namespace {

// Far more than a folder ever holds; it only bounds the search for a name.
constexpr int kMaxKept = 100000;

// Links from (a path) to the first free "<file>.kept-<n>" in dir.
bool LinkToFreeName(const std::string& from, const std::string& dir, const std::string& file,
                    std::string* kept) {
  for (int n = 1; n <= kMaxKept; ++n) {
    const std::string name = file + ".kept-" + std::to_string(n);
    if (link(from.c_str(), (dir + "/" + name).c_str()) == 0) {
      *kept = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool LinkAside(const std::string& dir, const std::string& file, std::string* kept) {
  return LinkToFreeName(dir + "/" + file, dir, file, kept) && durable::SyncFolder(dir);
}

bool KeepBytes(const std::string& dir, const std::string& file, const char* data, size_t n,
               std::string* kept) {
  // Written under a temporary name first, so that a kept name only ever
  // holds the whole copy.
  const std::string tmp = dir + "/" + file + ".kept.tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, n, 0) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && LinkToFreeName(tmp, dir, file, kept);
  unlink(tmp.c_str());
  return ok && durable::SyncFolder(dir);
}

bool NoteRebuild(const std::string& dir, const std::string& path,
                 const std::vector<std::string>& kept) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string lines;
  for (const std::string& name : kept) lines += name + "\n";
  bool ok = durable::WriteAll(fd, lines.data(), lines.size());
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  return ok && durable::SyncFolder(dir);
}

}  // namespace sembrit
