/*
 * Checks that a fatal signal or std::terminate leaves exactly one report folder and that the
 * process still dies of the signal. Deadly cases run in a forked child, which installs the handler
 * and crashes, while the parent reads the wait status and then the child's files info, stack and
 * maps. The other cases run in the test process itself. Installation belongs to the process, not
 * to the fixture, so a test that installs here must uninstall before it ends.
 */
#include "platform/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A folder that cannot be opened gives an empty list through `ec`. The order of entries is
// unspecified, so callers check the count before using the first one.
std::vector<fs::path> Reports(const std::string& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_directory()) found.push_back(entry.path());
  return found;
}

// Matches whole lines: the newline put before `text` lets its first line match too, and "app=Tess"
// is not found in "app=Tessarin\n".
bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Runs `body` in a forked child and gives its wait status.
int StatusOfChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A body that returns must not fall back into the test runner; _exit also skips the exit
    // handlers and buffered output inherited through fork.
    body();
    ::_exit(0);
  }
  // Zero reads as a normal exit, so a wait that fails cannot pass for a death by signal.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Each test has its own temporary folder, so the reports counted in it come from that test alone.
class CrashTest : public ::testing::Test {
 protected:
  ts_platform::CrashSetup Setup() const { return {"Tessarin", "V1000", dir_.Sub("Dump")}; }
  void ExpectFullReport(const fs::path& report) {
    // Masking with perms::all leaves the nine permission bits, which must be exactly 0700.
    EXPECT_EQ(fs::status(report).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(ts_testing::ReadBytes((report / "stack").string()).empty());
    const std::string maps = ts_testing::ReadBytes((report / "maps").string());
    ts_platform::SetExecutablePathForTesting("");
    // A forked child runs the same binary as its parent, so the parent's executable path must
    // appear among the child's mappings.
    EXPECT_NE(maps.find(ts_platform::ExecutablePath()), std::string::npos);
  }

  ts_testing::TempDir dir_;
};

// `raise_it` is a plain function pointer, so a lambda used here cannot capture. `label` becomes
// part of the test name and must be unique.
struct SignalCase {
  const char* label;
  int signal;
  void (*raise_it)();
};

class CrashSignalTest : public CrashTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CrashSignalTest, FatalSignalWritesReportThenDiesOfIt) {
  const SignalCase c = GetParam();
  const int status = StatusOfChild([this, c] {
    // Exit codes tell which step went wrong: 10 when installing fails, 11 when the signal does not
    // kill, 12 when the page cannot be mapped.
    if (!ts_platform::CrashInstall(Setup())) ::_exit(10);
    ts_platform::CrashAddProperty("DumpType", "crash");
    c.raise_it();
    ::_exit(11);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), c.signal);
  const auto reports = Reports(dir_.Sub("Dump"));
  // Stops the test here on another count, since reports[0] is read next.
  ASSERT_EQ(reports.size(), 1u);
  const std::string info = ts_testing::ReadBytes((reports[0] / "info").string());
  EXPECT_TRUE(HasLine(info, "app=Tessarin")) << info;
  EXPECT_TRUE(HasLine(info, "version=V1000")) << info;
  EXPECT_TRUE(HasLine(info, "reason=signal")) << info;
  // HasLine does not fit because more text follows the number. The space after it keeps signal 1
  // from matching a line for signal 11.
  EXPECT_NE(info.find("\nsignal=" + std::to_string(c.signal) + " "), std::string::npos) << info;
  EXPECT_TRUE(HasLine(info, "DumpType=crash")) << info;
  ExpectFullReport(reports[0]);
}

// A real fault, not a raised signal: a write to a page without access.
void WriteToNoAccessPage() {
  // The page is mapped but allows no access, so the store faults at a valid mapping; volatile
  // keeps the compiler from dropping that store.
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) ::_exit(12);
  *static_cast<volatile int*>(page) = 1;
}

// The last argument names each case by its label, which keeps the two SIGSEGV cases apart.
INSTANTIATE_TEST_SUITE_P(
    Signals, CrashSignalTest,
    ::testing::Values(SignalCase{"Segv", SIGSEGV, [] { ::raise(SIGSEGV); }},
                      SignalCase{"NoAccessWrite", SIGSEGV, WriteToNoAccessPage},
                      SignalCase{"Bus", SIGBUS, [] { ::raise(SIGBUS); }},
                      SignalCase{"Fpe", SIGFPE, [] { ::raise(SIGFPE); }},
                      SignalCase{"Ill", SIGILL, [] { ::raise(SIGILL); }},
                      SignalCase{"Abort", SIGABRT, [] { std::abort(); }}),
    [](const auto& info) { return std::string(info.param.label); });

// std::terminate while an exception is being handled, as for one that
// leaves a noexcept function.
void TerminateWhileHandling() {
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    // Called inside the catch block, where the exception is still current and a terminate handler
    // can reach its text.
    std::terminate();
  }
}

TEST_F(CrashTest, TerminateWritesOneReportWithTheExceptionText) {
  const int status = StatusOfChild([this] {
    if (!ts_platform::CrashInstall(Setup())) ::_exit(10);
    TerminateWhileHandling();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const auto reports = Reports(dir_.Sub("Dump"));
  // The child dies of SIGABRT, which gets a report of its own in the Abort case; a count of one
  // shows that this death is not reported twice.
  ASSERT_EQ(reports.size(), 1u);
  const std::string info = ts_testing::ReadBytes((reports[0] / "info").string());
  EXPECT_TRUE(HasLine(info, "reason=terminate")) << info;
  EXPECT_TRUE(HasLine(info, "what=boom")) << info;
  ExpectFullReport(reports[0]);
}

TEST_F(CrashTest, ReportOnRequestCarriesProperties) {
  struct sigaction before = {};
  // A null new action only reads the current one, kept to compare with after uninstalling.
  ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &before), 0);
  ASSERT_TRUE(ts_platform::CrashInstall(Setup())) << ts_platform::CrashLastError();
  EXPECT_TRUE(ts_platform::CrashAddProperty("DumpType", "first"));
  EXPECT_TRUE(ts_platform::CrashAddProperty("DumpType", "user trigger dump"));
  std::string first, second;
  ASSERT_TRUE(ts_platform::CrashGenerateReport(&first));
  ASSERT_TRUE(ts_platform::CrashGenerateReport(&second));
  // Two requests in quick succession must not share a folder, or the second would overwrite the
  // first.
  EXPECT_NE(first, second);
  EXPECT_TRUE(ts_platform::CrashUninstall());

  struct sigaction after = {};
  ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &after), 0);
  EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);

  EXPECT_EQ(Reports(dir_.Sub("Dump")).size(), 2u);
  const std::string info = ts_testing::ReadBytes(first + "/info");
  EXPECT_TRUE(HasLine(info, "reason=request")) << info;
  EXPECT_TRUE(HasLine(info, "DumpType=user trigger dump")) << info;
  // Setting a name again replaces its value instead of adding a second line.
  EXPECT_EQ(info.find("DumpType=first"), std::string::npos);
  EXPECT_TRUE(HasLine(info, "pid=" + std::to_string(::getpid()))) << info;
  ExpectFullReport(first);
}

TEST_F(CrashTest, CallsFailWithReadableReasons) {
  // Relies on nothing being installed yet, so these checks come before the successful install
  // below.
  EXPECT_FALSE(ts_platform::CrashGenerateReport());
  EXPECT_NE(ts_platform::CrashLastError().find("not installed"), std::string::npos);
  EXPECT_FALSE(ts_platform::CrashUninstall());
  EXPECT_FALSE(ts_platform::CrashInstallThread());

  EXPECT_FALSE(ts_platform::CrashInstall({"Tessarin", "V1", dir_.Sub("missing/parent/Dump")}));
  EXPECT_NE(ts_platform::CrashLastError().find("missing/parent/Dump"), std::string::npos);
  EXPECT_FALSE(ts_platform::CrashInstall({std::string(500, 'a'), "V1", dir_.Sub("Dump")}));
  EXPECT_FALSE(ts_platform::CrashInstall({"Tessarin", "V1", ""}));

  // Also shows that the refused installs left nothing behind, since a second install over a live
  // one fails, as the next call checks.
  ASSERT_TRUE(ts_platform::CrashInstall(Setup()));
  EXPECT_FALSE(ts_platform::CrashInstall(Setup()));
  EXPECT_NE(ts_platform::CrashLastError().find("already"), std::string::npos);
  // The refused second install must leave the first in place, so there is still something to
  // uninstall.
  EXPECT_TRUE(ts_platform::CrashUninstall());
}

TEST_F(CrashTest, PropertiesAreBoundedAndSingleLine) {
  // Info holds one name=value pair per line, so a '=' in a name or a newline in a value would make
  // it ambiguous.
  EXPECT_FALSE(ts_platform::CrashAddProperty("", "x"));
  EXPECT_FALSE(ts_platform::CrashAddProperty("a=b", "x"));
  EXPECT_FALSE(ts_platform::CrashAddProperty("Name", "two\nlines"));
  EXPECT_FALSE(ts_platform::CrashAddProperty(std::string(64, 'n'), "x"));
  EXPECT_FALSE(ts_platform::CrashAddProperty("Name", std::string(256, 'v')));
  // The table is process-wide, so earlier tests may hold slots: once it
  // is full every new name is refused, and a held name can still change.
  int added = 0;
  bool full = false;
  // Twenty new names are more than the 16 that may fit, so at least the last ones must be refused.
  for (int i = 0; i < 20; ++i) {
    const bool ok = ts_platform::CrashAddProperty("P" + std::to_string(i), "v");
    EXPECT_FALSE(ok && full) << i;
    full |= !ok;
    added += ok;
  }
  EXPECT_TRUE(full);
  EXPECT_LE(added, 16);
  EXPECT_NE(ts_platform::CrashLastError().find("too many"), std::string::npos);
  // P0 was tried first and so holds a slot; replacing its value needs no new one.
  EXPECT_TRUE(ts_platform::CrashAddProperty("P0", "replaced"));
}

TEST_F(CrashTest, ThreadInstallWorksOnceInstalled) {
  ASSERT_TRUE(ts_platform::CrashInstall(Setup()));
  bool ok = false;
  std::thread worker([&ok] { ok = ts_platform::CrashInstallThread(); });
  // The join makes the worker's write to `ok` visible before it is read.
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(ts_platform::CrashUninstall());
}

}  // namespace
