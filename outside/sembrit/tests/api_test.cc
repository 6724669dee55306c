// The exported calls as the agent uses them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <string>
#include <vector>

#include "outside/sembrit/tests/test_util.h"
#include "sembrit.h"

namespace {

using sembrit_test::ReadFile;
using sembrit_test::TempDir;
using sembrit_test::U16;
using sembrit_test::WriteFile;

// Stops at the first zero unit, so the buffer must hold a terminated string. A unit above 0xFF
// would lose its high byte.
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out.push_back(static_cast<char>(*s));  // replies are ASCII
  return out;
}

// The ids stay strings because the reply carries them as JSON strings, so tests compare with "7"
// and not 7.
struct Candidate {
  std::string sentId, libId;
  int rate;
};

// Parses a reply; fails the test when it is not the documented JSON.
std::vector<Candidate> Parse(const char16_t* reply) {
  rapidjson::Document doc;
  doc.Parse(Narrow(reply).c_str());
  std::vector<Candidate> out;
  EXPECT_TRUE(doc.IsObject() && doc.HasMember("result") && doc["result"].IsArray()) << Narrow(reply);
  // EXPECT_TRUE records a failure but goes on, so this return keeps the loop below from reading a
  // member that is missing or no array.
  if (!doc.IsObject() || !doc.HasMember("result") || !doc["result"].IsArray()) return out;
  for (const auto& item : doc["result"].GetArray()) {
    EXPECT_TRUE(item["sent_id"].IsString() && item["lib_id"].IsString() && item["rate"].IsInt());
    out.push_back({item["sent_id"].GetString(), item["lib_id"].GetString(), item["rate"].GetInt()});
  }
  return out;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own folder.
// Handles are not released by the fixture: a test destroys those it makes.
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = U16(dir_.path()); }

  SembritHandle Indexer() { return CreateIndexer(folder_.c_str(), u"01"); }

  // Passes on what IndexSent returns: 1 when the text was stored, 2 when there was nothing to
  // store, 0 on failure. The locals keep the converted strings alive through the call.
  int Index(SembritHandle h, const std::string& text, int lib, int entry) {
    const std::u16string t = U16(text), l = U16(std::to_string(lib)), e = U16(std::to_string(entry));
    return IndexSent(h, 0, t.c_str(), l.c_str(), e.c_str());
  }

  // Makes a matcher for this one query and destroys it before the reply is parsed. The return
  // value must be the number of candidates in the reply, which is checked against the parsed list.
  std::vector<Candidate> Match(const std::string& libs, const std::string& query, int size = 2048) {
    const SembritHandle m = CreateMatcher(folder_.c_str(), u"01");
    EXPECT_NE(m, 0);
    // Filled with a nonzero unit, so a buffer that the call left alone cannot pass for an empty
    // string.
    std::vector<char16_t> buf(size, u'x');
    const std::u16string q = U16(query);
    const int n = MatchSent(m, 0, libs.c_str(), q.c_str(), u"", buf.data(), size, 1);
    DestoryMatcher(m);
    EXPECT_GE(n, 0);
    auto c = Parse(buf.data());
    EXPECT_EQ(static_cast<int>(c.size()), n);
    return c;
  }

  // After a rebuild began: the index lacks the text until it is indexed
  // again through h, which is then let go.
  void ExpectEmptyThenFedAgain(SembritHandle h, const std::string& text, int lib, int entry) {
    EXPECT_TRUE(Match(std::to_string(lib), text).empty());
    // A result of 1, not 2, shows that the writer too has lost the text, not just the matcher.
    EXPECT_EQ(Index(h, text, lib, entry), 1);
    EXPECT_EQ(IndexFlush(h), 0);
    EXPECT_EQ(Match(std::to_string(lib), text).size(), 1u);
    DestoryIndexer(h);
  }

  TempDir dir_;
  std::u16string folder_;
};

TEST_F(ApiTest, EmptyFolderIsAnEmptyIndex) {
  EXPECT_TRUE(Match("1", "anything").empty());
  const SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  EXPECT_EQ(IndexFlush(h), 0);
  DestoryIndexer(h);
}

// A pair of library and entry can hold several texts: the second text under 3/7 is stored beside
// the first, so giving the first again returns 2. The match still yields one candidate for the
// pair.
TEST_F(ApiTest, ReindexStoresNothingAndDeleteOfAbsentPairSucceeds) {
  const SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  EXPECT_EQ(Index(h, "open the file", 3, 7), 1);
  EXPECT_EQ(Index(h, "die Datei öffnen", 3, 7), 1);
  EXPECT_EQ(Index(h, "open the file", 3, 7), 2);
  EXPECT_EQ(Index(h, "", 3, 8), 2);
  EXPECT_EQ(DeleteSentIndex(h, u"3", u"999"), 0);
  EXPECT_EQ(DeleteSentIndex(h, u"42", u"1"), 0);
  ASSERT_EQ(IndexFlush(h), 0);
  auto c = Match("3", "open the file");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].sentId, "7");
  EXPECT_EQ(c[0].libId, "3");
  EXPECT_EQ(c[0].rate, 100);
  EXPECT_EQ(DeleteSentIndex(h, u"3", u"7"), 0);
  // No flush comes between the delete and this match: a matcher in the writer's process sees the
  // delete at once.
  EXPECT_TRUE(Match("3", "open the file").empty());
  DestoryIndexer(h);
}

// Flushed work survives the indexer and is found by another process.
TEST_F(ApiTest, ChildProcessSeesFlushedIndex) {
  int go[2], back[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(back), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child forked before the parent opened anything, so it reads the
    // files itself.
    char c;
    // Blocks until the parent's byte arrives, which it sends after its flush, so the matcher below
    // is made when the files are complete.
    if (read(go[0], &c, 1) != 1) _exit(2);
    std::string out;
    const SembritHandle m = CreateMatcher(folder_.c_str(), u"01");
    char16_t buf[2048];
    // The -9 just makes n negative when no matcher was made, so that the output becomes "failed".
    const int n = m ? MatchSent(m, 0, "1,2", u"the file cannot be opened", u"", buf, 2048, 1) : -9;
    out = n >= 0 ? Narrow(buf) : "failed";
    // A second writer is refused while the parent holds the index.
    out += CreateIndexer(folder_.c_str(), u"01") == 0 ? "|locked" : "|not locked";
    DestoryMatcher(m);
    if (write(back[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(3);
    // _exit ends the child without running destructors or returning to GoogleTest, so it neither
    // tears down the fixture it shares with the parent nor goes on to run the remaining tests.
    _exit(0);
  }
  close(go[0]);
  // The read loop below ends at end of file, which a pipe reports when every write end is closed.
  // With the parent's own copy open it would wait forever after the child's exit.
  close(back[1]);
  SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  // Entry 5 equals the child's query and must rate 100, entry 6 is close to it, and entry 9 shares
  // no words with it. Entry 9 is in a requested library too, so its text alone must keep it out of
  // the two results.
  EXPECT_EQ(Index(h, "the file cannot be opened", 1, 5), 1);
  EXPECT_EQ(Index(h, "the file can not be saved", 2, 6), 1);
  EXPECT_EQ(Index(h, "unrelated words here", 2, 9), 1);
  ASSERT_EQ(IndexFlush(h), 0);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  std::string got;
  char buf[4096];
  for (int i = 0; i < 1000; ++i) {  // bounded: the child writes once and exits
    const ssize_t n = read(back[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, n);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const size_t bar = got.find('|');
  ASSERT_NE(bar, std::string::npos) << got;
  EXPECT_EQ(got.substr(bar), "|locked");
  std::u16string reply = U16(got.substr(0, bar));
  auto c = Parse(reply.c_str());
  ASSERT_EQ(c.size(), 2u) << got;
  EXPECT_EQ(c[0].sentId, "5");
  EXPECT_EQ(c[0].rate, 100);
  EXPECT_EQ(c[1].sentId, "6");
  // The indexer has to live until the child has been waited for, since the child's "|locked"
  // depends on the parent still holding the index.
  DestoryIndexer(h);
  close(go[1]);
  close(back[0]);
}

// Handles made after a restart find what was flushed, and nothing of what
// was not.
TEST_F(ApiTest, RestartKeepsFlushedOnly) {
  SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  EXPECT_EQ(Index(h, "kept after restart", 1, 1), 1);
  ASSERT_EQ(IndexFlush(h), 0);
  DestoryIndexer(h);
  // Works only because the first indexer was destroyed: while one lives, a second for the same
  // index gets 0.
  h = Indexer();
  ASSERT_NE(h, 0);
  auto c = Match("1", "kept after restart");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].rate, 100);
  DestoryIndexer(h);
}

// A damaged journal is kept aside by the next indexer, which starts empty
// and leaves "01.rebuild" naming what it kept. A matcher before it fails
// and changes nothing.
TEST_F(ApiTest, DamagedIndexIsKeptAsideAndMarkedForRebuild) {
  SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  EXPECT_EQ(Index(h, "first text", 1, 1), 1);
  EXPECT_EQ(Index(h, "second text", 1, 2), 1);
  EXPECT_EQ(Index(h, "third text", 1, 3), 1);
  ASSERT_EQ(IndexFlush(h), 0);
  DestoryIndexer(h);
  DestoryMatcher(CreateMatcher(folder_.c_str(), u"02"));  // the process lets go of "01"
  const std::string journal = dir_.path() + "/01.sbj";
  std::string bytes = ReadFile(journal);
  // Flips one bit of byte 34 and keeps the file's length, so the damage shows in the content
  // alone.
  bytes[24 + 8 + 2] ^= 1;  // in the first record; intact ones follow
  WriteFile(journal, bytes);
  EXPECT_EQ(CreateMatcher(folder_.c_str(), u"01"), 0);
  EXPECT_EQ(ReadFile(journal), bytes);
  h = Indexer();
  ASSERT_NE(h, 0);
  EXPECT_EQ(ReadFile(dir_.path() + "/01.rebuild"), "01.sbj.kept-1\n");
  EXPECT_EQ(ReadFile(dir_.path() + "/01.sbj.kept-1"), bytes);
  // The record of this text was intact, yet the text is gone as well: the journal is put aside
  // whole, and nothing is salvaged from behind the damage.
  ExpectEmptyThenFedAgain(h, "second text", 1, 2);
}

// A snapshot whose text is damaged opens: the texts are checked when first
// read. The first match that reads it reports the damage and returns
// nothing, and the process's indexer keeps the files aside at once.
TEST_F(ApiTest, DamagedTextIsReportedAtItsFirstRead) {
  SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  ASSERT_EQ(Index(h, "the damaged text", 1, 1), 1);
  // Enough for the journal to be rewritten into a snapshot (4 MiB).
  for (int i = 0; i < 2200; ++i) {
    // The number makes every filler a new text, so each Add returns 1. With over 1000 characters
    // of two bytes each, 2200 fillers come to more than 4,400,000 bytes, past the 4,194,304 of 4
    // MiB.
    const std::string filler =
        "filler " + std::to_string(i) + " " + std::string(1000, static_cast<char>('a' + i % 26));
    ASSERT_EQ(Index(h, filler, 2, i), 1);
  }
  ASSERT_EQ(IndexFlush(h), 0);
  const std::string snapPath = dir_.path() + "/01.sbs";
  // The rewrite runs in the background and a later flush puts it in place, so the loop keeps
  // flushing until the journal has shrunk to 1 MiB or less. It gives up after 3000 rounds, at
  // least 6 seconds.
  for (int i = 0; i < 3000 && ReadFile(dir_.path() + "/01.sbj").size() > (1u << 20); ++i) {
    usleep(2000);
    ASSERT_EQ(IndexFlush(h), 0);
  }
  DestoryIndexer(h);
  DestoryMatcher(CreateMatcher(folder_.c_str(), u"02"));  // the process lets go of "01"
  std::string snap = ReadFile(snapPath);
  const std::u16string text = u"the damaged text";
  // The snapshot holds texts as plain UTF-16, so the 32 bytes of these 16 units can be searched
  // for directly.
  const size_t at =
      snap.find(std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size()));
  ASSERT_NE(at, std::string::npos) << "the text is in the snapshot";
  // Byte 8 is the low byte of unit 4 on a little-endian machine: 'd' (0x64) becomes 'e' (0x65).
  // The result is still valid text, so a reader can't notice by decoding it.
  snap[at + 8] ^= 0x01;
  WriteFile(snapPath, snap);

  h = Indexer();
  ASSERT_NE(h, 0);
  EXPECT_FALSE(std::ifstream(dir_.path() + "/01.rebuild").good()) << "the open read the texts";
  const SembritHandle m = CreateMatcher(folder_.c_str(), u"01");
  ASSERT_NE(m, 0);
  std::vector<char16_t> buf(2048, u'x');
  EXPECT_EQ(MatchSent(m, 0, "1", text.c_str(), u"", buf.data(), 2048, 1), -4);
  EXPECT_EQ(buf[0], 0) << "a failed match gives nothing";
  DestoryMatcher(m);
  // Both files are named, the snapshot first, although the damage was in the snapshot alone.
  EXPECT_EQ(ReadFile(dir_.path() + "/01.rebuild"), "01.sbs.kept-1\n01.sbj.kept-1\n");
  EXPECT_EQ(ReadFile(dir_.path() + "/01.sbs.kept-1"), snap);
  ExpectEmptyThenFedAgain(h, "the damaged text", 1, 1);
}

// Library 1 holds 500 texts closer to the query than the one in library 2. A search that picked
// its best candidates first and filtered by library afterwards could lose entry 77.
TEST_F(ApiTest, UnrequestedLibraryDoesNotCrowdOut) {
  const SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(Index(h, "press the button to save the file " + std::to_string(i), 1, i), 1);
  }
  EXPECT_EQ(Index(h, "press the button to print", 2, 77), 1);
  ASSERT_EQ(IndexFlush(h), 0);
  auto c = Match("2", "press the button to save the file");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].libId, "2");
  EXPECT_EQ(c[0].sentId, "77");
  DestoryIndexer(h);
}

// The 200 entries share 26 texts (two endings, 13 numbers) over three libraries. An item takes
// about 45 characters, so all 200 would need some 9000: the reply has to end early, after a whole
// item, and still parse.
TEST_F(ApiTest, ManyNearDuplicatesFitTheBuffer) {
  const SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  for (int i = 0; i < 200; ++i) {
    std::string t = "the quick brown fox jumps over the lazy dog";
    t += i % 2 ? " again" : "";
    t += " " + std::to_string(i % 13);
    Index(h, t, 100 + i % 3, 100000 + i);
  }
  ASSERT_EQ(IndexFlush(h), 0);
  const SembritHandle m = CreateMatcher(folder_.c_str(), u"01");
  char16_t buf[2048];
  const int n = MatchSent(m, 0, "100,101,102", u"the quick brown fox jumps over the lazy dog", u"",
                          buf, 2048, 1);
  DestoryMatcher(m);
  // About 44 items fit into 2048 units, so more than 30 shows that the space is used and the reply
  // isn't cut far too short.
  ASSERT_GT(n, 30);
  EXPECT_LT(std::u16string(buf).size(), 2048u);
  auto c = Parse(buf);
  ASSERT_EQ(static_cast<int>(c.size()), n);
  for (size_t i = 1; i < c.size(); ++i) EXPECT_GE(c[i - 1].rate, c[i].rate);
  DestoryIndexer(h);
}

// The empty reply has 13 characters and needs 14 units with its terminator. In 16 units it fits
// but the candidate does not, so the result is 0 and not an error; 13 units can't hold even that
// and give -3; a size of 0 is a bad argument, -2.
TEST_F(ApiTest, SmallBuffers) {
  const SembritHandle h = Indexer();
  Index(h, "a short text", 1, 1);
  const SembritHandle m = CreateMatcher(folder_.c_str(), u"01");
  ASSERT_NE(m, 0);
  char16_t buf[16];
  EXPECT_EQ(MatchSent(m, 0, "1", u"a short text", u"", buf, 16, 1), 0);
  EXPECT_EQ(std::u16string(buf), u"{\"result\":[]}");
  EXPECT_EQ(MatchSent(m, 0, "1", u"a short text", u"", buf, 13, 1), -3);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(MatchSent(m, 0, "1", u"a short text", u"", buf, 0, 1), -2);
  DestoryMatcher(m);
  DestoryIndexer(h);
}

// IndexSent reports failure as 0, the other calls as a negative number, because 0 means success
// for a delete or flush and no candidates for a match.
TEST_F(ApiTest, BadHandlesAndArgumentsFail) {
  char16_t buf[64];
  EXPECT_EQ(IndexSent(0, 0, u"x", u"1", u"1"), 0);
  EXPECT_EQ(IndexSent(123456, 0, u"x", u"1", u"1"), 0);
  EXPECT_LT(DeleteSentIndex(-5, u"1", u"1"), 0);
  EXPECT_LT(IndexFlush(0), 0);
  EXPECT_LT(MatchSent(0, 0, "1", u"x", u"", buf, 64, 1), 0);
  DestoryIndexer(987654);
  DestoryMatcher(0);

  EXPECT_EQ(CreateIndexer(nullptr, u"01"), 0);
  EXPECT_EQ(CreateIndexer(u"/nonexistent/folder/for/sembrit", u"01"), 0);
  // The name becomes part of file names such as "01.sbj", so one with a slash would lead to
  // another folder.
  EXPECT_EQ(CreateIndexer(folder_.c_str(), u"../escape"), 0);
  EXPECT_EQ(CreateIndexer(folder_.c_str(), u""), 0);
  EXPECT_EQ(CreateMatcher(folder_.c_str(), u"a/b"), 0);

  const SembritHandle h = Indexer();
  ASSERT_NE(h, 0);
  EXPECT_EQ(Indexer(), 0);  // one writer
  // Ids must be numbers to their last character, and 99999999999 does not fit 32 bits.
  EXPECT_EQ(IndexSent(h, 0, u"x", u"1x", u"1"), 0);
  EXPECT_EQ(IndexSent(h, 0, u"x", u"1", u"99999999999"), 0);
  EXPECT_EQ(IndexSent(h, 0, nullptr, u"1", u"1"), 0);
  EXPECT_LT(DeleteSentIndex(h, u"", u"1"), 0);
  // The handle is live but of the other kind, so being known is not enough: its kind has to match
  // the call.
  EXPECT_LT(MatchSent(h, 0, "1", u"x", u"", buf, 64, 1), 0);  // not a matcher

  const SembritHandle m = CreateMatcher(folder_.c_str(), u"01");
  ASSERT_NE(m, 0);
  EXPECT_EQ(IndexSent(m, 0, u"x", u"1", u"1"), 0);  // not an indexer
  EXPECT_EQ(MatchSent(m, 0, "1,,2", u"x", u"", buf, 64, 1), -2);
  EXPECT_EQ(MatchSent(m, 0, "a", u"x", u"", buf, 64, 1), -2);
  EXPECT_EQ(MatchSent(m, 101, "1", u"x", u"", buf, 64, 1), -2);
  EXPECT_EQ(MatchSent(m, 0, "", u"x", u"", buf, 64, 1), 0);
  DestoryMatcher(m);
  EXPECT_LT(MatchSent(m, 0, "1", u"x", u"", buf, 64, 1), 0);  // destroyed
  DestoryIndexer(h);
  EXPECT_EQ(IndexSent(h, 0, u"x", u"1", u"1"), 0);
}

}  // namespace
