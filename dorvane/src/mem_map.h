// A whole file mapped into memory, for reading or for writing.
//
// Failures leave an error text in error() and the object unmapped.
#pragma once

#include <cstddef>
#include <string>

namespace dorvane {

class MemMap {
 public:
  MemMap() = default;
  ~MemMap() { close(); }
  MemMap(const MemMap&) = delete;
  MemMap& operator=(const MemMap&) = delete;

  // Maps an existing file read-only. Fails with "file not exit!" when it
  // does not exist.
  bool map_read(const std::string& path);

  // Creates or truncates the file, sets its size to size bytes (size > 0)
  // and maps it read-write. Fails with "file name or size is wrong".
  bool create_write(const std::string& path, size_t size);

  // Unmaps the view and closes the file.
  void close();

  char* data() const { return data_; }
  size_t size() const { return size_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  char* data_ = nullptr;
  size_t size_ = 0;
  std::string error_;
};

}  // namespace dorvane
