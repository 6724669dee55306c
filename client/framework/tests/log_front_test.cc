/*
 * Drives the static TLog front end to end and compares what reaches the log file and a viewer's
 * datagram socket. A LogFolders comes first in a test because it points the process-wide program
 * path and XDG_RUNTIME_DIR at fresh folders. LoadConfig or Start then reads the settings, the
 * logging calls run, and Finish closes the round before the next configuration. Entries strips the
 * varying fields so that both outputs can be compared with fixed text.
 */
#include "client/framework/log_front.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/framework/tests/log_test_support.h"
#include "testing/file_bytes.h"

namespace {

using ts_client_test::LogFolders;
using ts_client_test::Viewer;

// The type and text of each line ("Error\te"), without time and thread.
std::vector<std::string> Entries(const std::string& text) {
  // Cuts after the second tab. A line with fewer than two tabs comes back whole: find returns
  // npos, and npos + 1 wraps to 0.
  std::vector<std::string> entries;
  for (const std::string& line : ts_client_test::Lines(text))
    entries.push_back(line.substr(line.find('\t', line.find('\t') + 1) + 1));
  return entries;
}

std::vector<std::string> Entries(const std::vector<std::string>& datagrams) {
  std::string text;
  // The added '\n' is needed because Lines leaves out a last line that has none. A datagram with
  // its own newline would show up as an extra empty entry.
  for (const std::string& d : datagrams) text += d + "\n";
  return Entries(text);
}

// One configuration and what it must lead to. In mode, 1 is the file, 2 the viewer and 3 both; 0
// logs nowhere. The file and view flags repeat this as what is observed, so a mode that is stored
// but not acted on fails.
struct ConfigCase {
  const char* name;
  const char* cfg;  // null: no cfg.dat
  std::vector<std::string> args;
  bool updater;
  int mode;
  TLogOutLevel level;
  bool file, view;
};

TEST(LogFrontTest, ConfigurationFromFileAndSwitches) {
  const char* file_worn = "[Log]\r\nLogToMode=File\r\nLogOutLevel=Worn\r\n";
  // The level has different fallbacks: Debug with no setting or an unknown word, but Worn when the
  // value is empty and for the updater. An unknown mode gives 0, a switch wins over the file, and
  // a switch followed by another switch counts as having no value, so the file's mode stays.
  const ConfigCase cases[] = {
      {"nothing", nullptr, {}, false, 0, lolDebug, false, false},
      {"FileAndView and Worn",
       "[Log]\nLogToMode=FileAndView\nLogOutLevel=Worn\n",
       {},
       false,
       3,
       lolWorn,
       true,
       true},
      {"File overridden by -LogToMode:Null",
       file_worn,
       {"-LogToMode:Null"},
       false,
       0,
       lolWorn,
       false,
       false},
      {"File overridden by /logtomode Null",
       file_worn,
       {"/logtomode", "Null"},
       false,
       0,
       lolWorn,
       false,
       false},
      {"an empty level",
       "[log]\nlogtomode=file\nlogoutlevel=\n",
       {},
       false,
       1,
       lolWorn,
       true,
       false},
      {"an unknown level",
       "[Log]\nLogToMode=File\nLogOutLevel=Verbose\n",
       {},
       false,
       1,
       lolDebug,
       true,
       false},
      {"switches alone",
       nullptr,
       {"x.docx", "-LogOutLevelinfo", "-LOGTOMODE", "view"},
       false,
       2,
       lolInfo,
       false,
       true},
      {"a switch without its value",
       file_worn,
       {"-LogToMode", "-other"},
       false,
       1,
       lolWorn,
       true,
       false},
      {"an unknown mode",
       "[Log]\nLogToMode=-\nLogOutLevel=Error\n",
       {},
       false,
       0,
       lolError,
       false,
       false},
      {"updater: FileAndView", "[Log]\nLogToMode=FileAndView\n", {}, true, 2, lolWorn, true, true},
      {"updater: no View mode", "[Log]\nLogToMode=View\n", {}, true, 0, lolWorn, false, false},
      {"updater: a switch", nullptr, {"-logtomode:file"}, true, 1, lolWorn, true, false},
  };
  for (const auto& c : cases) {
    LogFolders folders;
    // Bound before the first message, since a datagram socket keeps what arrives until Received
    // reads it.
    Viewer viewer(folders.runtime().Sub("LogView.sock"));
    ASSERT_TRUE(viewer.bound());
    // Made after LogFolders, because settings_file is resolved against the program path set there.
    TLogOptions options = c.updater ? TLogOptions::Updater() : TLogOptions::Client();
    EXPECT_EQ(options.settings_file, folders.program().Sub(c.updater ? "Quillon.cfg" : "cfg.dat"));
    if (c.cfg) {
      ASSERT_TRUE(ts_testing::WriteBytes(options.settings_file, c.cfg));
    }
    TLog::LoadConfig(c.args, options);
    EXPECT_EQ(TLog::Mode(), c.mode) << c.name;
    EXPECT_EQ(TLog::Level(), c.level) << c.name;
    // Indexing "ewid" by level relies on the values 0 to 3 in the order Error, Worn, Info, Debug.
    // Worn, for example, logs "w".
    for (TLogOutLevel level : {lolError, lolWorn, lolInfo, lolDebug})
      TLog::O(level, std::string(1, "ewid"[level]));

    std::vector<std::string> expected;
    const char* words[] = {"Error\te", "Warning\tw", "Info\ti", "Debug\td"};
    // A level lets through itself and the lower values: Worn (1) gives the Error and Warning
    // entries. In mode 0 the list stays empty.
    for (int level = 0; c.mode != 0 && level <= c.level; ++level) expected.push_back(words[level]);
    const std::string path = TLog::LogFilePath();
    EXPECT_EQ(!path.empty(), c.file) << c.name;
    EXPECT_EQ(folders.LogFiles().size(), c.file ? 1u : 0u) << c.name;
    if (c.file) {
      // Compared before Finish, so the lines must have reached the file without a close, and the
      // closing entry that Finish writes is not there yet.
      EXPECT_EQ(Entries(ts_testing::ReadBytes(path)), expected) << c.name;
    }
    // Received does not wait, so a datagram must have been sent by the time its O call returned.
    EXPECT_EQ(Entries(viewer.Received()), c.view ? expected : std::vector<std::string>()) << c.name;
    TLog::Finish();
  }
}

TEST(LogFrontTest, FileNameModeAndStartAndEnd) {
  LogFolders folders;
  ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub("cfg.dat"),
                                     "[Log]\nLogToMode=File\nLogOutLevel=Error\n"));
  // Unlike LoadConfig alone, Start also writes the opening entries. They and the closing one are
  // Info yet appear at level Error, while the ordinary Info message below is dropped.
  TLog::Start({});
  const std::string path = TLog::LogFilePath();
  TLog::O(lolInfo, "filtered");
  TLog::Finish();
  EXPECT_EQ(Entries(ts_testing::ReadBytes(path)),
            (std::vector<std::string>{"Separator\t", "Info\tLog 启动", "Info\tLog 结束"}));
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_EQ(path, folders.program().Sub("Log/" + name));
  EXPECT_EQ(name.size(), 14u + 4u);
  EXPECT_EQ(name.substr(14), ".csl");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ts_testing::ReadBytes(path).find("\t主线程["), std::string::npos);

  // Takes over the paths while the first folders still exist. With no cfg.dat here, Start and
  // Finish must not create a file.
  LogFolders unconfigured;
  TLog::Start({});
  TLog::Finish();
  EXPECT_TRUE(unconfigured.LogFiles().empty());
}

TEST(LogFrontTest, MethodsNestAndTextsStayOnTheirLine) {
  LogFolders folders;
  TLog::LoadConfig({"-LogToMode", "File", "-LogOutLevel", "Info"});
  {
    // The guards write their exit entries when the block ends, in reverse order, so Outer's exit
    // with its tag comes last.
    auto outer = TLog::MEnterExit(lolInfo, lolInfo, "Outer");
    outer.SetExitTag("done");
    // With the exit level filtered out, the entry is a plain Info line and does not deepen the
    // indent: the next message stands at the same two spaces.
    auto plain = TLog::MEnterExit(lolInfo, lolDebug, "Plain");  // no exit follows
    auto silent = TLog::MEnterExit(lolDebug, lolDebug, "Silent");
    // Control characters from an argument are written as escapes, so one call stays one line.
    TLog::O(lolInfo, "%d files, %s", 3, "line\nbreak\x01");
    // The value is not taken as a format, so its "%s" comes out unchanged.
    TLog::OValue(lolWorn, "user", "a%s");
    TLog::Mii("Inner", [] { TLog::O(lolError, "inside"); });
  }
  int ran = 0;
  // At level Info the Debug callback must not run. Only the Info one adds to ran, which makes 10
  // and not 11; a null callback is accepted.
  TLog::D([&] { ++ran; });
  TLog::I([&] { ran += 10; });
  TLog::I(nullptr);
  // Joined before Finish, so its separator precedes the closing entry. The new name applies to
  // this thread's lines.
  std::thread([] {
    TLog::UpdateCurrentThreadName("工作");
    TLog::AddSeparator(lolInfo);
  }).join();
  const std::string path = TLog::LogFilePath();
  TLog::Finish();
  EXPECT_EQ(ran, 10);
  const std::string text = ts_testing::ReadBytes(path);
  EXPECT_EQ(Entries(text), (std::vector<std::string>{
                               "EnterMethod\tOuter",
                               "Info\t  Plain",
                               "Info\t  3 files, line\\nbreak\\x01",
                               "Warning\t  user = a%s",
                               "EnterMethod\t  Inner",
                               "Error\t    inside",
                               "ExitMethod\t  Inner",
                               "ExitMethod\tOuter  |  done",
                               "Separator\t",
                               "Info\tLog 结束",
                           }));
  EXPECT_NE(text.find("\t工作["), std::string::npos);
}

TEST(LogFrontTest, FileStopsAtItsLimit) {
  LogFolders folders;
  TLog::LoadConfig({"-LogToMode:File"});
  const std::string line(1000, 'x');
  // 10600 lines of 1000 characters are 10,600,000 bytes even without their prefixes, more than the
  // limit of 10240 * 1024 = 10,485,760. Debug lines pass because nothing sets a level.
  for (int i = 0; i < 10600; ++i) TLog::O(lolDebug, line);
  const std::string path = TLog::LogFilePath();
  TLog::O(lolError, "after the limit");
  TLog::Finish();
  const std::string text = ts_testing::ReadBytes(path);
  EXPECT_LE(text.size(), 10240u * 1024);
  // The file must be filled to within 2000 bytes of the limit and end in a newline, so the line
  // that does not fit is left out whole. A later short line stays out as well.
  EXPECT_GT(text.size(), 10240u * 1024 - 2000);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find("after the limit"), std::string::npos);
}

// A viewer that does not read, none at all, or a runtime folder that is
// not the user's alone: nothing blocks and nothing is sent.
TEST(LogFrontTest, ViewerSendsNeverBlock) {
  LogFolders folders;
  Viewer idle(folders.runtime().Sub("LogView.sock"));
  TLog::LoadConfig({"-LogToMode:View"});
  // About 10 MB for a socket that nobody reads meanwhile. A blocking send would hang the test
  // here.
  for (int i = 0; i < 20000; ++i) TLog::O(lolDebug, std::string(500, 'v'));
  EXPECT_GT(idle.Received().size(), 0u);
  TLog::Finish();

  LogFolders none;
  TLog::LoadConfig({"-LogToMode:View"});
  for (int i = 0; i < 1000; ++i) TLog::O(lolDebug, "to nobody");
  TLog::Finish();

  LogFolders shared;
  Viewer other(shared.runtime().Sub("LogView.sock"));
  // Group and others can now enter the folder, so nothing may be sent although a viewer is
  // listening.
  ASSERT_EQ(::chmod(shared.runtime().path().c_str(), 0755), 0);
  TLog::LoadConfig({"-LogToMode:View"});
  TLog::O(lolError, "not for others");
  TLog::Finish();
  EXPECT_TRUE(other.Received().empty());
  ::unsetenv("XDG_RUNTIME_DIR");
  // With the variable unset there is no place to look for a socket, and logging must still return.
  TLog::LoadConfig({"-LogToMode:FileAndView"});
  TLog::O(lolError, "no runtime folder");
  TLog::Finish();
  EXPECT_TRUE(other.Received().empty());
}

}  // namespace
