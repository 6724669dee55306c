/*
 * Checks log filtering, the log files per severity and the colouring of standard error.
 * SetLogLevel sets a process-wide threshold that the QV_LOG macros test before their arguments are
 * evaluated, so the tests that raise it set it back to 0. CLogGuard::Init makes the log folder and
 * starts logging into it, and the guard goes out of scope before the files are read. The colour
 * test swaps descriptor 2 around that same lifetime.
 */
#include "tessarin/common/log_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "testing/file_bytes.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

class ThresholdTest : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { SetLogLevel(0); }
};

// Info counts as 0, warning as 1 and error as 2, and a line is written when its number is at least
// the threshold. At 1 the info line is dropped; at 3 none of the three appears.
TEST_P(ThresholdTest, WritesOnlyWhatTheThresholdAllows) {
  const int level = GetParam();
  SetLogLevel(level);
  EXPECT_EQ(GetLogLevel(), level);
  ts_testing::LogCapture log;
  QV_LOG_INFO << "info line";
  QV_LOG_WARNING << "warning line";
  QV_LOG_ERROR << "error line";
  EXPECT_EQ(log.Contains("info line"), level <= 0);
  EXPECT_EQ(log.Contains("warning line"), level <= 1);
  EXPECT_EQ(log.Contains("error line"), level <= 2);
}

INSTANTIATE_TEST_SUITE_P(Levels, ThresholdTest, ::testing::Values(0, 1, 2, 3));

// Counts its own evaluations, so a filtered log line that still ran its arguments would show in
// the total.
int Counted(int* calls) {
  ++*calls;
  return *calls;
}

TEST(LogMacroTest, FilteredArgumentsAreNotEvaluated) {
  int calls = 0;
  SetLogLevel(2);
  QV_LOG_INFO << Counted(&calls);
  QV_LOG_WARNING << Counted(&calls);
  EXPECT_EQ(calls, 0);
  {
    ts_testing::LogCapture log;
    QV_LOG_ERROR << "n=" << Counted(&calls);
    EXPECT_TRUE(log.Contains("n=1"));
  }
  EXPECT_EQ(calls, 1);
  SetLogLevel(0);
  // Inside an unbraced if/else the macro keeps the else with its own if.
  bool took_else = false;
  // The count is 1 here, so the else has to run. If it were bound to an if inside the macro, the
  // whole statement would be skipped and took_else would stay false.
  if (calls == 0)
    QV_LOG_INFO << "unreached";
  else
    took_else = true;
  EXPECT_TRUE(took_else);
}

// Keys a file by its name up to and including the first underscore. Names without one are skipped,
// and of two files with the same prefix the one visited last is kept.
std::map<std::string, std::string> LogFiles(const std::string& folder) {
  std::map<std::string, std::string> files;  // prefix -> file name
  for (auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    const size_t underscore = name.find('_');
    if (underscore != std::string::npos) files[name.substr(0, underscore + 1)] = name;
  }
  return files;
}

TEST(LogGuardTest, WritesPrivateFilesPerSeverity) {
  ts_testing::TempDir dir;
  const std::string folder = dir.Sub("log");
  {
    CLogGuard guard;
    ASSERT_EQ(guard.Init(folder, "QVCLI_AGENT", 50, "QVCLI_AGENT"), 0);
    QV_LOG_INFO << "first info";
    QV_LOG_WARNING << "first warning";
    QV_LOG_ERROR << "first error";
    google::FlushLogFiles(google::GLOG_INFO);
  }
  auto files = LogFiles(folder);
  ASSERT_EQ(files.count("INFO_"), 1u);
  // Warnings land in the file whose prefix is DEBUG_.
  ASSERT_EQ(files.count("DEBUG_"), 1u);
  ASSERT_EQ(files.count("ERROR_"), 1u);
  EXPECT_EQ(files.count("FATAL_"), 0u);
  for (const auto& [prefix, name] : files) {
    EXPECT_NE(name.find("QVCLI_AGENT"), std::string::npos) << name;
    struct stat st;
    ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  // The severity checks go one way: a lower severity must be missing from a higher file. Nothing
  // is asked about a higher one in a lower file, where glog by default writes it too.
  const std::string info = ts_testing::ReadBytes(folder + "/" + files["INFO_"]);
  EXPECT_NE(info.find("log_guard_test.cc"), std::string::npos);
  EXPECT_NE(info.find("first info"), std::string::npos);
  const std::string warn = ts_testing::ReadBytes(folder + "/" + files["DEBUG_"]);
  EXPECT_EQ(warn.find("first info"), std::string::npos);
  EXPECT_NE(warn.find("first warning"), std::string::npos);
  const std::string err = ts_testing::ReadBytes(folder + "/" + files["ERROR_"]);
  EXPECT_EQ(err.find("first warning"), std::string::npos);
  EXPECT_NE(err.find("first error"), std::string::npos);
}

TEST(LogGuardDeathTest, FatalGoesToItsOwnFile) {
  // "fast" forks without re-running the test, so the child logs into this folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  ts_testing::TempDir dir;
  const std::string folder = dir.Sub("log");
  // The block runs in a forked child. If Init failed there, the child would not die and the test
  // would fail. The files outlast the child, so the parent can read them afterwards.
  EXPECT_DEATH(
      {
        CLogGuard guard;
        if (guard.Init(folder, "QVCLI_AGENT", 50, "QVCLI_AGENT") == 0) LOG(FATAL) << "last words";
      },
      "last words");
  auto files = LogFiles(folder);
  ASSERT_EQ(files.count("FATAL_"), 1u);
  EXPECT_NE(ts_testing::ReadBytes(folder + "/" + files["FATAL_"]).find("last words"), std::string::npos);
}

// What a warning looks like on standard error when that is `fd`: Init runs
// with fd 2 on `fd`, then fd 2 is put back and `read_end` drained.
std::string WarningSeenThrough(int fd, int read_end) {
  ts_testing::TempDir dir;
  // Keeps the real standard error open under another number, so that it can be put back.
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  {
    CLogGuard guard;
    if (guard.Init(dir.Sub("log"), "QVCLI_AGENT", 50, "QVCLI_AGENT") == 0)
      QV_LOG_WARNING << "seen on stderr";
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fd);
  ::fcntl(read_end, F_SETFL, O_NONBLOCK);
  std::string seen;
  char buffer[4096];
  // The warning was written before this loop starts, so it has to fit in the buffer of the pipe or
  // terminal. As read_end is non-blocking, read ends the loop with 0 or an error instead of
  // waiting for more.
  for (ssize_t n; (n = ::read(read_end, buffer, sizeof(buffer))) > 0;) seen.append(buffer, n);
  ::close(read_end);
  return seen;
}

// The test runs with TERM set to a colour terminal (see CMakeLists.txt), so
// only the kind of descriptor decides.
TEST(LogGuardTest, ColoursStderrOnlyOnATerminal) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The helper closes both descriptors it is given, here and for the terminal below, so the test
  // closes neither.
  const std::string piped = WarningSeenThrough(pipe_fds[1], pipe_fds[0]);
  EXPECT_NE(piped.find("seen on stderr"), std::string::npos) << piped;
  EXPECT_EQ(piped.find('\x1b'), std::string::npos) << piped;

  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string on_terminal = WarningSeenThrough(slave, master);
  EXPECT_NE(on_terminal.find("seen on stderr"), std::string::npos) << on_terminal;
  EXPECT_NE(on_terminal.find("\x1b["), std::string::npos) << on_terminal;
}

TEST(LogGuardTest, MissingParentFails) {
  ts_testing::TempDir dir;
  CLogGuard guard;
  // Init doesn't make missing parents, so the absent folder "no" makes it fail. A regular file in
  // the folder's place fails as well.
  EXPECT_EQ(guard.Init(dir.Sub("no/log"), "QVCLI_AGENT", 50, "QVCLI_AGENT"), -1);
  std::ofstream(dir.Sub("file")) << "x";
  EXPECT_EQ(guard.Init(dir.Sub("file"), "QVCLI_AGENT", 50, "QVCLI_AGENT"), -1);
}

}  // namespace
