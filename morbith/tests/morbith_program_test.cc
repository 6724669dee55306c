// The built Morbith program, copied into a folder of its own with its job
// and its log settings, against the fake platform on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/fake_platform.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Runs `program` with `args` and waits for it, `limit` at most (then it is
// killed). The exit code, or -1 when it did not exit by itself.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::chrono::milliseconds limit) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder holding a copy of the program, as an installation has it.
class Installed {
 public:
  Installed() {
    const char* built = std::getenv("TS_MORBITH");
    if (!built) return;
    std::filesystem::copy_file(built, program());
  }
  std::string program() const { return dir_.Sub("Morbith"); }
  const ts_testing::TempDir& dir() const { return dir_; }

  // Everything the program wrote to its log files.
  std::string Log() const {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Sub("Log"), ec))
      all += ts_testing::ReadBytes(entry.path().string());
    return all;
  }

 private:
  ts_testing::TempDir dir_;
};

TEST(MorbithProgramTest, DownloadsTheJobAndEnds) {
  Installed installed;
  ASSERT_TRUE(std::filesystem::exists(installed.program())) << "TS_MORBITH is not set";
  ts_testing::FakePlatform fake;
  const std::string body(1 << 20, 'm');
  fake.SetPathReply("/dl/setup.deb", ts_testing::ScriptedReply::Text(body));
  const std::string save = installed.dir().Sub("下载");
  ASSERT_TRUE(ts_testing::WriteBytes(installed.dir().Sub("Morbith.json"),
                                     R"({"Url": ")" + fake.Url() + R"(/dl/setup.deb", "SavePath": ")" +
                                         save + R"("})"));
  ASSERT_TRUE(ts_testing::WriteBytes(installed.dir().Sub("Morbith.cfg"),
                                     "[Log]\r\nLogToMode=File\r\nLogOutLevel=Debug\r\n"));
  EXPECT_EQ(RunProgram(installed.program(), {"Quillon 升级"}, 60s), 0);
  EXPECT_EQ(ts_testing::ReadBytes(save + "/setup.deb"), body);
  const std::string log = installed.Log();
  for (const char* line : {"\tDebug\tTfrmUpgrade.FormShow", " TfrmUpgrade.Run",
                           "\tDebug\t正在下载安装文件…", "\tEnterMethod\tDownSetUpFile"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(MorbithProgramTest, WithoutAJobItEndsAtOnce) {
  Installed installed;
  ASSERT_TRUE(std::filesystem::exists(installed.program())) << "TS_MORBITH is not set";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunProgram(installed.program(), {}, 30s), 0);
  // The program's start-up alone, under the sanitizers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

}  // namespace
