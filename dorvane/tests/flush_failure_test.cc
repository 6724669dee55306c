// Flushes that cannot write a file: the flush answers -1, the files on disk
// stay as they were, and once the cause is gone the next flush writes what
// the failed one could not, without the change being made again.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "dorvane/tests/dict_fixture.h"

namespace {

using dorvane_test::DictTest;
using dorvane_test::ReadFile;
using dorvane_test::Stdout;
namespace fs = std::filesystem;

// Files of this process may not grow beyond `bytes` while it lives; a write
// beyond fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

constexpr rlim_t kOneTermTrie = 8192 + 4096;  // the header and 512 nodes

class FlushFailureTest : public DictTest {
 protected:
  // A flushed dictionary of one term, the files the failed flush must keep.
  void SetUp() override {
    DictTest::SetUp();
    ASSERT_EQ(Add("kept", "1_1"), 1);
    ASSERT_EQ(datrie_dict_flush(h_), 0);
    ASSERT_EQ(ReadFile(file("0.trie")).size(), kOneTermTrie);
    trie_ = ReadFile(file("0.trie"));
    ext_ = ReadFile(file("ext.txt"));
  }

  void ExpectNoTemporaryFile() {
    for (const auto& e : fs::directory_iterator(folder_))
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }

  std::string trie_, ext_;
};

// Many new terms: the trie grows beyond its one-term size.
void AddManyTerms(DatrieHandle h) {
  for (int i = 0; i < 300; ++i) {
    const std::string term = "new term " + std::to_string(i);
    ASSERT_GT(datrie_dict_add(h, term.c_str(), "2_1", 0), 0);
  }
}

// Long strings on the one term: ext.txt grows, the trie does not.
void AddLongStrings(DatrieHandle h) {
  for (int i = 0; i < 20; ++i) {
    const std::string ext = "3_" + std::to_string(i) + std::string(1900, 'x');
    ASSERT_EQ(datrie_dict_add(h, "kept", ext.c_str(), 0), 1);
  }
}

TEST_F(FlushFailureTest, TrieBeyondTheFileSizeLimit) {
  AddManyTerms(h_);
  {
    FileSizeLimit limit(kOneTermTrie);
    ASSERT_TRUE(limit.ok());
    const std::string out = Stdout([&] { EXPECT_EQ(datrie_dict_flush(h_), -1); });
    EXPECT_NE(out.find("error:"), std::string::npos) << out;
  }
  // ext.txt waits for its trie: new ids would name strings of old ones.
  EXPECT_EQ(ReadFile(file("0.trie")), trie_);
  EXPECT_EQ(ReadFile(file("ext.txt")), ext_);
  ExpectNoTemporaryFile();
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  Open(1 << 30);
  EXPECT_EQ(Exact("new term 299"), "2_1");
  EXPECT_EQ(Exact("kept"), "1_1");
}

TEST_F(FlushFailureTest, ExtTextBeyondTheFileSizeLimit) {
  AddLongStrings(h_);
  {
    FileSizeLimit limit(kOneTermTrie + 4096);
    ASSERT_TRUE(limit.ok());
    const std::string out = Stdout([&] { EXPECT_EQ(datrie_dict_flush(h_), -1); });
    EXPECT_NE(out.find("error:"), std::string::npos) << out;
  }
  EXPECT_EQ(ReadFile(file("ext.txt")), ext_);
  EXPECT_EQ(ReadFile(file("0.trie")), trie_);  // no new term: not written again
  ExpectNoTemporaryFile();
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  EXPECT_NE(ReadFile(file("ext.txt")).find("1 3_19" + std::string(1900, 'x') + "\r\n"),
            std::string::npos);
}

// A folder under the name of a file: the file cannot be replaced.
TEST_F(FlushFailureTest, FolderInPlaceOfAFile) {
  struct Case {
    const char* name;
    bool trie_kept;  // the trie is written first; ext.txt only after it
  };
  for (const Case& c : {Case{"0.trie", true}, Case{"ext.txt", false}}) {
    SCOPED_TRACE(c.name);
    Open(1 << 30, std::string("in-") + c.name);
    ASSERT_EQ(Add("kept", "1_1"), 1);
    ASSERT_EQ(datrie_dict_flush(h_), 0);
    const std::string ext = ReadFile(file("ext.txt"));
    const std::string path = file(c.name);
    fs::remove(path);
    fs::create_directory(path);
    AddManyTerms(h_);
    Stdout([&] { EXPECT_EQ(datrie_dict_flush(h_), -1); });
    EXPECT_TRUE(fs::is_directory(path));
    if (c.trie_kept) {
      EXPECT_EQ(ReadFile(file("ext.txt")), ext);
    }
    ExpectNoTemporaryFile();
    fs::remove(path);
    ASSERT_EQ(datrie_dict_flush(h_), 0);
    Open(1 << 30, std::string("in-") + c.name);
    EXPECT_EQ(Exact("new term 0"), "2_1");
  }
}

}  // namespace
