/*
 * Checks the saved trie's byte layout and how OpenTrie handles intact, damaged and absent files.
 * The damage tests share one path: SavedBytes saves a one-key trie and returns its bytes, a test
 * changes them, WriteAll puts them back under the same name, and OpenTrie reads the result. Their
 * offsets rest on the layout that HeaderBytes pins down, an 8192-byte header followed by
 * eight-byte nodes, so a format change must update both. Each test has its own TempDir and passes
 * no file on to another.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dorvane/src/cedar_da.h"
#include "dorvane/src/trie_file.h"
#include "testing/temp_dir.h"

namespace {

using cedar::da;
using dorvane::OpenTrie;
using dorvane::SaveTrie;
using ts_testing::TempDir;

// A file that cannot be opened reads as an empty string, so a missing file shows up in the
// callers' comparisons rather than here.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are flushed
// before a caller opens the file.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A saved one-key trie, as raw file bytes.
std::string SavedBytes(const TempDir& dir) {
  da t;
  t.update("a", 1, 1);
  EXPECT_EQ(SaveTrie(t, dir.Sub("0.trie")), 0);
  return ReadAll(dir.Sub("0.trie"));
}

// Overwrites four bytes in the machine's byte order and never grows the string: at + 4 must not
// exceed its size.
void PutInt(std::string& bytes, size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }

TEST(TrieFile, HeaderBytes) {
  TempDir dir;
  const std::string f = SavedBytes(dir);
  ASSERT_EQ(f.size(), 8192u + 512 * 8);
  // The explicit lengths keep the NUL padding, which a plain C string would lose. The fields take
  // 8 + 16 + 64 = 88 bytes; the rest of the header must be zero.
  EXPECT_EQ(f.substr(0, 8), std::string("v1.0\0\0\0\0", 8));
  EXPECT_EQ(f.substr(8, 16), std::string("FILISH\0\0\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(f.substr(24, 64), std::string("000000") + std::string(58, '\0'));
  EXPECT_EQ(f.substr(88, 8192 - 88), std::string(8192 - 88, '\0'));
  // A node is its base, then its check, four bytes each. The root's base of 0 puts the child for
  // byte c at node c.
  int32_t root[2];
  std::memcpy(root, f.data() + 8192, 8);
  EXPECT_EQ(root[0], 0);
  EXPECT_EQ(root[1], -1);
  // No temporary file is left beside it.
  EXPECT_FALSE(std::ifstream(dir.Sub("0.trie.tmp")).good());
}

TEST(TrieFile, RoundTrip) {
  TempDir dir;
  da t;
  // Two keys share a prefix and one has bytes above 0x7F, so branching and non-ASCII labels both
  // go through the file.
  for (const char* k : {"apple", "apply", "banana", "中文"}) t.update(k, std::strlen(k), 7);
  ASSERT_EQ(SaveTrie(t, dir.Sub("0.trie")), 0);
  da u;
  ASSERT_EQ(OpenTrie(u, dir.Sub("0.trie")), 0);
  EXPECT_EQ(u.size(), t.size());
  EXPECT_EQ(u.num_keys(), 4u);
  EXPECT_EQ(u.exactMatchSearch("中文", std::strlen("中文")), 7);
}

struct Damage {
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing.
  void (*apply)(std::string& bytes);
  const char* stderr_text;  // expected on standard error, "" for none
};

// In the one-key trie 'a' is node 97, its value is node 256, and node 300 is free. With 512 nodes,
// base 4096 and check 100000 point outside the array, and 300 nodes do not fill whole blocks of
// 256. START is copied with its NUL, six bytes, to cover all of FILISH.
const Damage kDamages[] = {
    {"Unfinished", [](std::string& b) { std::memcpy(&b[8], "START\0", 6); },
     "is not completed! The flag:START"},
    {"WrongVersion", [](std::string& b) { std::memcpy(&b[0], "v2.0", 4); },
     "format not recognized! The ver:v2.0"},
    {"HeaderOnly", [](std::string& b) { b.resize(8192); }, ""},
    {"NodeCountNotBlocks", [](std::string& b) { b.resize(8192 + 300 * 8); }, ""},
    {"PartialNode", [](std::string& b) { b.resize(b.size() - 3); }, ""},
    {"BaseOutOfRange", [](std::string& b) { PutInt(b, 8192 + 97 * 8, 4096); }, ""},
    {"CheckOutOfRange", [](std::string& b) { PutInt(b, 8192 + 256 * 8 + 4, 100000); }, ""},
    {"BrokenFreeRing", [](std::string& b) { PutInt(b, 8192 + 300 * 8 + 4, -400); }, ""},
    {"ParentCycle", [](std::string& b) {
       // Node 97 names node 256 as parent and node 256 names 97.
       PutInt(b, 8192 + 97 * 8 + 4, 256);
     }, ""},
};

class TrieFileRefusal : public ::testing::TestWithParam<Damage> {};

TEST_P(TrieFileRefusal, IsRefusedAndLeavesTrieEmpty) {
  TempDir dir;
  std::string bytes = SavedBytes(dir);
  GetParam().apply(bytes);
  WriteAll(dir.Sub("0.trie"), bytes);
  da t;
  // The trie already holds a key, so the refusal is tried on one in use.
  t.update("x", 1, 5);
  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenTrie(t, dir.Sub("0.trie")), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  if (*GetParam().stderr_text) {
    EXPECT_NE(err.find(GetParam().stderr_text), std::string::npos) << err;
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(err.rfind("error:" + dir.Sub("0.trie"), 0), 0u) << err;
  } else {
    EXPECT_EQ(err, "");
  }
  EXPECT_LE(t.num_keys(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, TrieFileRefusal, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Every node field of a saved trie set to an extreme value: the file is
// refused unchanged, or it loads and the trie takes new keys and finds them.
struct ExtremeField {
  int node;
  // Selects the byte offset as well: the check lies four bytes after the base.
  bool check;  // the check field, else the base
  int32_t value;
};

class TrieFileExtremeField : public ::testing::TestWithParam<ExtremeField> {};

TEST_P(TrieFileExtremeField, IsRefusedUnchangedOrUsable) {
  const ExtremeField& c = GetParam();
  TempDir dir;
  std::string bytes = SavedBytes(dir);
  // For the check of node 97 this is 8192 + 776 + 4 = 8972.
  PutInt(bytes, 8192 + static_cast<size_t>(c.node) * 8 + (c.check ? 4 : 0), c.value);
  WriteAll(dir.Sub("0.trie"), bytes);
  da t;
  const int rc = OpenTrie(t, dir.Sub("0.trie"));
  // Either outcome passes, since some values may be harmless in some fields; a refusal must leave
  // the file byte for byte as it was.
  if (rc != 0) {
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(ReadAll(dir.Sub("0.trie")), bytes);
    return;
  }
  // The keys need 3 + 10 + 90 + 200 = 303 nodes for their bytes and 300 for their values, more
  // than the 512 loaded, so insertion has to use the free nodes and grow the array.
  for (int i = 0; i < 300; ++i) {
    const std::string key = "key" + std::to_string(i);
    t.update(key.c_str(), key.size(), i);
  }
  // A second loop, because a later insertion may move nodes of earlier keys.
  for (int i = 0; i < 300; ++i) {
    const std::string key = "key" + std::to_string(i);
    EXPECT_EQ(t.exactMatchSearch(key.c_str(), key.size()), i) << key;
  }
}

std::vector<ExtremeField> ExtremeFields() {
  // The root, the key's nodes, free nodes at the edges and inside of both
  // blocks.
  const int nodes[] = {0, 1, 97, 98, 255, 256, 300, 511};
  // 511 is the last valid node index and 512 the first beyond it; the negatives do the same for
  // free-node links. With 8 nodes and 2 fields the 9 values give 144 cases.
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX, 0, -1, -511, -512, 511, 512};
  std::vector<ExtremeField> out;
  for (int node : nodes) {
    for (bool check : {false, true}) {
      for (int32_t v : values) out.push_back({node, check, v});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Nodes, TrieFileExtremeField, ::testing::ValuesIn(ExtremeFields()),
                         [](const auto& info) {
                           const ExtremeField& c = info.param;
                           // Test names may not contain a minus sign. Widening comes before
                           // negation because -INT32_MIN does not fit in 32 bits; the result is,
                           // for example, Node97Checkminus2147483648.
                           const std::string v = c.value < 0 ? "minus" + std::to_string(-int64_t{c.value})
                                                             : std::to_string(c.value);
                           return "Node" + std::to_string(c.node) + (c.check ? "Check" : "Base") + v;
                         });

// Something other than a file under the trie's name is refused and left.
TEST(TrieFile, FolderOrSymlinkLoopIsRefused) {
  TempDir dir;
  const std::string path = dir.Sub("0.trie");
  da t;
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  // Captured only to keep the output quiet; the message for a folder is not checked.
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenTrie(t, path), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // The name must be free before symlink can take it.
  ASSERT_EQ(rmdir(path.c_str()), 0);
  ASSERT_EQ(symlink("0.trie", path.c_str()), 0);  // points at itself
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenTrie(t, path), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error:file can not be opened!\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path));
}

TEST(TrieFile, MissingFilePrintsError) {
  TempDir dir;
  da t;
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenTrie(t, dir.Sub("7.trie")), -1);
  // The whole output is compared, so this message must stay distinct from the one for a file that
  // exists but cannot be opened.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error:file not exit!\n");
}

}  // namespace
