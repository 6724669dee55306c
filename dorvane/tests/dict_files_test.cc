/*
 * Checks what a flush leaves in a dictionary folder and what a load makes of it, damaged and
 * unrelated files included. Terms are added on the fixture's handle and flushed; then Open deletes
 * that handle without saving and loads a new one from the same folder, so what is seen afterwards
 * came from disk. Hand-made files therefore go in before the Open that should meet them. Tests
 * near the end cover text import and the dump, whose messages are compared through captured
 * output.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dorvane/tests/dict_fixture.h"

namespace {

using dorvane_test::DictTest;
using dorvane_test::Hit;
using dorvane_test::ReadFile;
using dorvane_test::Stdout;
using dorvane_test::WriteFile;
namespace fs = std::filesystem;

// Nests the two captures: stderr is caught around Stdout, which catches standard output itself. A
// load can then be checked for its printed message and its stderr text in one run.
std::string Capture(std::string* err, const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  std::string out = Stdout(f);
  *err = testing::internal::GetCapturedStderr();
  return out;
}

// The fixture's SetUp has already loaded a folder that did not exist, so its presence here is the
// work of that load.
TEST_F(DictTest, LoadMakesMissingFolderAndIdsStartAtOne) {
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_EQ(Add("alpha", nullptr), 1);
  EXPECT_EQ(Add("beta", nullptr), 2);

  // Two levels above the last folder are missing as well. The load creates no chain of parents: it
  // fails, and a flush on the same handle fails with its own message.
  DatrieHandle deep = datrie_dict_create(1 << 20, dir_.Sub("no/such/parent").c_str());
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(datrie_dict_load(deep), -1); }), "create_directory failed!\n");
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(datrie_dict_flush(deep), -1); }),
            "create dir " + dir_.Sub("no/such/parent") + " failed!\n");
  datrie_dict_delete(deep);
}

// The two spellings fold to one term, so both strings are written under id 1, in the order they
// were added.
TEST_F(DictTest, FlushWritesTrieAndExtText) {
  ASSERT_EQ(Add("Term", "3_45"), 1);
  Add("term", "3_46");
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  const std::string trie = ReadFile(file("0.trie"));
  // The smallest file with a term: the 8192-byte header plus 512 nodes of 8 bytes, which is 4096.
  ASSERT_GE(trie.size(), 8192u + 4096u);
  EXPECT_EQ(trie.substr(0, 4), "v1.0");
  // Taking seven bytes includes the zero after the six-letter flag, so leftover text behind it
  // would show.
  EXPECT_EQ(trie.substr(8, 7), std::string("FILISH\0", 7));
  EXPECT_EQ(trie.substr(24, 7), std::string("000000\0", 7));
  // Nodes come in blocks of 256, and 256 * 8 = 2048 bytes; OpenTrie refuses a node array of any
  // other length.
  EXPECT_EQ((trie.size() - 8192) % 2048, 0u);
  EXPECT_EQ(ReadFile(file("ext.txt")), "1 3_45\r\n1 3_46\r\n");
  // The trie is built under a temporary name and renamed, so none may remain after a successful
  // flush.
  for (const auto& e : fs::directory_iterator(folder_)) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
}

// Four terms take ids 1 to 4. After the reload the next new term must get 5, since a reused id
// would attach to strings already stored under it.
TEST_F(DictTest, ReloadGivesSameHitsAndIdsGoOn) {
  Add("New York", "3_10");
  Add("york", "3_11");
  Add("中文", "4_1");
  Add("Straße", "4_2");
  const auto before = Terms("I love NEW YORK and 中文, straße", "0");
  // Three hits, not four: the run "new york" uses up its tokens, so "york" is not reported
  // separately.
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  Open(1 << 30);
  EXPECT_EQ(Terms("I love NEW YORK and 中文, straße", "0"), before);
  EXPECT_EQ(Prefix("new"), (std::vector<Hit>{{"new york", "3_10\n"}}));
  EXPECT_EQ(Add("fifth", nullptr), 5);
}

// Each case stops OpenTrie at a different check: the first file has a header but no nodes, the
// second has a valid version and one block of nodes but the wrong flag. The load as a whole still
// succeeds, because Open asserts a result of 0.
TEST_F(DictTest, UnsoundTrieFilesAreReportedAndSkipped) {
  struct Case {
    std::string bytes;
    const char* stderr_part;
  };
  // The length 13 is 4 for the version, 4 zeros and 5 for the flag, which puts the flag at offset
  // 8. Without it the string would end at the first zero.
  std::string unfinished = std::string("v1.0\0\0\0\0START", 13);
  unfinished.resize(8192 + 2048, '\0');
  const Case cases[] = {{std::string(8192, '\0'), ""},
                        {unfinished, " is not completed! The flag:START"}};
  for (const Case& c : cases) {
    WriteFile(file("0.trie"), c.bytes);
    // Strings are stored by id, not by term. "first" takes id 1 in the empty shard and so picks up
    // this string, which the exact search below finds after the reload.
    WriteFile(file("ext.txt"), "1 3_1\r\n");
    std::string err;
    const std::string out = Capture(&err, [&] { Open(1 << 30); });
    EXPECT_EQ(out, "open_by_memmap " + file("0.trie") + " failed!\n");
    EXPECT_NE(err.find(c.stderr_part), std::string::npos) << err;
    EXPECT_EQ(Add("first", nullptr), 1);  // the shard starts empty
    ASSERT_EQ(datrie_dict_flush(h_), 0);
    Open(1 << 30);  // and the flush wrote a complete file again
    EXPECT_EQ(Exact("first"), "3_1");
  }
}

// Files that must be passed over silently: a wrong extension, a name that is not a number, a
// numbered text file, a leftover temporary file and a folder with a trie's name. The empty output
// shows that none was tried and reported.
TEST_F(DictTest, OnlyNumberedTrieAndExtFilesAreRead) {
  Add("kept", "1_1");
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  const std::string good = ReadFile(file("0.trie"));
  WriteFile(file("notes.txt"), "junk");
  WriteFile(file("abc.trie"), good);
  WriteFile(file("5.txt"), "junk");
  WriteFile(file("0.trie.tmp"), "junk");
  fs::create_directory(file("7.trie"));
  const std::string out = Stdout([&] { Open(1 << 30); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(Exact("kept"), "1_1");

  // The extension decides, not a piece of the folder's name.
  const std::string odd = dir_.Sub("a.extras");
  fs::create_directory(odd);
  WriteFile(odd + "/0.trie", good);
  DatrieHandle h = datrie_dict_create(1 << 20, odd.c_str());
  ASSERT_EQ(datrie_dict_load(h), 0);
  // Id 2 proves that the copied trie was loaded, since "kept" already holds id 1 in it.
  EXPECT_EQ(datrie_dict_add(h, "new", nullptr, 0), 2);
  datrie_dict_flush(h);
  datrie_dict_delete(h);
  EXPECT_GT(ReadFile(odd + "/0.trie").size(), 8192u);
}

// A folder or a symlink loop under the name of the trie or of ext.txt: the
// load goes on without it, and leaves it where it is.
TEST_F(DictTest, FolderOrSymlinkLoopInPlaceOfAFile) {
  for (const char* name : {"0.trie", "ext.txt"}) {
    for (bool loop : {false, true}) {
      SCOPED_TRACE(std::string(name) + (loop ? " loop" : " folder"));
      fs::remove_all(folder_);
      fs::create_directory(folder_);
      const std::string path = file(name);
      if (loop) {
        // The target is the bare name, resolved in the link's own folder, so the link points to
        // itself and opening it fails.
        fs::create_symlink(name, path);
      } else {
        fs::create_directory(path);
      }
      std::string err;
      // The output is captured but not compared; what counts is that Open succeeds and the
      // dictionary works afterwards.
      Capture(&err, [&] { Open(1 << 30); });
      EXPECT_EQ(Add("first", "1_1"), 1);
      EXPECT_EQ(Exact("first"), "1_1");
      // is_symlink looks at the link itself, so it can answer for a loop, where following the link
      // would fail.
      EXPECT_TRUE(loop ? fs::is_symlink(path) : fs::is_directory(path));
    }
  }
}

// A line is an id, one space and the string, which may hold spaces or be empty. "7" has no space
// and "x 5_5" no number, so both are dropped. Either line ending is accepted, and the last line
// needs none; the flush writes them all back with \r\n.
TEST_F(DictTest, ExtTextLines) {
  Add("a", nullptr);
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  WriteFile(file("ext.txt"), "1 3_45\r\n1 a b\n7\nx 5_5\r\n1 \r\n1 9_9");
  Open(1 << 30);
  EXPECT_EQ(Prefix("a"), (std::vector<Hit>{{"a", "3_45\na b\n\n9_9\n"}}));
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  EXPECT_EQ(ReadFile(file("ext.txt")), "1 3_45\r\n1 a b\r\n1 \r\n1 9_9\r\n");
}

// The trie is saved by the flush after a new term, and only by that one: a
// trie already on disk is not written again for strings alone.
TEST_F(DictTest, FlushRewritesTrieOnlyAfterANewTerm) {
  Add("a", "1_1");
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  Open(1 << 30);
  // With the file gone, its presence after a flush tells whether that flush wrote the trie.
  fs::remove(file("0.trie"));
  datrie_set_extinfo(h_, "a", "1_2");
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  EXPECT_FALSE(fs::exists(file("0.trie")));
  EXPECT_EQ(ReadFile(file("ext.txt")), "1 1_2\r\n");

  // A new term brings the file back even without a string; having none, "b" adds no line to
  // ext.txt.
  Add("b", nullptr);
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  EXPECT_TRUE(fs::exists(file("0.trie")));
  fs::remove(file("0.trie"));
  datrie_set_extinfo(h_, "a", "1_3");
  Add("a", "1_4");  // a term already held
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  EXPECT_FALSE(fs::exists(file("0.trie")));
  EXPECT_EQ(ReadFile(file("ext.txt")), "1 1_3\r\n1 1_4\r\n");

  // The trie file was removed above, so a new term has to bring it back before the reload. It then
  // holds a, b and c as 1 to 3, and "d" gets 4.
  Add("c", nullptr);
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  Open(1 << 30);
  EXPECT_EQ(Add("d", nullptr), 4);
}

// A .ext record file: index for local ids 0..2, records for ids 1 and 2.
std::string ExtRecords(const std::string& rec1, uint32_t cut = 0) {
  // The index gives the record number for each local id: id 0 has none (-1), id 1 has record 0 and
  // id 2 has record 1.
  const int32_t index[] = {-1, 0, 1};
  std::string f;
  auto put32 = [&f](uint32_t v) { f.append(reinterpret_cast<const char*>(&v), 4); };
  put32(sizeof index);
  f.append(reinterpret_cast<const char*>(index), sizeof index);
  // Length of the record area in bytes. The whole file is 4 + 12 + 4 + 4096 = 4116 bytes.
  put32(2 * 2048);
  std::string r1 = rec1;
  r1.resize(2048, '\0');
  std::string r2 = "second";
  r2.resize(2048, '\0');
  f += r1 + r2;
  // Cutting the end leaves both length fields as they were, so with cut = 100 the file still
  // announces 4096 record bytes but holds 3996.
  f.resize(f.size() - cut);
  return f;
}

// The record's text precedes the strings in a prefix hit with no line break between them, while an
// exact search returns the string alone. When the file is too short it is reported and left out,
// and the load goes on.
TEST_F(DictTest, ExtRecordFileComesFirstInHits) {
  Add("one", "3_1");
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  WriteFile(file("0.ext"), ExtRecords("record"));
  Open(1 << 30);
  EXPECT_EQ(Prefix("one"), (std::vector<Hit>{{"one", "record3_1\n"}}));
  EXPECT_EQ(Exact("one"), "3_1");

  WriteFile(file("0.ext"), ExtRecords("record", 100));
  const std::string out = Stdout([&] { Open(1 << 30); });
  EXPECT_EQ(out, "error:" + file("0.ext") + " record length is beyond the file!\n");
  EXPECT_EQ(Prefix("one"), (std::vector<Hit>{{"one", "3_1\n"}}));
}

// Each side of the tab becomes a term with the other side as its string. Terms are folded but
// strings keep their case, so "katze" yields "Cat". An empty side adds no term, yet the other side
// is still added.
TEST_F(DictTest, ImportBothSides) {
  const std::string list = dir_.Sub("list.txt");
  WriteFile(list, "Cat\tKatze\r\nDog\t\nno tab here\n\tHund\n");
  ASSERT_EQ(datrie_dict_import(h_, list.c_str()), 0);
  EXPECT_EQ(Exact("cat"), "Katze");
  EXPECT_EQ(Exact("katze"), "Cat");
  EXPECT_EQ(Prefix("dog"), (std::vector<Hit>{{"dog", "\n"}}));
  EXPECT_EQ(Exact("hund"), "");
  ASSERT_EQ(datrie_dict_import(h_, list.c_str()), 0);
  // A second import appends the string again, unlike Add, which keeps an equal string once.
  EXPECT_EQ(Prefix("cat"), (std::vector<Hit>{{"cat", "Katze\nKatze\n"}}));

  EXPECT_EQ(datrie_dict_import(h_, nullptr), -1);
  const std::string missing = dir_.Sub("missing.txt");
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(datrie_dict_import(h_, missing.c_str()), -1); }),
            missing + "不存在！\n");
}

// "cat" brings the trie to 4096 bytes, which reaches the limit, so "katze" is refused. The import
// reports that term and still returns 0.
TEST_F(DictTest, ImportUnderByteLimit) {
  Open(4096, "small");
  const std::string list = dir_.Sub("list.txt");
  WriteFile(list, "Cat\tKatze\n");
  const std::string out = Stdout([&] { EXPECT_EQ(datrie_dict_import(h_, list.c_str()), 0); });
  EXPECT_NE(out.find("add_term:katze failed!"), std::string::npos) << out;
  EXPECT_EQ(Exact("cat"), "Katze");
  EXPECT_EQ(Exact("katze"), "<absent>");
}

// The result is the number of terms written, or -1 when there is no trie or the file cannot be
// opened. Terms come in key order, and a null path sends the same text to standard output.
TEST_F(DictTest, Dump) {
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(datrie_dict_dump(h_, 0, nullptr), -1); }), "have no 0.trie!\n");
  Add("ab", nullptr);
  Add("b", nullptr);
  const std::string path = dir_.Sub("dump.txt");
  ASSERT_EQ(datrie_dict_dump(h_, 0x10000, path.c_str()), 2);  // low 16 bits name the shard
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("\tlen:2\tterm:ab\n"), std::string::npos) << text;
  EXPECT_LT(text.find("term:ab"), text.find("term:b\n"));
  EXPECT_EQ(text.rfind("id:", 0), 0u);
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(datrie_dict_dump(h_, 0, nullptr), 2); }), text);
  const std::string bad = dir_.Sub("no/dir/dump.txt");
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(datrie_dict_dump(h_, 0, bad.c_str()), -1); }),
            "open " + bad + " failed!\n");
}

// Open runs before each of the two calls, so each is the first use of a freshly loaded trie, with
// no add in between to prepare it.
TEST_F(DictTest, DumpAndPrefixSearchRightAfterLoad) {
  Add("apple", "1_1");
  Add("apply", "1_2");
  ASSERT_EQ(datrie_dict_flush(h_), 0);
  Open(1 << 30);
  EXPECT_EQ(Prefix("app").size(), 2u);
  Open(1 << 30);
  EXPECT_EQ(datrie_dict_dump(h_, 0, dir_.Sub("d.txt").c_str()), 2);
}

}  // namespace
