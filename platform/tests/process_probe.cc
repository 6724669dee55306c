// Started by the process tests. "process_probe report FILE [ARGS...]" writes
// what it was given into FILE: its pid and session, its open descriptors,
// where 0, 1 and 2 lead, and its arguments. "process_probe sleep" waits up
// to 60 seconds, to be ended by a test.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string LinkOf(int fd) {
  char buf[4096];
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("closed");
}

int Report(int argc, char** argv) {
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return 2;
  std::string text = "pid=" + std::to_string(::getpid()) + "\nsid=" + std::to_string(::getsid(0)) +
                     "\nfds=";
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 3;
  while (struct dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == out || fd == ::dirfd(dir)) continue;
    text += std::to_string(fd) + ",";
  }
  ::closedir(dir);
  for (int fd = 0; fd < 3; ++fd) text += "\nfd" + std::to_string(fd) + "=" + LinkOf(fd);
  text += "\nargs=";
  for (int i = 3; i < argc; ++i) text += std::string(argv[i]) + "|";
  text += "\n";
  const bool ok = ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(out);
  return ok ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "report") == 0) return Report(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "sleep") == 0) {
    for (int i = 0; i < 600; ++i) ::usleep(100 * 1000);
    return 0;
  }
  return 1;
}
