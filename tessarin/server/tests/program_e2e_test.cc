// The program's modes run for real in a temporary installation: what the
// launcher starts and with which arguments, what the detached agent keeps
// open, and that help and refused command lines print the modes and start
// nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tessarin/server/launcher.h"
#include "tessarin/server/tests/support/temp_install.h"
#include "testing/file_bytes.h"
#include "testing/shm_scope.h"

namespace {

using tessarin_test::TempInstall;
using Args = std::vector<std::string>;

// Gives each test its own installation. A message from install_ fails SetUp, and the test body is
// then skipped. The member order matters: scope_ is built before install_ and destroyed after it.
class ProgramE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(install_.error(), ""); }

  ts_testing::ShmScope scope_;
  TempInstall install_;
};

TEST_F(ProgramE2eTest, LauncherStartsDetachedAgentAndWatcherAndExits) {
  std::string out;
  ASSERT_EQ(install_.Run(install_.agent_path(), {}, &out), 0);
  // The whole output is compared, so the order is part of the rule: agent first, then watcher,
  // with no folder argument when none was given.
  EXPECT_EQ(out, "ExecuteCommandNoWait:" + install_.agent_path() + " -d success!\n" +
                     "ExecuteCommandNoWait:" + install_.watcher_path() + " -w success!\n");
  // The launcher has already exited here and the two programs run on their own, so their pids have
  // to be waited for.
  const pid_t agent = install_.WaitForPid(install_.agent_path());
  const pid_t watcher = install_.WaitForPid(install_.watcher_path());
  ASSERT_GT(agent, 0);
  ASSERT_GT(watcher, 0);
  EXPECT_EQ(TempInstall::CommandLine(agent), (Args{install_.agent_path(), "-d"}));
  EXPECT_EQ(TempInstall::CommandLine(watcher), (Args{install_.watcher_path(), "-w"}));
  // A process whose session id equals its own pid leads its session. Both have thus left the
  // launcher's session, and the end of its terminal does not take them along.
  EXPECT_EQ(::getsid(agent), agent);
  EXPECT_EQ(::getsid(watcher), watcher);
  ASSERT_TRUE(install_.WaitForAnswer(install_.port()));
  EXPECT_EQ(install_.WaitForCheckFile(),
            "ip=127.0.0.1\r\nport=" + std::to_string(install_.port()) + "\r\nfinish=true");
}

// A folder as the user might type it after -p, and the form in which it must reach the agent.
struct FolderCase {
  const char* label;
  const char* given;     // below the installation folder
  const char* received;  // what the agent gets, below the same folder
};

class LauncherFolderTest : public ProgramE2eTest,
                           public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LauncherFolderTest, AgentGetsTheFolderAsOneArgumentWithOneFinalSlash) {
  install_.WriteServerConf(install_.port(), false);
  const std::string given = install_.dir() + "/" + GetParam().given;
  const std::string received = install_.dir() + "/" + GetParam().received;
  std::string out;
  ASSERT_EQ(install_.Run(install_.agent_path(), {"-p", given}, &out), 0);
  const pid_t agent = install_.WaitForPid(install_.agent_path());
  ASSERT_GT(agent, 0) << out;
  // The argument list is compared entry by entry, which shows that a blank does not split the
  // folder: "my work" arrives as the single third argument ending in "my work/". The printed line
  // is different, as CommandText puts quotes around such an argument for the reader.
  EXPECT_EQ(TempInstall::CommandLine(agent), (Args{install_.agent_path(), "-d", received}));
  EXPECT_NE(out.find(tessarin::CommandText({install_.agent_path(), "-d", received}) + " success!"),
            std::string::npos)
      << out;
  ASSERT_TRUE(install_.WaitForAnswer(install_.port()));
  // Looked at only after the agent has answered, so by the time it serves, its work folder must
  // exist.
  EXPECT_TRUE(std::filesystem::is_directory(received));
}

// A missing final slash is added and a present one is not doubled, so the first two rows end in
// the same "work/".
INSTANTIATE_TEST_SUITE_P(Cases, LauncherFolderTest,
                         ::testing::Values(FolderCase{"NoSlash", "work", "work/"},
                                           FolderCase{"Slash", "work/", "work/"},
                                           FolderCase{"Blank", "my work", "my work/"}),
                         [](const auto& info) { return std::string(info.param.label); });

struct RefusedCase {
  const char* label;
  Args args;
  int status;
  const char* first_line;  // of what it prints: the problem, or the usage line
  bool on_stderr;
};

class RefusedCommandLineTest : public ProgramE2eTest,
                               public ::testing::WithParamInterface<RefusedCase> {};

// The modes are printed, and nothing is started.
TEST_P(RefusedCommandLineTest, PrintsTheModesAndStartsNothing) {
  std::string out, err;
  EXPECT_EQ(install_.Run(install_.agent_path(), GetParam().args, &out, &err, 10000),
            GetParam().status);
  const std::string& shown = GetParam().on_stderr ? err : out;
  EXPECT_EQ(GetParam().on_stderr ? out : err, "");
  EXPECT_EQ(shown.substr(0, shown.find('\n')), GetParam().first_line);
  for (const char* mode : {"\n  -c [DIR] ", "\n  -d [DIR] ", "\n  -w ", "\n  (no flag) "})
    EXPECT_NE(shown.find(mode), std::string::npos) << mode << " in " << shown;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(install_.Pids(install_.agent_path()).empty());
  EXPECT_TRUE(install_.Pids(install_.watcher_path()).empty());
  EXPECT_FALSE(std::filesystem::exists(install_.dir() + "/log"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommandLineTest,
    ::testing::Values(
        RefusedCase{"H", {"-h"}, 0, "usage: Tessarin [-c [DIR] | -d [DIR] | -w | -p DIR | -h]", false},
        RefusedCase{"Unknown", {"-x"}, 2, "Tessarin: unknown flag -x", true},
        RefusedCase{"FlagAsFolder", {"-c", "-c"}, 2,
                    "Tessarin: '-c' is not taken for a folder after -c: it looks like a flag "
                    "(write ./-c for a folder of that name)",
                    true},
        RefusedCase{"DaemonTwoFolders", {"-d", "/a", "/b"}, 2,
                    "Tessarin: -d takes one folder; put a folder with blanks in quotes", true},
        RefusedCase{"LauncherNoFolder", {"-p"}, 2, "Tessarin: -p needs a folder", true}),
    [](const auto& info) { return std::string(info.param.label); });

// With stdout and stderr closed, the next file the agent opened would take
// descriptor 1 or 2; the detached agent keeps them open on /dev/null.
TEST_F(ProgramE2eTest, DetachedAgentKeepsStdoutAndStderrOnNull) {
  const std::string output = install_.dir() + "/agent.out";
  // The agent is started with its output going to a real file. Finding /dev/null on descriptors 1
  // and 2 afterwards therefore shows that the agent moved them itself.
  const pid_t agent = install_.Start(install_.agent_path(), {"-d"}, output);
  ASSERT_GT(agent, 0);
  ASSERT_TRUE(install_.WaitForAnswer(install_.port()));
  EXPECT_EQ(TempInstall::DescriptorTarget(agent, 1), "/dev/null");
  EXPECT_EQ(TempInstall::DescriptorTarget(agent, 2), "/dev/null");
}

// Counterpart of the test above: with -c the same start leaves both descriptors on the file, so
// console output is not lost.
TEST_F(ProgramE2eTest, ConsoleAgentKeepsItsStandardHandles) {
  const std::string output = install_.dir() + "/agent.out";
  const pid_t agent = install_.Start(install_.agent_path(), {"-c"}, output);
  ASSERT_GT(agent, 0);
  ASSERT_TRUE(install_.WaitForAnswer(install_.port()));
  EXPECT_EQ(TempInstall::DescriptorTarget(agent, 1), output);
  EXPECT_EQ(TempInstall::DescriptorTarget(agent, 2), output);
}

// Run from the watcher's file with the agent's file missing, the launcher
// reports the failed start and still exits with 0.
TEST_F(ProgramE2eTest, MissingAgentIsReportedAsFailedStart) {
  install_.WriteServerConf(install_.port(), false);
  // The watcher's file can still act as launcher, since the mode comes from the arguments and the
  // agent's path is worked out from the program's own path. Only the agent's start fails.
  std::filesystem::remove(install_.agent_path());
  std::string out;
  EXPECT_EQ(install_.Run(install_.watcher_path(), {}, &out), 0);
  EXPECT_NE(out.find("ExecuteCommandNoWait:" + install_.agent_path() + " -d failed!"),
            std::string::npos)
      << out;
}

// An empty command names no program, and it must give false just like a path that does not exist.
TEST(ExecuteCommandNoWaitTest, MissingExecutableReportsFalse) {
  EXPECT_FALSE(ExecuteCommandNoWait({"/nonexistent/Tessarin", "-d"}));
  EXPECT_FALSE(ExecuteCommandNoWait({}));
}

}  // namespace
