/*
 * Opens a file, maps it shared and keeps descriptor, address and size together until close()
 * resets them. Both mapping calls begin with close(), so one object can be reused for another
 * file, which ends the earlier view.
 */
#include "dorvane/src/mem_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dorvane {

bool MemMap::map_read(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno == ENOENT ? "file not exit!" : "file can not be opened!";
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = "file can not be opened!";
    close();
    return false;
  }
  // mmap rejects a length of zero, so an empty file counts as success with the descriptor open.
  size_ = static_cast<size_t>(st.st_size);
  if (size_ == 0) return true;  // nothing to map; data() stays null
  void* p = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) {
    error_ = "file can not be mapped!";
    close();
    return false;
  }
  data_ = static_cast<char*>(p);
  return true;
}

bool MemMap::create_write(const std::string& path, size_t size) {
  close();
  // Set in advance so that every failure return below reports it; success clears it.
  error_ = "file name or size is wrong";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    std::printf("Error opening file: %s for writing\n", path.c_str());
    return false;
  }
  // Writing one byte at offset size - 1 extends the truncated file to its full length: for size
  // 4096 it lands at 4095. Without it, touching the mapping would raise SIGBUS.
  if (size == 0 || ::lseek(fd_, static_cast<off_t>(size - 1), SEEK_SET) < 0) {
    std::printf("seek to end failed!\n");
    close();
    return false;
  }
  if (::write(fd_, "", 1) != 1) {
    std::printf("Error writing last byte of the file\n");
    close();
    return false;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) {
    close();
    return false;
  }
  data_ = static_cast<char*>(p);
  size_ = size;
  error_.clear();
  return true;
}

void MemMap::close() {
  // munmap needs the old size_, so the fields are reset only afterwards.
  if (data_ != nullptr) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
  data_ = nullptr;
  fd_ = -1;
  size_ = 0;
}

}  // namespace dorvane
