/*
 * Encrypts and authenticates byte strings with AES-256-GCM under a key held in a file that must
 * belong to the user and be closed to others. ProtectData and UnprotectData both load the key from
 * disk on each call through LoadProtectKey, which checks the folder, reads the key file and, when
 * asked to, creates a missing one. A blob is magic, key id, nonce, ciphertext and tag in that
 * order, so opening it needs nothing besides the same key. Output is cleared first and filled only
 * once the cipher steps have all succeeded.
 */
#include "platform/protect.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/durable_file.h"

namespace ts_platform {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kKeyIdSize = 8;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kMagic[4] = {'T', 'S', 'P', '\x01'};
// 4 + 8 + 12 = 24 bytes. GCM does not pad, so a 5-byte text gives a blob of 24 + 5 + 16 = 45
// bytes.
constexpr size_t kHeaderSize = sizeof(kMagic) + kKeyIdSize + kNonceSize;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Names a key by the first 8 bytes of its SHA-256, so that a blob can tell which key it needs
// without containing the key.
std::string KeyId(const std::string& key) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), kKeyIdSize);
}

// EEXIST counts as success, so processes may race to create the folder. The checks follow either
// way, as the folder found may not be the one just made. lstat does not follow a link, so a
// symlink to a folder is refused.
bool EnsureFolder(const std::string& folder, bool create, std::string* error) {
  if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, "cannot create key folder " + folder + ": " + std::strerror(errno));
    return false;
  }
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) {
    SetError(error, "no key folder " + folder);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    SetError(error, "key folder " + folder + " is not a folder of this user");
    return false;
  }
  return true;
}

// 1 when read, 0 when the file is missing, -1 when it is there but refused.
int ReadKeyFile(const std::string& path, std::string* key, std::string* error) {
  // The checks below use fstat on this descriptor, so they judge the very file that is read, even
  // when the name is changed meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    SetError(error, errno == ELOOP ? "key file " + path + " is a symlink"
                                   : "cannot open key file " + path + ": " + std::strerror(errno));
    return -1;
  }
  struct stat st;
  int result = -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetError(error, "key file " + path + " is not a regular file");
  } else if (st.st_uid != ::geteuid()) {
    SetError(error, "key file " + path + " belongs to another user");
  } else if ((st.st_mode & 077) != 0) {
    SetError(error, "key file " + path + " is open to group or others");
  } else if (st.st_size != static_cast<off_t>(kKeySize)) {
    SetError(error, "key file " + path + " has the wrong size");
  } else {
    char buf[kKeySize];
    ssize_t n;
    do {
      n = ::read(fd, buf, sizeof(buf));
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(kKeySize)) {
      key->assign(buf, kKeySize);
      result = 1;
    } else {
      SetError(error, "cannot read key file " + path);
    }
    OPENSSL_cleanse(buf, sizeof(buf));
  }
  ::close(fd);
  return result;
}

// Writes a fresh key to a private temporary file and links it into place;
// link() fails when another process got there first, whose key then wins.
bool CreateKeyFile(const std::string& folder, const std::string& path, std::string* error) {
  unsigned char key[kKeySize];
  unsigned char tag[8];
  if (RAND_bytes(key, sizeof(key)) != 1 || RAND_bytes(tag, sizeof(tag)) != 1) {
    SetError(error, "no random bytes for a key");
    return false;
  }
  char name[64];
  std::snprintf(name, sizeof(name), "/key.tmp.%ld.%02x%02x%02x%02x", static_cast<long>(::getpid()),
                tag[0], tag[1], tag[2], tag[3]);
  const std::string tmp = folder + name;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    OPENSSL_cleanse(key, sizeof(key));
    SetError(error, "cannot create key file in " + folder + ": " + std::strerror(errno));
    return false;
  }
  // A short write counts as failure, and fsync comes before the link so that the final name never
  // stands for a key not yet on disk.
  bool ok = ::fchmod(fd, 0600) == 0 &&
            ::write(fd, key, sizeof(key)) == static_cast<ssize_t>(sizeof(key)) && ::fsync(fd) == 0;
  OPENSSL_cleanse(key, sizeof(key));
  // close stands first so that it runs even when ok is already false.
  ok = ::close(fd) == 0 && ok;
  // EEXIST is success here: LoadProtectKey reads the file back and uses the key that is in place,
  // whichever process made it.
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    SetError(error, "cannot place key file " + path + ": " + std::strerror(errno));
    ok = false;
  }
  ::unlink(tmp.c_str());
  // Without this a power loss could take the new name away again, and with
  // it the only key to everything protected since.
  if (ok && !SyncFolder(folder)) {
    SetError(error, "cannot sync key folder " + folder + ": " + std::strerror(errno));
    ok = false;
  }
  if (!ok && error && error->empty()) *error = "cannot write key file in " + folder;
  return ok;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

unsigned char* U(char* p) { return reinterpret_cast<unsigned char*>(p); }
const unsigned char* U(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

// A non-empty environment variable wins over the home folder, which is looked up for the effective
// uid, the one the ownership checks use. LoadProtectKey refuses the empty result.
std::string DefaultProtectKeyFolder() {
  const char* forced = std::getenv("TS_PROTECT_KEY_DIR");
  if (forced && *forced) return forced;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof(buf), &found) != 0 || !found || !pw.pw_dir ||
      !*pw.pw_dir)
    return std::string();
  return std::string(pw.pw_dir) + "/.ts_protect";
}

// Creation is tried only when the file is missing (0). A file that is there but refused (-1) is
// never replaced, since that would lose the key to existing blobs.
bool LoadProtectKey(const std::string& folder, bool create, std::string* key, std::string* error) {
  key->clear();
  if (folder.empty()) {
    SetError(error, "no key folder");
    return false;
  }
  if (!EnsureFolder(folder, create, error)) return false;
  const std::string path = folder + "/key";
  int got = ReadKeyFile(path, key, error);
  if (got == 0 && create) {
    if (!CreateKeyFile(folder, path, error)) return false;
    got = ReadKeyFile(path, key, error);
  }
  if (got == 0) SetError(error, "no key file " + path);
  return got == 1;
}

bool ProtectData(std::string_view plain, std::string* blob, std::string* error,
                 const std::string& key_folder) {
  blob->clear();
  std::string key;
  if (!LoadProtectKey(key_folder, true, &key, error)) return false;
  std::string out(kHeaderSize + plain.size() + kTagSize, '\0');
  std::memcpy(out.data(), kMagic, sizeof(kMagic));
  std::memcpy(out.data() + sizeof(kMagic), KeyId(key).data(), kKeyIdSize);
  char* nonce = out.data() + sizeof(kMagic) + kKeyIdSize;
  bool ok = RAND_bytes(U(nonce), kNonceSize) == 1;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The cipher is chosen without a key first, because the nonce length must be set before key and
  // nonce go in. The update with a null output feeds the first 12 bytes, magic and key id, as
  // additional data: they stay readable, but the tag covers them.
  ok = ok && ctx &&
       EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
       EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, U(key.data()), U(nonce)) == 1 &&
       EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(out.data()), sizeof(kMagic) + kKeyIdSize) ==
           1;
  char* ct = out.data() + kHeaderSize;
  ok = ok && (plain.empty() || EVP_EncryptUpdate(ctx.get(), U(ct), &len, U(plain.data()),
                                                 static_cast<int>(plain.size())) == 1);
  // GCM's final step writes no bytes, so its pointer may stand at the tag's place. The tag can be
  // fetched only after it.
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), U(ct + plain.size()), &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, ct + plain.size()) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    SetError(error, "cipher failed");
    return false;
  }
  *blob = std::move(out);
  return true;
}

bool UnprotectData(std::string_view blob, std::string* plain, std::string* error,
                   const std::string& key_folder) {
  plain->clear();
  // The length is tested first so that the comparison stays inside the blob. The shortest valid
  // blob, that of an empty text, has 24 + 16 = 40 bytes.
  if (blob.size() < kHeaderSize + kTagSize || std::memcmp(blob.data(), kMagic, sizeof(kMagic)) != 0) {
    SetError(error, "not a protected blob");
    return false;
  }
  // The decrypt call takes its length as an int.
  if (blob.size() - kHeaderSize - kTagSize > static_cast<size_t>(INT32_MAX)) {
    SetError(error, "blob too large");
    return false;
  }
  std::string key;
  // No key is created here, since a new one could not open an existing blob.
  if (!LoadProtectKey(key_folder, false, &key, error)) return false;
  // Testing the id first gives a wrong key its own message, apart from that of a damaged blob.
  if (blob.substr(sizeof(kMagic), kKeyIdSize) != KeyId(key)) {
    OPENSSL_cleanse(key.data(), key.size());
    SetError(error, "blob made with another key");
    return false;
  }
  const char* nonce = blob.data() + sizeof(kMagic) + kKeyIdSize;
  const size_t ct_size = blob.size() - kHeaderSize - kTagSize;
  const char* ct = blob.data() + kHeaderSize;
  std::string out(ct_size, '\0');
  std::string tag(blob.substr(kHeaderSize + ct_size));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok = ctx &&
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, U(key.data()), U(nonce)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(blob.data()),
                              sizeof(kMagic) + kKeyIdSize) == 1;
  ok = ok && (ct_size == 0 || EVP_DecryptUpdate(ctx.get(), U(out.data()), &len, U(ct),
                                                static_cast<int>(ct_size)) == 1);
  // The tag must be set before the final step, which compares it. Until that passes, the bytes in
  // out are unverified, so they stay local and are wiped on failure.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
  char final_byte[16];
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), U(final_byte), &len) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    SetError(error, "blob does not authenticate");
    return false;
  }
  *plain = std::move(out);
  return true;
}

}  // namespace ts_platform
