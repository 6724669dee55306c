// The built Quillon: one instance per user, no window without the document
// library, the "start" record, and the end the upgrade library asks for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/quillon/biz/tests/web_site.h"
#include "testing/file_bytes.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"

// Handed to posix_spawn, so a started program sees the variables that Installed has set in this
// process. Installed must therefore be constructed before Start is called.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ts_testing::ScriptedReply;

// A copy of the program in a folder of its own, as an installation has it,
// with its data folder and key folder beside it.
class Installed {
 public:
  explicit Installed(bool with_library = true) {
    const char* program = std::getenv("TS_QUILLON");
    const char* library = std::getenv("TS_WYVREL");
    // Without both variables nothing is copied, so ok() is false and the test stops at its ASSERT
    // with a message naming them.
    if (!program || !library) return;
    fs::create_directories(dir_.Sub("bin"));
    fs::copy_file(program, Program());
    if (with_library) fs::copy_file(library, dir_.Sub("bin/libwyvrel.so"));
    ::setenv("XDG_DATA_HOME", dir_.Sub("data").c_str(), 1);
    ::setenv("TS_PROTECT_KEY_DIR", dir_.Sub("key").c_str(), 1);
    quillon_test::WebSite::Get().fake().SetPathReply("/api/statistics/common/",
                                                     ScriptedReply::Json("{}"));
    // The fake site is shared by the tests in this process, so old requests are dropped and
    // Starts() counts only this installation's records.
    quillon_test::WebSite::Get().fake().ClearRequests();
  }
  // Ends the programs that Wait has not already collected. Each is killed and then waited for
  // without a limit, so none still runs from the folder when dir_ is destroyed afterwards.
  ~Installed() {
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("TS_PROTECT_KEY_DIR");
  }

  bool ok() const { return fs::exists(Program()); }
  std::string Program() const { return dir_.Sub("bin/Quillon"); }
  std::string Path(const std::string& name) const { return dir_.Sub("bin/" + name); }
  std::string DataDir() const { return dir_.Sub("data/Quillon"); }

  // Starts the program, its standard error into `stderr_file`.
  pid_t Start(const std::string& stderr_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is opened on the file in the child only, so the test's own standard error stays
    // where it was.
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = Program();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting pid, so a failure is turned into -1
    // here. Such a pid is not recorded, which matters because kill(-1) would signal every process
    // it may reach.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) started_.push_back(pid);
    return pid;
  }
  // The exit code, or -1 when it did not end by itself within `limit`.
  int Wait(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG a result of 0 means that the child is still running, so the loop looks again
    // every 20 ms.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      // The pid stays in started_ after a timeout, so the destructor still kills and collects the
      // program.
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(20ms);
    }
    // A collected pid may be given to another process, so it must not be left for the destructor
    // to kill.
    std::erase(started_, pid);
    // An end by a signal also gives -1, so a crash never looks like an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Running(pid_t pid) const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

 private:
  ts_testing::TempDir dir_;
  std::vector<pid_t> started_;
};

// The "start" records the fake has had so far.
std::vector<ts_testing::RecordedRequest> Starts() {
  std::vector<ts_testing::RecordedRequest> starts;
  for (const auto& r : quillon_test::WebSite::Get().fake().Requests())
    if (r.Field("Opt") == "start") starts.push_back(r);
  return starts;
}

// Polls because the records come from another process. It waits for at least `count` records, so a
// test that needs an exact number checks the size itself.
bool WaitForStarts(size_t count, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (Starts().size() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The fixture's members outlive the locals of a test body, so Installed has ended its programs
// before the scope and the output folder go.
class ProgramTest : public testing::Test {
 protected:
  ts_testing::ShmScope scope_{"quillon"};
  ts_testing::TempDir out_;
};

TEST_F(ProgramTest, WithoutTheDocumentLibraryItEndsBeforeAnyWindow) {
  Installed installed(false);
  ASSERT_TRUE(installed.ok()) << "TS_QUILLON and TS_WYVREL are not set";
  const pid_t pid = installed.Start(out_.Sub("stderr"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(installed.Wait(pid, 60s), 1);
  const std::string log = ts_testing::ReadBytes(out_.Sub("stderr"));
  EXPECT_NE(log.find("Quillon: Library not found: " + installed.Path("libwyvrel.so")),
            std::string::npos)
      << log;
  // Neither the settings nor the "start" record came: no window did.
  EXPECT_TRUE(Starts().empty());
  // The data folder is missing because the program returns from making its singletons, before it
  // reaches the settings.
  EXPECT_FALSE(fs::exists(installed.DataDir()));
}

// No Config.yaml is written, so the program finds no version in its settings and the record
// carries "[unknown]".
TEST_F(ProgramTest, ASecondInstanceEndsAtOnceAndTheFirstRunsOnWithoutAVersion) {
  Installed installed;
  ASSERT_TRUE(installed.ok()) << "TS_QUILLON and TS_WYVREL are not set";
  const pid_t first = installed.Start(out_.Sub("first"));
  ASSERT_GT(first, 0);
  // The first program sends its record only after it has taken the instance lock. Without this
  // wait the second could win the lock and the roles would be swapped.
  ASSERT_TRUE(WaitForStarts(1)) << ts_testing::ReadBytes(out_.Sub("first"));
  EXPECT_EQ(Starts()[0].Field("ver"), "[unknown]");
  EXPECT_EQ(Starts()[0].Field("logtype"), "Quillon");
  EXPECT_EQ(Starts()[0].Field("LogonUserName"), "[NoLogon]");

  const pid_t second = installed.Start(out_.Sub("second"));
  ASSERT_GT(second, 0);
  EXPECT_EQ(installed.Wait(second, 60s), 0);
  // The program's own messages begin with its name, so only that prefix is ruled out, and other
  // output on standard error does not fail the test.
  EXPECT_EQ(ts_testing::ReadBytes(out_.Sub("second")).find("Quillon:"), std::string::npos);
  // Gives a stray record from the second program time to arrive before the count is checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Starts().size(), 1u);
  EXPECT_TRUE(installed.Running(first));
}

TEST_F(ProgramTest, ANewerPublishedVersionEndsTheProgramInOrder) {
  Installed installed;
  ASSERT_TRUE(installed.ok()) << "TS_QUILLON and TS_WYVREL are not set";
  auto& fake = quillon_test::WebSite::Get().fake();
  fake.SetPathReply("/published", ScriptedReply::Json(
      R"({"Version":"3.0","Url":"http://127.0.0.1:1/Quillon-3.0.run"})"));
  // Version 2.5 is older than the published 3.0, which makes the upgrade due, and it is also the
  // value expected in the "start" record.
  ts_testing::WriteBytes(installed.Path("Config.yaml"),
                         "setup: {version: '2.5'}\napp: {noTriggerSync: true}\n");
  // The check address is built from the fake's own URL, so the version comes from the reply set
  // above.
  ts_testing::WriteBytes(installed.Path("Morbith.cfg"), "[Upgrade]\r\nCheckUrl=" + fake.Url() +
                                                            "/published\r\nSavePath=setup\r\n");
  // A small script takes the place of the upgrade program and creates the file "ran" beside
  // itself. It needs the executable bit set below to be started.
  ts_testing::WriteBytes(installed.Path("Morbith"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  ::chmod(installed.Path("Morbith").c_str(), 0755);

  const pid_t pid = installed.Start(out_.Sub("stderr"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(installed.Wait(pid, 60s), 0);
  const std::string log = ts_testing::ReadBytes(out_.Sub("stderr"));
  // The last of these lines is logged by main after its message loop has returned, so finding it
  // shows the normal end and not the error path, which returns 1.
  for (const char* line : {"主窗体销毁开始：(", "主窗体销毁完成：(", "程序结束：("})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_TRUE(WaitForStarts(1));
  EXPECT_EQ(Starts()[0].Field("ver"), "2.5");
  // The script is a process of its own and may finish after the program has ended, so the file
  // gets up to 250 × 20 ms, or 5 seconds, to appear.
  for (int i = 0; i < 250 && !fs::exists(installed.Path("ran")); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(fs::exists(installed.Path("ran")));
}

}  // namespace
