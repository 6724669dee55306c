// Indexes that lost what they held, rebuilt from the entry databases when the
// user's environment starts: which tries count as refused, how the term
// dictionary's files are kept aside, Sembrit's marker, and a table of damage
// kinds at the start of a signed-in user's environment.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "tessarin/common/work_items.h"
#include "tessarin/svc_inf_impl/index_rebuild.h"
#include "tessarin/svc_inf_impl/tests/rebuild_user.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"
#include "testing/file_bytes.h"
#include "testing/log_capture.h"

namespace servant_test {
namespace {

namespace fs = std::filesystem;
using rebuild_test::UserFolders;
using rebuild_test::UserLibraries;
using ts_testing::ReadBytes;
using ts_testing::WriteBytes;

// Overwrites the bytes at `offset` of the file.
void Patch(const std::string& path, size_t offset, const std::string& bytes) {
  std::string data = ReadBytes(path);
  // Keeps the file's size: seven bytes at offset 8 need a file of at least 15. A failed ASSERT
  // leaves this helper alone, and the calling test runs on with the failure recorded.
  ASSERT_GE(data.size(), offset + bytes.size()) << path;
  data.replace(offset, bytes.size(), bytes);
  ASSERT_TRUE(WriteBytes(path, data));
}

// The names in `folder` that hold ".kept-".
std::set<std::string> KeptNames(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error code, a missing folder gives an end iterator instead of an exception, so the
  // result is simply empty.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".kept-") != std::string::npos) names.insert(name);
  }
  return names;
}

// Polls for about a minute at most, 6000 rounds of 10 ms. The condition is evaluated once more at
// the end, so it must bear being called again after it has held.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 6000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// --- tries that load refuses ------------------------------------------------

struct TrieCase {
  const char* name;
  // Gets the path of 0.trie, at a time when no dictionary handle is open on the folder.
  std::function<void(const std::string& trie)> damage;
  bool refused;
};

class TrieRefusal : public ::testing::TestWithParam<TrieCase> {};

TEST_P(TrieRefusal, OnlyFilesThatLoadCannotUseCount) {
  ts_testing::TempDir dir;
  DatrieHandle dict = datrie_dict_create(1 << 30, dir.path().c_str());
  ASSERT_EQ(datrie_dict_load(dict), 0);
  ASSERT_GT(datrie_dict_add(dict, "apple", "1_1", 3), 0);
  ASSERT_EQ(datrie_dict_flush(dict), 0);
  datrie_dict_delete(dict);
  GetParam().damage(dir.Sub("0.trie"));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  dict = datrie_dict_create(1 << 30, dir.path().c_str());
  ASSERT_EQ(datrie_dict_load(dict), 0);
  const bool refused = tessarin::DictionaryRefused(dict, dir.path());
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused, GetParam().refused);
  // The check changes nothing in a dictionary that loaded its trie.
  std::error_code ec;
  if (fs::is_regular_file(dir.Sub("0.trie"), ec) && !refused) {
    EXPECT_TRUE(index_test::TermFound(dict, "apple", 1, 1));
  }
  datrie_dict_delete(dict);
}

const TrieCase kTrieCases[] = {
    {"Whole", [](const std::string&) {}, false},
    {"AbsentWithItsStrings", [](const std::string& t) { fs::remove(t); }, true},
    {"AbsentAndNoStrings",
     [](const std::string& t) {
       fs::remove(t);
       fs::resize_file(fs::path(t).parent_path() / "ext.txt", 0);
     },
     false},
    {"NothingAtAll",
     [](const std::string& t) {
       fs::remove(t);
       fs::remove(fs::path(t).parent_path() / "ext.txt");
     },
     false},
    {"Unfinished", [](const std::string& t) { Patch(t, 8, std::string("START\0", 7)); }, true},
    {"OtherVersion", [](const std::string& t) { Patch(t, 0, "v9.9"); }, true},
    {"HeaderOnly", [](const std::string& t) { fs::resize_file(t, 8192); }, true},
    {"Empty", [](const std::string& t) { fs::resize_file(t, 0); }, true},
    {"SymlinkLoop",
     [](const std::string& t) {
       fs::remove(t);
       fs::create_symlink("0.trie", t);
     },
     true},
    {"DanglingSymlink",
     [](const std::string& t) {
       fs::remove(t);
       fs::create_symlink("gone.trie", t);
     },
     true},
    // Load passes a folder by, and no flush could replace it.
    {"FolderInItsPlace",
     [](const std::string& t) {
       fs::remove(t);
       fs::create_directory(t);
     },
     true},
    {"ExtTextFolder",
     [](const std::string& t) {
       const std::string ext = fs::path(t).parent_path() / "ext.txt";
       fs::remove(ext);
       fs::create_directory(ext);
     },
     true},
    // Root reads it all the same, and so does load.
    {"NoPermission", [](const std::string& t) { fs::permissions(t, fs::perms::none); },
     ::geteuid() != 0},
};

INSTANTIATE_TEST_SUITE_P(Damage, TrieRefusal, ::testing::ValuesIn(kTrieCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the dictionary's files kept aside ---------------------------------------

TEST(DictionaryAside, ASetTakesTheFirstNumberFreeForAllItsFiles) {
  ts_testing::TempDir dir;
  const std::map<std::string, std::string> files = {
      {"0.trie", "trie bytes"}, {"ext.txt", "1 1_1\r\n"}, {"0.ext", "records"}};
  for (const auto& [name, bytes] : files) ASSERT_TRUE(WriteBytes(dir.Sub(name), bytes));
  // Sets of earlier rebuilds, one of them incomplete.
  ASSERT_TRUE(WriteBytes(dir.Sub("0.trie.kept-1"), "earlier trie"));
  ASSERT_TRUE(WriteBytes(dir.Sub("ext.txt.kept-1"), "earlier ext"));
  ASSERT_TRUE(WriteBytes(dir.Sub("ext.txt.kept-2"), "older ext"));
  ASSERT_TRUE(WriteBytes(dir.Sub("notes.txt"), "not the dictionary's"));

  std::vector<std::string> kept;
  ASSERT_TRUE(tessarin::SetDictionaryAside(dir.path(), &kept));
  EXPECT_EQ(kept, (std::vector<std::string>{"ext.txt.kept-3", "0.ext.kept-3", "0.trie.kept-3"}));
  for (const auto& [name, bytes] : files) {
    EXPECT_FALSE(fs::exists(dir.Sub(name))) << name;
    EXPECT_EQ(ReadBytes(dir.Sub(name + ".kept-3")), bytes) << name;
  }
  EXPECT_EQ(ReadBytes(dir.Sub("0.trie.kept-1")), "earlier trie");
  EXPECT_EQ(ReadBytes(dir.Sub("ext.txt.kept-1")), "earlier ext");
  EXPECT_EQ(ReadBytes(dir.Sub("ext.txt.kept-2")), "older ext");
  EXPECT_FALSE(fs::exists(dir.Sub("0.trie.kept-2"))) << "a link made for a taken number stays";
  EXPECT_EQ(ReadBytes(dir.Sub("notes.txt")), "not the dictionary's");

  // A folder under the trie's name moves whole.
  ASSERT_TRUE(fs::create_directory(dir.Sub("0.trie")));
  ASSERT_TRUE(WriteBytes(dir.Sub("0.trie/inside"), "kept too"));
  ASSERT_TRUE(WriteBytes(dir.Sub("ext.txt"), "2 2_2\r\n"));
  ASSERT_TRUE(tessarin::SetDictionaryAside(dir.path(), &kept));
  EXPECT_EQ(kept, (std::vector<std::string>{"ext.txt.kept-4", "0.trie.kept-4"}));
  EXPECT_FALSE(fs::exists(dir.Sub("0.trie")));
  EXPECT_EQ(ReadBytes(dir.Sub("0.trie.kept-4/inside")), "kept too");
  EXPECT_EQ(ReadBytes(dir.Sub("ext.txt.kept-4")), "2 2_2\r\n");

  // A trie alone, and then nothing at all.
  ASSERT_TRUE(WriteBytes(dir.Sub("0.trie"), "next trie"));
  ASSERT_TRUE(tessarin::SetDictionaryAside(dir.path(), &kept));
  EXPECT_EQ(kept, (std::vector<std::string>{"0.trie.kept-2"}));
  ASSERT_TRUE(tessarin::SetDictionaryAside(dir.path(), &kept));
  EXPECT_TRUE(kept.empty());
}

// --- Sembrit's marker --------------------------------------------------------

TEST(SentIndexMarker, NamesTheKeptFilesUntilCleared) {
  ts_testing::TempDir dir;
  // A leftover name, to show that a found marker replaces the list rather than adding to it.
  std::vector<std::string> kept{"stale"};
  EXPECT_FALSE(tessarin::SentIndexLost(dir.path(), "01", &kept));
  // The marker is named after the index, "01", and holds one kept file per line; the same index
  // may have several kept files of one kind.
  ASSERT_TRUE(WriteBytes(dir.Sub("01.rebuild"), "01.sbs.kept-1\n01.sbj.kept-1\n01.sbj.kept-2\n"));
  ASSERT_TRUE(tessarin::SentIndexLost(dir.path(), "01", &kept));
  EXPECT_EQ(kept, (std::vector<std::string>{"01.sbs.kept-1", "01.sbj.kept-1", "01.sbj.kept-2"}));
  EXPECT_FALSE(tessarin::SentIndexLost(dir.path(), "02", &kept));
  EXPECT_TRUE(tessarin::ClearSentIndexLost(dir.path(), "01"));
  EXPECT_FALSE(fs::exists(dir.Sub("01.rebuild")));
  // Clearing a marker that is already gone succeeds, so a repeated clear does no harm.
  EXPECT_TRUE(tessarin::ClearSentIndexLost(dir.path(), "01"));
}

// --- damage kinds at the start of the environment ------------------------------

enum class TrieDamage { kNone, kUnfinished, kFolder };

struct StartCase {
  const char* name;
  bool damage_journal;
  TrieDamage trie;
  // The term libraries are still marked by a start that ended before its
  // passes did.
  bool marked_earlier;
  // A set that an earlier rebuild kept lies in the term folder.
  bool kept_before;
  // Entries per library; a large user shows that the passes run in batches
  // to the end.
  int entries = 60;
};

class RebuildStart : public ServantTest, public ::testing::WithParamInterface<StartCase> {
 protected:
  static constexpr int kDeletedEvery = 7;
  static constexpr int kUnknownLibrary = 999;

  // Runs a pass for both libraries and waits for their ends.
  void IndexBoth() {
    ASSERT_TRUE(servant().EnvironmentRunning());
    servant().Environment().PostIndexWork(LibIndexParam{user_.term_lib, 1});
    servant().Environment().PostIndexWork(LibIndexParam{user_.sent_lib, 2});
    ASSERT_TRUE(Eventually([&] { return IndexFinished(); }));
  }
  static bool IndexFinished(int lib) { return CModelLibrary::Instance()->IsIndexFinished(lib); }
  bool IndexFinished() const { return IndexFinished(user_.term_lib) && IndexFinished(user_.sent_lib); }

  // Waits until the indexer has served everything queued so far.
  void WaitForQueuedPasses(const ts_testing::LogCapture& log) {
    servant().Environment().PostIndexWork(LibIndexParam{kUnknownLibrary, 1});
    ASSERT_TRUE(Eventually([&] { return log.Contains("StartGetNotIndexedCorpus error"); }));
  }

  static std::string PassOf(int lib, int type) {
    // Has to match the indexer's log text exactly; the damage cases, which expect the line to be
    // there, notice a changed wording.
    return "get index msg, libid:" + std::to_string(lib) + " lib type:" + std::to_string(type);
  }

  UserLibraries user_;
};

TEST_P(RebuildStart, LostIndexesAreIndexedAgainAndWholeOnesAreLeftAlone) {
  const StartCase& c = GetParam();
  ASSERT_EQ(SignIn("u1"), 0);
  const UserFolders folders(work_.path(), "u1");
  user_ = rebuild_test::AddUserLibraries(c.entries, kDeletedEvery);
  IndexBoth();
  ASSERT_EQ(rebuild_test::CheckIndexes(user_, folders), 0);
  if (c.marked_earlier) {
    ASSERT_EQ(CModelLibrary::Instance()->ResetIndexTimes(1), 1);
  }
  DropServant();

  const std::string journal = folders.sent + "/01.sbj", trie = folders.term + "/0.trie";
  const std::string ext = folders.term + "/ext.txt";
  if (c.damage_journal) Patch(journal, 9, "\x5a");  // the header's checksum fails
  if (c.trie == TrieDamage::kUnfinished) Patch(trie, 8, std::string("START\0", 7));
  if (c.trie == TrieDamage::kFolder) {
    fs::remove(trie);
    ASSERT_TRUE(fs::create_directory(trie));
    ASSERT_TRUE(WriteBytes(trie + "/inside", "a folder's file"));
  }
  if (c.kept_before) {
    ASSERT_TRUE(WriteBytes(trie + ".kept-1", "earlier trie"));
    ASSERT_TRUE(WriteBytes(ext + ".kept-1", "earlier ext"));
  }
  const std::string journal_was = ReadBytes(journal);
  const std::string trie_was = ReadBytes(c.trie == TrieDamage::kFolder ? trie + "/inside" : trie);
  const std::string ext_was = ReadBytes(ext);
  ASSERT_FALSE(ext_was.empty());

  fake_.SetReply("UserCenter", "get_user_baseinfo", ScriptedReply::Json(BaseInfoReply("Nick")));
  ts_testing::LogCapture log;
  MakeServant();
  ASSERT_EQ(servant().Init(), 0);
  ASSERT_TRUE(servant().EnvironmentRunning());
  WaitForQueuedPasses(log);

  // What was reset is what the start queued a pass for.
  EXPECT_EQ(log.Contains(PassOf(user_.term_lib, 1)),
            c.trie != TrieDamage::kNone || c.marked_earlier);
  EXPECT_EQ(log.Contains(PassOf(user_.sent_lib, 2)), c.damage_journal);
  EXPECT_TRUE(IndexFinished());
  for (int lib : {user_.term_lib, user_.sent_lib}) {
    LibraryRecord record;
    ASSERT_EQ(CModelLibrary::Instance()->GetLibrary(lib, record), 0);
    EXPECT_GE(record.IndexTime, 0) << "the pass's end replaces the mark";
  }
  EXPECT_EQ(rebuild_test::CheckIndexes(user_, folders), 0);

  const std::string n = c.kept_before ? "2" : "1";
  std::set<std::string> term_kept;
  std::vector<std::string> named;  // what the log line must name
  if (c.kept_before) term_kept = {"0.trie.kept-1", "ext.txt.kept-1"};
  if (c.trie != TrieDamage::kNone) {
    named = {"0.trie.kept-" + n, "ext.txt.kept-" + n};
    term_kept.insert(named.begin(), named.end());
    EXPECT_EQ(ReadBytes(trie + ".kept-" + n + (c.trie == TrieDamage::kFolder ? "/inside" : "")),
              trie_was);
    EXPECT_EQ(ReadBytes(ext + ".kept-" + n), ext_was);
  }
  if (c.kept_before) {
    EXPECT_EQ(ReadBytes(trie + ".kept-1"), "earlier trie");
  }
  EXPECT_EQ(KeptNames(folders.term), term_kept);
  if (c.damage_journal) {
    named.push_back("01.sbj.kept-1");
    EXPECT_EQ(KeptNames(folders.sent).count("01.sbj.kept-1"), 1u);
    EXPECT_EQ(ReadBytes(journal + ".kept-1"), journal_was);
  } else {
    EXPECT_TRUE(KeptNames(folders.sent).empty());
  }
  EXPECT_FALSE(fs::exists(folders.sent + "/01.rebuild"));

  std::vector<std::string> lines;
  for (const ts_testing::LoggedLine& line : log.Lines()) {
    if (line.text.find("Index lost") == std::string::npos) continue;
    EXPECT_EQ(line.severity, google::GLOG_ERROR);
    lines.push_back(line.text);
  }
  ASSERT_EQ(lines.size(), named.empty() ? 0u : 1u);
  for (const std::string& name : named)
    EXPECT_NE(lines[0].find(name), std::string::npos) << name << " in " << lines[0];
}

const StartCase kStartCases[] = {
    {"Neither", false, TrieDamage::kNone, false, false},
    {"SentenceMarker", true, TrieDamage::kNone, false, false},
    {"TrieRefused", false, TrieDamage::kUnfinished, false, false},
    {"FolderInPlaceOfTheTrie", false, TrieDamage::kFolder, false, false},
    {"Both", true, TrieDamage::kUnfinished, false, false},
    {"TrieRefusedAgain", false, TrieDamage::kUnfinished, false, true},
    {"MarkedByAnEarlierStart", false, TrieDamage::kNone, true, false},
    {"BothAtAThousand", true, TrieDamage::kUnfinished, false, false, 1000},
};

INSTANTIATE_TEST_SUITE_P(Damage, RebuildStart, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace servant_test
