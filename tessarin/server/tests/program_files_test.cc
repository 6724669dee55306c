// Mode selection, the agent's and the watcher's command lines, and the
// version text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ts_version.h"
#include "tessarin/server/app_version.h"
#include "tessarin/server/launcher.h"
#include "tessarin/server/program_files.h"
#include "tessarin/server/program_modes.h"

namespace {

using tessarin::ProgramMode;
using Args = std::vector<std::string>;

struct ModeCase {
  Args args;  // after the program name
  ProgramMode mode;
  const char* problem = "";  // for kUsage: what the line says is wrong
};

class SelectModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SelectModeTest, FirstArgumentChoosesExactly) {
  std::vector<std::string> storage = {"/opt/app/Tessarin"};
  storage.insert(storage.end(), GetParam().args.begin(), GetParam().args.end());
  std::vector<char*> argv;
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string problem;
  EXPECT_EQ(tessarin::SelectMode(static_cast<int>(storage.size()), argv.data(), &problem),
            GetParam().mode);
  EXPECT_EQ(problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectModeTest,
    ::testing::Values(
        ModeCase{{}, ProgramMode::kLauncher}, ModeCase{{"-p", "/work"}, ProgramMode::kLauncher},
        ModeCase{{"-d"}, ProgramMode::kDaemon}, ModeCase{{"-d", "/work"}, ProgramMode::kDaemon},
        ModeCase{{"-c"}, ProgramMode::kConsole}, ModeCase{{"-c", "/work"}, ProgramMode::kConsole},
        ModeCase{{"-c", "my work"}, ProgramMode::kConsole},
        ModeCase{{"-w"}, ProgramMode::kWatcher},
        ModeCase{{"-w", "--Ice.RetryIntervals=-1"}, ProgramMode::kWatcher},
        ModeCase{{"-h"}, ProgramMode::kHelp}, ModeCase{{"--help"}, ProgramMode::kHelp},
        ModeCase{{"-c", "--help"}, ProgramMode::kHelp},
        ModeCase{{"-x"}, ProgramMode::kUsage, "unknown flag -x"},
        ModeCase{{"-D"}, ProgramMode::kUsage, "unknown flag -D"},
        ModeCase{{"-dx"}, ProgramMode::kUsage, "unknown flag -dx"},
        ModeCase{{"work"}, ProgramMode::kUsage, "unexpected argument 'work'"},
        ModeCase{{"-p"}, ProgramMode::kUsage, "-p needs a folder"},
        ModeCase{{"-p", "/a", "/b"}, ProgramMode::kUsage,
                 "-p takes one folder; put a folder with blanks in quotes"},
        ModeCase{{"-d", "/a", "/b"}, ProgramMode::kUsage,
                 "-d takes one folder; put a folder with blanks in quotes"},
        ModeCase{{"-c", "-c"}, ProgramMode::kUsage,
                 "'-c' is not taken for a folder after -c: it looks like a flag "
                 "(write ./-c for a folder of that name)"},
        ModeCase{{"-d", "-w"}, ProgramMode::kUsage,
                 "'-w' is not taken for a folder after -d: it looks like a flag "
                 "(write ./-w for a folder of that name)"},
        ModeCase{{"-p", "--x"}, ProgramMode::kUsage,
                 "'--x' is not taken for a folder after -p: it looks like a flag "
                 "(write ./--x for a folder of that name)"}));

// The path of the running program, the work folder and the full argument list for starting the
// agent. An empty work_dir adds no argument at all, not an empty one.
struct AgentCase {
  const char* exe;
  const char* work_dir;
  Args argv;
};

class AgentCommandTest : public ::testing::TestWithParam<AgentCase> {};

TEST_P(AgentCommandTest, StartsTheAgentBesideItWithTheWorkDir) {
  EXPECT_EQ(tessarin::AgentCommand(GetParam().exe, GetParam().work_dir), GetParam().argv);
}

// Only the file name is rewritten: "TessarinWatcher.exe" loses "Watcher" but keeps ".exe". A work
// folder with a blank stays one plain entry without quotes, because the list is passed on as
// separate arguments.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentCommandTest,
    ::testing::Values(
        AgentCase{"/opt/app/Tessarin", "", {"/opt/app/Tessarin", "-d"}},
        AgentCase{"/opt/app/TessarinWatcher", "", {"/opt/app/Tessarin", "-d"}},
        AgentCase{"/opt/app/TessarinWatcher.exe", "", {"/opt/app/Tessarin.exe", "-d"}},
        // "Watcher" or ".exe" in a folder name changes nothing.
        AgentCase{"/opt/MyWatcher/Tessarin", "/w/", {"/opt/MyWatcher/Tessarin", "-d", "/w/"}},
        AgentCase{"/opt/Watcher/TessarinWatcher", "", {"/opt/Watcher/Tessarin", "-d"}},
        AgentCase{"/opt/x.exe/Tessarin", "", {"/opt/x.exe/Tessarin", "-d"}},
        AgentCase{"/opt/app/Tessarin", "/tmp/work dir/", {"/opt/app/Tessarin", "-d", "/tmp/work dir/"}}));

struct WatcherCase {
  const char* exe;
  const char* watcher;
};

class WatcherCommandTest : public ::testing::TestWithParam<WatcherCase> {};

TEST_P(WatcherCommandTest, NamesTheWatcherBesideTheAgent) {
  EXPECT_EQ(tessarin::WatcherCommand(GetParam().exe), (Args{GetParam().watcher, "-w"}));
}

// "Watcher" goes in before a final ".exe" and otherwise at the end. The ".exe" in the folder
// "/opt/x.exe/" is not such an ending, and a name without a folder works as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherCommandTest,
    ::testing::Values(WatcherCase{"/opt/app/Tessarin", "/opt/app/TessarinWatcher"},
                      WatcherCase{"/opt/app/Tessarin.exe", "/opt/app/TessarinWatcher.exe"},
                      WatcherCase{"/opt/x.exe/Tessarin", "/opt/x.exe/TessarinWatcher"},
                      WatcherCase{"Tessarin", "TessarinWatcher"}));

TEST(ProgramFilesTest, AgentNameComesFromTheWatchersFileName) {
  EXPECT_EQ(tessarin::AgentFileName("TessarinWatcher"), "Tessarin");
  EXPECT_EQ(tessarin::AgentFileName("Tessarin"), "Tessarin");
  // Everything from "Watcher" on is dropped, so "-old" goes too.
  EXPECT_EQ(tessarin::AgentFileName("TessarinWatcher-old"), "Tessarin");
  EXPECT_EQ(tessarin::FileNameOf("/opt/app/Tessarin"), "Tessarin");
  EXPECT_EQ(tessarin::FileNameOf("Tessarin"), "Tessarin");
}

TEST(LauncherTest, CommandTextQuotesWhatHoldsBlanks) {
  EXPECT_EQ(tessarin::CommandText({"/opt/my app/Tessarin", "-d", "/w/"}),
            "\"/opt/my app/Tessarin\" -d /w/");
  // An empty argument is shown as a pair of quotes; otherwise the text would not reveal that it is
  // there.
  EXPECT_EQ(tessarin::CommandText({"/T", ""}), "/T \"\"");
}

TEST(LauncherTest, WorkDirBufferKeepsAtMost1023BytesOfWholeCharacters) {
  tessarin::SetLaunchWorkDir(std::string(2000, 'a'));
  EXPECT_EQ(tessarin::LaunchWorkDir().size(), 1023u);
  // Each of the two characters takes 3 bytes in UTF-8, 1027 bytes in total. A plain cut at 1023
  // would keep 2 bytes of the first character, so the text ends before it, at 1021.
  tessarin::SetLaunchWorkDir(std::string(1021, 'a') + "中文");
  EXPECT_EQ(tessarin::LaunchWorkDir(), std::string(1021, 'a'));
  tessarin::SetLaunchWorkDir("/work/");
  EXPECT_EQ(tessarin::LaunchWorkDir(), "/work/");
  // The folder is kept outside this test, so it is emptied again for whatever runs next.
  tessarin::SetLaunchWorkDir("");
}

// The parts are joined without padding, so the text cannot be split back into them: 2, 1, 13, 0
// would also read "V21130".
TEST(AppVersionTest, FourPartsWithoutSeparators) {
  EXPECT_EQ(tessarin::FormatAppVersion(1, 0, 0, 80), "V10080");
  EXPECT_EQ(tessarin::FormatAppVersion(2, 11, 3, 0), "V21130");
}

// The program's version "1.0.0" is the file version 1.0.0.0.
TEST(AppVersionTest, ProgramVersionWithMissingPartsAsZero) {
  std::string expected = "V";
  int parts = 0;
  // Builds the expected text from the version macro, so the test survives a new version number.
  // Dots are skipped, and a part is counted at its last character, the one followed by a dot or
  // the end. For "1.0.0" this copies "100" and counts 3 parts, so one zero is added and "V1000"
  // results. The version may have at most four parts, or the count of zeros would go negative.
  for (const char* c = TS_PROGRAM_VERSION; *c; ++c) {
    if (*c == '.') continue;
    expected += *c;
    if (c[1] == '.' || c[1] == '\0') ++parts;
  }
  expected += std::string(static_cast<size_t>(4 - parts), '0');
  EXPECT_EQ(GetAppVersion(), expected);
}

}  // namespace
