// The setup file as it is downloaded: streamed into a temporary file in
// its folder (platform/durable_file.h), and put in place under its name
// only when the whole of it came and, when a digest was given, matches it.
// A failed or stopped download leaves no file behind.
//
// Before the download an old file of that name is removed, as the old
// updater did, but only a regular file: a folder or a link of that name
// stays, and saving over a folder then fails.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/durable_file.h"

namespace morbith {

class SetupFile {
 public:
  // `folder` ends in '/'; `sha256` is the expected digest in hexadecimal,
  // or empty for none.
  SetupFile(std::string folder, std::string name, std::string sha256);
  ~SetupFile();
  SetupFile(const SetupFile&) = delete;
  SetupFile& operator=(const SetupFile&) = delete;

  const std::string& path() const { return path_; }

  // Removes an old regular file of the name, makes the folder with its
  // parents when missing, and opens the temporary file.
  bool Open(std::string* error);
  bool Write(std::string_view bytes);
  // Whether the bytes written match the digest (true when none was given).
  bool Verified();
  // Puts the file in place.
  bool Commit(std::string* error);
  void Abandon() { out_.Abandon(); }

 private:
  std::string folder_, path_, sha256_;
  ts_platform::FileReplacer out_;
  EVP_MD_CTX* digest_ = nullptr;  // only with a digest to check
};

}  // namespace morbith
