// Small POSIX file helpers: whole writes and reads that retry on EINTR and
// short counts, a checksumming buffered writer, and a read-only mapping.
// Whole files are replaced through platform/durable_file.h, compiled in as
// sembrit::durable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace sembrit {

bool WriteAll(int fd, const void* data, size_t n, off_t offset);
bool ReadAll(int fd, void* data, size_t n, off_t offset);
uint32_t Crc(uint32_t crc, const void* data, size_t n);
// The CRC-32 of A followed by B, from those of A and of B (n bytes).
uint32_t CrcCombine(uint32_t crcA, uint32_t crcB, uint64_t n);

// Identity of a file's current contents: a rename or any write changes it.
struct FileId {
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtimeNs = 0;
  bool present = false;
  bool operator==(const FileId&) const = default;
};
FileId StatFile(const std::string& path);
FileId StatFd(int fd);

// Sends a growing file's bytes to the disk a little behind its writes and
// waits for the window before, so that at most about two windows of it are
// dirty or in flight. A disk's cache flush waits for every write queued
// before it: without this, the journal's fdatasync would wait behind
// megabytes of a large file written at the same time. Only pacing: the
// writer's own sync makes the file durable, so a failure here changes
// nothing.
class WritebackPacer {
 public:
  explicit WritebackPacer(int fd) : fd_(fd) {}
  // The file now holds end bytes.
  void Wrote(uint64_t end);

 private:
  int fd_;
  uint64_t started_ = 0;  // bytes handed to the disk's writeback
  uint64_t waited_ = 0;   // bytes known to be written back
};

// Appends to a new file, computing the checksum of everything written; the
// bytes go to the disk as they come (WritebackPacer).
class ChecksumWriter {
 public:
  explicit ChecksumWriter(int fd) : fd_(fd), pacer_(fd) {}
  bool Put(const void* data, size_t n);
  // Writes bytes that the checksum leaves out.
  bool PutUnsummed(const void* data, size_t n);
  // Writes the checksum itself and flushes; the caller syncs.
  bool Finish();
  uint64_t written() const { return offset_ + buf_.size(); }

 private:
  bool Drain();
  int fd_;
  WritebackPacer pacer_;
  std::string buf_;
  uint64_t offset_ = 0;
  uint32_t crc_ = 0;
  bool ok_ = true;
};

// Whether fd is the only open descriptor or mapping of its file, in any
// process: a write lease is granted only then (and is given back at once).
// False where the file system keeps no leases.
bool SoleHolder(int fd);

// Cuts the file of fd (open for writing) down to size in steps, pausing
// after each. A file system that discards freed blocks sends the disk a
// burst of discards when a large file goes at once, and a journal's sync
// waits behind them for tens of milliseconds; a few megabytes at a time
// leave it a gap. False when a cut fails.
bool CutGradually(int fd, uint64_t size);

// A read-only shared mapping of a whole file; unmapped on destruction.
class Mapping {
 public:
  Mapping(int fd, size_t size);
  ~Mapping();
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const char* data() const { return static_cast<const char*>(addr_); }
  bool ok() const { return addr_ != nullptr; }

 private:
  void* addr_ = nullptr;
  size_t size_ = 0;
};

}  // namespace sembrit
