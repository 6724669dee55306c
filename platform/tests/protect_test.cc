/*
 * Checks that text protected under a key file can be read back, and that changed blobs, other keys
 * and unfit key files are refused. ProtectData makes the key on first use, while UnprotectData is
 * expected only to read it. Many tests therefore protect something first, then alter the blob or
 * the key file and try again. The fixture keeps the key in a folder below its own temporary one,
 * so the tests do not share keys.
 */
#include "platform/protect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace {

using ts_platform::LoadProtectKey;
using ts_platform::ProtectData;
using ts_platform::UnprotectData;

class ProtectTest : public ::testing::Test {
 protected:
  std::string KeyFolder() const { return dir_.Sub("keys"); }
  std::string KeyFile() const { return KeyFolder() + "/key"; }
  ts_testing::TempDir dir_;
};

struct RoundTripCase {
  const char* name;
  std::string plain;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from ProtectTest.
class ProtectRoundTripTest : public ProtectTest,
                             public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ProtectRoundTripTest, UnprotectGivesTheTextBack) {
  std::string blob, back, error;
  ASSERT_TRUE(ProtectData(GetParam().plain, &blob, &error, KeyFolder())) << error;
  // The plain text must not show up in the blob. An empty text is found at position 0 of any
  // string, so that case searches for two fixed bytes instead.
  EXPECT_EQ(blob.find(GetParam().plain.empty() ? "\xff\xfe" : GetParam().plain),
            std::string::npos);
  ASSERT_TRUE(UnprotectData(blob, &back, &error, KeyFolder())) << error;
  EXPECT_EQ(back, GetParam().plain);
}

std::string Big() {
  std::string s(64 * 1024, '\0');
  // Cut to one byte, this runs 7, 38, 69 and so on; as 31 is odd, it reaches all 256 byte values,
  // NUL included.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 31 + 7);
  return s;
}

// The four-byte literal is split before "en" because a hex escape takes in every hex digit that
// follows, and "e" is one.
INSTANTIATE_TEST_SUITE_P(Cases, ProtectRoundTripTest,
                         ::testing::Values(RoundTripCase{"Empty", ""},
                                           RoundTripCase{"Cjk", "用户令牌"},
                                           RoundTripCase{"FourByte", "tok\xF0\x9F\x98\x80" "en"},
                                           RoundTripCase{"Big64K", Big()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtectTest, MakesFolderAndKeyPrivate) {
  std::string blob;
  ASSERT_TRUE(ProtectData("x", &blob, nullptr, KeyFolder()));
  struct stat st;
  ASSERT_EQ(::stat(KeyFolder().c_str(), &st), 0);
  // The mask drops the file type bits and leaves just the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST_F(ProtectTest, SameTextGivesDifferentBlobs) {
  std::string a, b;
  ASSERT_TRUE(ProtectData("token", &a, nullptr, KeyFolder()));
  ASSERT_TRUE(ProtectData("token", &b, nullptr, KeyFolder()));
  // Both calls use the same key, so the difference has to come from something fresh in each call.
  EXPECT_NE(a, b);
}

TEST_F(ProtectTest, EveryFlippedByteFails) {
  std::string blob, back;
  ASSERT_TRUE(ProtectData("secret", &blob, nullptr, KeyFolder()));
  for (size_t i = 0; i < blob.size(); ++i) {
    std::string bad = blob;
    // Flipping the lowest bit guarantees a changed byte whatever its value, and the loop covers
    // the whole blob, from its first byte to its last.
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    EXPECT_FALSE(UnprotectData(bad, &back, nullptr, KeyFolder())) << "byte " << i;
    // A refusal must not leave partly decrypted text in the output.
    EXPECT_TRUE(back.empty());
  }
  EXPECT_FALSE(UnprotectData(blob.substr(0, blob.size() - 1), &back, nullptr, KeyFolder()));
  EXPECT_FALSE(UnprotectData("", &back, nullptr, KeyFolder()));
  EXPECT_FALSE(UnprotectData("c800a9", &back, nullptr, KeyFolder()));
}

TEST_F(ProtectTest, BlobOfAnotherKeyFails) {
  std::string blob, back;
  ASSERT_TRUE(ProtectData("secret", &blob, nullptr, KeyFolder()));
  ts_testing::TempDir other;
  // This call is here to make a key in the other folder. Without it the next check would fail for
  // want of a key and not because the key is wrong.
  ASSERT_TRUE(ProtectData("y", &back, nullptr, other.path()));
  EXPECT_FALSE(UnprotectData(blob, &back, nullptr, other.path()));
}

TEST_F(ProtectTest, UnprotectNeverMakesAKey) {
  std::string back;
  EXPECT_FALSE(UnprotectData(std::string("TSP\x01", 4) + std::string(40, 'a'), &back, nullptr,
                             KeyFolder()));
  // A newly made key could not open a blob that already exists, so a failed read must not leave
  // one behind.
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

// Ways to spoil a key file that was good before; each one changes a single property.
enum class BadKey { kMode0644, kSymlink, kShort, kLong };

class ProtectBadKeyTest : public ProtectTest, public ::testing::WithParamInterface<BadKey> {};

TEST_P(ProtectBadKeyTest, KeyFileIsRefused) {
  std::string blob, key, error;
  // Makes a proper key and a valid blob first, so the later refusals come from the change made in
  // the switch.
  ASSERT_TRUE(ProtectData("x", &blob, nullptr, KeyFolder()));
  switch (GetParam()) {
    case BadKey::kMode0644:
      ASSERT_EQ(::chmod(KeyFile().c_str(), 0644), 0);
      break;
    case BadKey::kSymlink: {
      const std::string real = dir_.Sub("real_key");
      // The file behind the link keeps its mode and its 32 bytes, so being a link is all that is
      // wrong with it.
      std::filesystem::rename(KeyFile(), real);
      ASSERT_EQ(::symlink(real.c_str(), KeyFile().c_str()), 0);
      break;
    }
    // 31 and 33 bytes lie one to either side of the required 32.
    case BadKey::kShort:
      std::filesystem::resize_file(KeyFile(), 31);
      break;
    case BadKey::kLong:
      std::filesystem::resize_file(KeyFile(), 33);
      break;
  }
  // With `true` a key is made in an empty folder, as the concurrent test shows, but an unfit file
  // must be refused and not replaced.
  EXPECT_FALSE(LoadProtectKey(KeyFolder(), true, &key, &error));
  EXPECT_FALSE(error.empty());
  std::string back;
  EXPECT_FALSE(UnprotectData(blob, &back, nullptr, KeyFolder()));
  // Protecting must fail too, since a new key would make older blobs unreadable. `blob` held a
  // valid value, so finding it empty shows that it was cleared.
  EXPECT_FALSE(ProtectData("x", &blob, nullptr, KeyFolder()));
  EXPECT_TRUE(blob.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtectBadKeyTest,
                         ::testing::Values(BadKey::kMode0644, BadKey::kSymlink, BadKey::kShort,
                                           BadKey::kLong));

// Eight processes released at once on an empty folder must agree on one key
// and leave no temporary file behind.
TEST_F(ProtectTest, ConcurrentFirstUseMakesOneKey) {
  constexpr int kProcs = 8;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  int results[kProcs][2];
  pid_t pids[kProcs];
  for (int i = 0; i < kProcs; ++i) {
    ASSERT_EQ(::pipe(results[i]), 0);
    pids[i] = ::fork();
    ASSERT_GE(pids[i], 0);
    if (pids[i] == 0) {
      ::close(gate[1]);
      char c;
      // Nothing is ever written to the gate: read blocks until the last write end is closed, then
      // returns 0. Each child first closes its own copy of that end, or it would hold itself back
      // forever.
      while (::read(gate[0], &c, 1) > 0) {
      }
      std::string key;
      // Exit code 1 means no key and 2 a short write. The child leaves through _exit, so it runs
      // neither the rest of the test nor the exit handlers copied from the parent.
      int code = LoadProtectKey(KeyFolder(), true, &key, nullptr) ? 0 : 1;
      if (code == 0 && ::write(results[i][1], key.data(), key.size()) != 32) code = 2;
      ::_exit(code);
    }
    ::close(results[i][1]);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // releases every child at once
  std::string first;
  for (int i = 0; i < kProcs; ++i) {
    int status = 0;
    // Waiting before reading cannot block a child, because 32 bytes fit into an empty pipe.
    ASSERT_EQ(::waitpid(pids[i], &status, 0), pids[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i;
    // One byte more than a key, so a longer one would be seen as 33 and not pass for 32.
    char key[33];
    ssize_t n = ::read(results[i][0], key, sizeof(key));
    ::close(results[i][0]);
    ASSERT_EQ(n, 32);
    // The first child's key becomes the reference for the others.
    if (i == 0) first.assign(key, 32);
    EXPECT_EQ(std::string(key, 32), first) << "child " << i;
  }
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(KeyFolder())) {
    EXPECT_EQ(e.path().filename(), "key");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(ProtectTest, DefaultFolderFollowsTestOverride) {
  const char* old = std::getenv("TS_PROTECT_KEY_DIR");
  // The text is copied because setenv may invalidate the pointer that getenv returned. After that,
  // `old` serves only to tell whether the variable was set.
  std::string saved = old ? old : "";
  ::setenv("TS_PROTECT_KEY_DIR", KeyFolder().c_str(), 1);
  EXPECT_EQ(ts_platform::DefaultProtectKeyFolder(), KeyFolder());
  std::string blob, back;
  // With no folder given, both calls must find the default one, which the variable now names.
  ASSERT_TRUE(ProtectData("via default", &blob));
  ASSERT_TRUE(UnprotectData(blob, &back));
  EXPECT_EQ(back, "via default");
  ::unsetenv("TS_PROTECT_KEY_DIR");
  const std::string home = ts_platform::DefaultProtectKeyFolder();
  EXPECT_NE(home.find("/.ts_protect"), std::string::npos);
  if (old) ::setenv("TS_PROTECT_KEY_DIR", saved.c_str(), 1);
}

// Debian's Python with python3-cryptography reads our blob format.
TEST_F(ProtectTest, IndependentPeerDecrypts) {
  const char* script = std::getenv("TS_PROTECT_PEER");
  ASSERT_NE(script, nullptr) << "TS_PROTECT_PEER names the peer script";
  const std::string plain = "peer 用户 \xF0\x9F\x98\x80";
  std::string blob;
  ASSERT_TRUE(ProtectData(plain, &blob, nullptr, KeyFolder()));
  const std::string blob_file = dir_.Sub("blob");
  // The temporary stream is destroyed at the end of this statement, so the blob is flushed and
  // closed before the script opens it.
  std::ofstream(blob_file, std::ios::binary) << blob;
  const std::string cmd =
      "/usr/bin/python3 '" + std::string(script) + "' '" + KeyFile() + "' '" + blob_file + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  // pclose waits for the script and returns its status, so output that matches is not enough if
  // the script ended with an error.
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_EQ(out, plain);
}

}  // namespace
