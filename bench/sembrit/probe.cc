/*
 * Forks a child that blocks on one pipe until a byte arrives, then runs the given body and sends a
 * fixed array of doubles back through a second pipe. The fork happens at construction, so the
 * child starts from the memory state of that moment. The free functions read this process's memory
 * use from /proc and query or drop a file's cached pages.
 */
#include "bench/sembrit/probe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace bench_sembrit {

Probe::Probe(std::function<void(Figures*)> body) {
  int go[2], back[2];
  if (pipe(go) != 0) return;
  if (pipe(back) != 0) {
    close(go[0]);
    close(go[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // If the child kept this write end, it would hold its own pipe open and its read could never
    // meet end of file.
    close(go[1]);
    close(back[0]);
    char c;
    // A closed pipe (the parent gave up) ends the child unmeasured.
    if (read(go[0], &c, 1) != 1) _exit(1);
    Figures out;
    out.fill(-1);
    body(&out);
    if (write(back[1], out.data(), sizeof out) != sizeof out) _exit(1);
    // _exit skips the atexit handlers and stdio buffers inherited from the parent.
    _exit(0);
  }
  close(go[0]);
  close(back[1]);
  go_ = go[1];
  back_ = back[0];
  if (pid_ < 0) {
    close(go_);
    close(back_);
    go_ = back_ = -1;
  }
}

Probe::~Probe() {
  // go_ must close before the wait: a child never given its byte ends only when its read meets end
  // of file.
  if (go_ >= 0) close(go_);
  if (back_ >= 0) close(back_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

Probe::Figures Probe::Run() {
  Figures out;
  out.fill(-1);
  if (go_ < 0 || write(go_, "g", 1) != 1) return out;
  if (read(back_, out.data(), sizeof out) != sizeof out) out.fill(-1);
  return out;
}

uint64_t RssBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long size = 0, rss = 0;
  if (f) {
    if (std::fscanf(f, "%lu %lu", &size, &rss) != 2) rss = 0;
    std::fclose(f);
  }
  return static_cast<uint64_t>(rss) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

uint64_t PeakRssBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  unsigned long kb = 0;
  if (f) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmHWM: %lu", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return static_cast<uint64_t>(kb) * 1024;
}

void ResetPeakRss() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return;
  // The peak falls to the current resident size, not to zero.
  std::fputs("5", f);
  std::fclose(f);
}

FileStat Stat(const std::string& path) {
  struct stat st;
  FileStat f;
  if (stat(path.c_str(), &st) == 0) {
    f.size = static_cast<uint64_t>(st.st_size);
    f.ino = static_cast<uint64_t>(st.st_ino);
  }
  return f;
}

void DropCache(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);  // only clean pages can be dropped
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

double CachedShare(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  double share = 0;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    const size_t size = static_cast<size_t>(st.st_size);
    void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      // Rounds up because a partial last page has its own entry: 4097 bytes in 4096-byte pages
      // need 2.
      std::vector<unsigned char> in((size + page - 1) / page);
      if (mincore(p, size, in.data()) == 0) {
        size_t n = 0;
        // Only the lowest bit tells whether the page is resident; the others are reserved.
        for (unsigned char c : in) n += c & 1;
        share = static_cast<double>(n) / static_cast<double>(in.size());
      }
      munmap(p, size);
    }
  }
  close(fd);
  return share;
}

}  // namespace bench_sembrit
