// Measurements in a fresh process: a child forked before this process opens
// the index, so that whatever the child opens it loads from the files alone,
// as another process would. The child waits for the go, runs its body and
// sends back its figures.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace bench_sembrit {

class Probe {
 public:
  using Figures = std::array<double, 8>;

  explicit Probe(std::function<void(Figures*)> body);
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // Lets the child run and waits for its figures; all -1 when it failed.
  Figures Run();

 private:
  pid_t pid_ = -1;
  int go_ = -1, back_ = -1;
};

// Resident set size of this process.
uint64_t RssBytes();

// The highest resident set size of this process since it started or since
// the last ResetPeakRss.
uint64_t PeakRssBytes();
void ResetPeakRss();

struct FileStat {
  uint64_t size = 0, ino = 0;
};
FileStat Stat(const std::string& path);

// Drops the file's clean pages from the page cache.
void DropCache(const std::string& path);

// Share of the file's pages that are in the page cache (0 when absent).
double CachedShare(const std::string& path);

}  // namespace bench_sembrit
