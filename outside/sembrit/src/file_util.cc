#include "outside/sembrit/src/file_util.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace sembrit {

bool WriteAll(int fd, const void* data, size_t n, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    offset += w;
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t n, off_t offset) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = pread(fd, p, n, offset);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The file ended before n bytes were read, which counts as failure; data may then be partly
    // filled.
    if (r == 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    offset += r;
  }
  return true;
}

uint32_t Crc(uint32_t crc, const void* data, size_t n) {
  const Bytef* p = static_cast<const Bytef*>(data);
  while (n > 0) {
    // zlib takes a 32-bit length, so larger inputs go in pieces of 1 GiB, each continuing from the
    // previous checksum.
    const uInt chunk = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(crc32(crc, p, chunk));
    p += chunk;
    n -= chunk;
  }
  return crc;
}

uint32_t CrcCombine(uint32_t crcA, uint32_t crcB, uint64_t n) {
  return static_cast<uint32_t>(crc32_combine(crcA, crcB, static_cast<z_off_t>(n)));
}

namespace {
FileId FromStat(const struct stat& st) {
  FileId id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = static_cast<uint64_t>(st.st_size);
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.present = true;
  return id;
}
}  // namespace

FileId StatFile(const std::string& path) {
  struct stat st;
  // A failed stat gives present == false, so two absent files compare equal.
  if (stat(path.c_str(), &st) != 0) return FileId{};
  return FromStat(st);
}

FileId StatFd(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return FileId{};
  return FromStat(st);
}

bool ChecksumWriter::Put(const void* data, size_t n) {
  crc_ = Crc(crc_, data, n);
  return PutUnsummed(data, n);
}

bool ChecksumWriter::PutUnsummed(const void* data, size_t n) {
  // In pieces of at most the buffer's size, so that a large section neither
  // takes a copy of its own nor reaches the disk in one burst.
  constexpr size_t kBuffer = 1u << 20;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const size_t take = std::min(n, kBuffer - buf_.size());
    buf_.append(p, take);
    p += take;
    n -= take;
    if (buf_.size() >= kBuffer && !Drain()) return false;
  }
  return ok_;
}

void WritebackPacer::Wrote(uint64_t end) {
  // 1 MB takes about 4 ms on a disk of 250 MB/s, which a journal flush may
  // have to wait for.
  constexpr uint64_t kWindow = 1u << 20;
  if (end - started_ < kWindow) return;
  sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(end - started_),
                  SYNC_FILE_RANGE_WRITE);
  // With calls at 1 MB and 2 MB, the first only starts [0, 1 MB); the second starts [1 MB, 2 MB)
  // and then waits for [0, 1 MB).
  if (started_ > waited_) {
    sync_file_range(fd_, static_cast<off_t>(waited_), static_cast<off_t>(started_ - waited_),
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                        SYNC_FILE_RANGE_WAIT_AFTER);
  }
  waited_ = started_;
  started_ = end;
}

bool ChecksumWriter::Drain() {
  if (ok_ && !buf_.empty()) {
    ok_ = WriteAll(fd_, buf_.data(), buf_.size(), static_cast<off_t>(offset_));
    offset_ += buf_.size();
  }
  // Emptied after a failure too, so the buffer stays bounded; ok_ stays false and blocks later
  // writes.
  buf_.clear();
  if (ok_) pacer_.Wrote(offset_);
  return ok_;
}

bool ChecksumWriter::Finish() {
  const uint32_t crc = crc_;
  // Appended directly and not through Put, so the checksum does not cover itself.
  buf_.append(reinterpret_cast<const char*>(&crc), sizeof crc);
  return Drain();
}

bool SoleHolder(int fd) {
  // Should another open break the lease in the moment it is held, it is
  // told by a signal whose default is to be ignored (SIGIO's would end the
  // process).
  if (fcntl(fd, F_SETSIG, SIGURG) != 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return false;
  fcntl(fd, F_SETLEASE, F_UNLCK);
  return true;
}

bool CutGradually(int fd, uint64_t size) {
  // 8 MB of discards take about 3 ms on this kind of disk; with the pause
  // a journal's sync finds the queue nearly empty.
  constexpr uint64_t kStep = 8u << 20;
  constexpr auto kPause = std::chrono::milliseconds(5);
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  for (uint64_t at = static_cast<uint64_t>(st.st_size); at > size;) {
    at = at - size > kStep ? at - kStep : size;
    if (ftruncate(fd, static_cast<off_t>(at)) != 0) return false;
    if (at > size) std::this_thread::sleep_for(kPause);
  }
  return true;
}

Mapping::Mapping(int fd, size_t size) : size_(size) {
  // mmap refuses a length of 0, so an empty file leaves addr_ null and ok() false.
  if (size == 0) return;
  void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (p != MAP_FAILED) addr_ = p;
}

Mapping::~Mapping() {
  if (addr_) munmap(addr_, size_);
}

}  // namespace sembrit
