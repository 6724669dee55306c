#include "file_util.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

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
    const uInt chunk = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(crc32(crc, p, chunk));
    p += chunk;
    n -= chunk;
  }
  return crc;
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
  buf_.append(static_cast<const char*>(data), n);
  if (buf_.size() >= (1u << 20)) return Drain();
  return ok_;
}

bool ChecksumWriter::Drain() {
  if (ok_ && !buf_.empty()) {
    ok_ = WriteAll(fd_, buf_.data(), buf_.size(), static_cast<off_t>(offset_));
    offset_ += buf_.size();
  }
  buf_.clear();
  // Start the writeback of each new window of 8 MB or more and wait for the
  // one before, which keeps about two windows of the file dirty. Only pacing:
  // the caller's sync makes the file durable, so a failure here changes
  // nothing.
  constexpr uint64_t kWindow = 8u << 20;
  if (ok_ && offset_ - started_ >= kWindow) {
    sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(offset_ - started_),
                    SYNC_FILE_RANGE_WRITE);
    if (started_ > waited_) {
      sync_file_range(fd_, static_cast<off_t>(waited_), static_cast<off_t>(started_ - waited_),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                          SYNC_FILE_RANGE_WAIT_AFTER);
    }
    waited_ = started_;
    started_ = offset_;
  }
  return ok_;
}

bool ChecksumWriter::Finish() {
  const uint32_t crc = crc_;
  buf_.append(reinterpret_cast<const char*>(&crc), sizeof crc);
  return Drain();
}

Mapping::Mapping(int fd, size_t size) : size_(size) {
  if (size == 0) return;
  void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (p != MAP_FAILED) addr_ = p;
}

Mapping::~Mapping() {
  if (addr_) munmap(addr_, size_);
}

}  // namespace sembrit
