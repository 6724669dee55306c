#include "morbith/setup_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace morbith {

namespace {

std::string Hex(const unsigned char* bytes, unsigned n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

std::string LowerTrimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  std::string out = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

SetupFile::SetupFile(std::string folder, std::string name, std::string sha256)
    : folder_(std::move(folder)), path_(folder_ + name), sha256_(LowerTrimmed(sha256)) {}

SetupFile::~SetupFile() {
  if (digest_) EVP_MD_CTX_free(digest_);
}

bool SetupFile::Open(std::string* error) {
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path_.c_str()) != 0) {
    *error = "cannot remove the old " + path_ + ": " + std::strerror(errno);
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    *error = "cannot make the folder " + folder_ + ": " + ec.message();
    return false;
  }
  if (!sha256_.empty()) {
    digest_ = EVP_MD_CTX_new();
    if (!digest_ || EVP_DigestInit_ex(digest_, EVP_sha256(), nullptr) != 1) {
      *error = "no SHA-256";
      return false;
    }
  }
  return out_.Begin(path_, 0644, error);
}

bool SetupFile::Write(std::string_view bytes) {
  if (digest_ && EVP_DigestUpdate(digest_, bytes.data(), bytes.size()) != 1) return false;
  return out_.Write(bytes, nullptr);
}

bool SetupFile::Verified() {
  if (!digest_) return true;
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  if (EVP_DigestFinal_ex(digest_, sum, &n) != 1) return false;
  return Hex(sum, n) == sha256_;
}

bool SetupFile::Commit(std::string* error) {
  return out_.Commit(error) != ts_platform::ReplaceStatus::kFailed;
}

}  // namespace morbith
