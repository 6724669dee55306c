// Starts that fail, each run as the real program in a temporary
// installation: the exit status, the one plain line on standard error, and
// config.server afterwards (byte for byte as it was, or with only its port
// moved); then the start that works and says where it listens.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tessarin/server/tests/support/temp_install.h"
#include "testing/file_bytes.h"
#include "testing/shm_scope.h"

namespace {

namespace fs = std::filesystem;
using tessarin_test::TempInstall;
using Args = std::vector<std::string>;

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The lines of standard error that the program writes under its own name.
std::vector<std::string> OwnLines(const std::string& err) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = err.find('\n', begin)) != std::string::npos; begin = end + 1)
    if (err.compare(begin, 10, "Tessarin: ") == 0) lines.push_back(err.substr(begin, end - begin));
  return lines;
}

// Bytes no text editor would write: every byte value, NUL and line ends
// included.
std::string Garbage() {
  std::string bytes;
  for (int i = 0; i < 600; ++i) bytes += static_cast<char>((i * 167 + 13) % 256);
  return bytes;
}

enum class Setup { kNone, kHoldPort, kConfIsFolder, kConfUnreadable, kDumpIsFile, kWorkIsFile };

struct StartCase {
  const char* label;
  Args args;           // {DIR}: the installation
  std::string before;  // config.server; {PORT}: a free port
  Setup setup;
  int status;
  std::string line;  // {DIR}, {PORT}, {NEXT}; empty for none
  bool moves;        // the port moves to {NEXT}, every other byte stays
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

const char kSettings[] =
    "Tessarin.Endpoints = tcp -h 127.0.0.1 -p {PORT}\r\nIce.Default.Timeout=10000\r\n"
    "CHECK_SINGLE_INSTANCE=1\r\nLOG_LEVEL=2\r\nQV_URL=http://127.0.0.1:9/index.php?\r\n"
    "TIMINGSYNC_ON=0\r\n";
const char kNoPort[] = ": its first line does not end in \"-p PORT\" with a TCP port (1 to 65535)";
const char kExpected[] = "; it should read \"Tessarin.Endpoints = tcp -h 127.0.0.1 -p 11000\"";

class StartFailureTest : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override { ASSERT_EQ(install_.error(), ""); }

  std::string Fill(const std::string& text) const {
    return Replaced(Replaced(Replaced(text, "{DIR}", install_.dir()), "{PORT}",
                             std::to_string(install_.port())),
                    "{NEXT}", std::to_string(install_.port() + 1));
  }
  std::string Conf() const { return install_.dir() + "/conf/config.server"; }
  std::string Check() const { return install_.dir() + "/conf/config.check"; }

  // Prepares what the case needs; a listening socket for kHoldPort.
  int Prepare(const StartCase& c) {
    if (c.setup == Setup::kConfIsFolder) {
      fs::remove(Conf());
      fs::create_directory(Conf());
    } else {
      ts_testing::WriteBytes(Conf(), Fill(c.before));
    }
    if (c.setup == Setup::kConfUnreadable) ::chmod(Conf().c_str(), 0);
    if (c.setup == Setup::kDumpIsFile) ts_testing::WriteBytes(install_.dir() + "/Dump", "");
    if (c.setup == Setup::kWorkIsFile) ts_testing::WriteBytes(install_.dir() + "/afile", "");
    return c.setup == Setup::kHoldPort ? TempInstall::Listen(install_.port()) : -1;
  }

  ts_testing::ShmScope scope_;
  TempInstall install_;
};

TEST_P(StartFailureTest, EndsWithItsStatusOneLineAndNoSettingLost) {
  const StartCase& c = GetParam();
  if (c.setup == Setup::kConfUnreadable && ::geteuid() == 0) {
    GTEST_SKIP() << "root reads a file of mode 0";
  }
  const int held = Prepare(c);
  if (c.setup == Setup::kHoldPort) {
    ASSERT_GE(held, 0);
  }
  const std::string check_before = ts_testing::ReadBytes(Check());
  Args args;
  for (const auto& arg : c.args) args.push_back(Fill(arg));
  std::string out, err;
  EXPECT_EQ(install_.Run(install_.agent_path(), args, &out, &err), c.status) << out << err;
  if (held >= 0) ::close(held);
  ::chmod(Conf().c_str(), 0644);

  const std::vector<std::string> lines = OwnLines(err);
  if (!c.line.empty()) {
    EXPECT_EQ(lines, std::vector<std::string>{Fill(c.line)}) << err;
  } else {
    EXPECT_TRUE(lines.empty()) << err;
  }
  // Standard error is a file here: no colour codes, though TERM names a
  // colour terminal.
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  if (c.setup == Setup::kDumpIsFile) {
    const std::string start_error = install_.dir() + "/client_starterr.log";
    EXPECT_EQ(ts_testing::ReadBytes(start_error).rfind("cannot make report folder", 0), 0u);
    struct stat st;
    ASSERT_EQ(::stat(start_error.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  if (c.setup == Setup::kConfIsFolder) {
    EXPECT_TRUE(fs::is_directory(Conf()));
  } else if (c.moves) {
    EXPECT_EQ(ts_testing::ReadBytes(Conf()),
              Replaced(Fill(c.before), "-p " + std::to_string(install_.port()),
                       "-p " + std::to_string(install_.port() + 1)));
    EXPECT_EQ(ts_testing::ReadBytes(Check()),
              "ip=127.0.0.1\r\nport=" + std::to_string(install_.port() + 1) + "\r\nfinish=true");
  } else {
    EXPECT_EQ(ts_testing::ReadBytes(Conf()), Fill(c.before));
    EXPECT_EQ(ts_testing::ReadBytes(Check()), check_before);
  }
}

std::vector<StartCase> Cases() {
  const std::string conf = "{DIR}/conf/config.server";
  return {
      {"PortInUse", {"-c"}, kSettings, Setup::kHoldPort, 0,
       "Tessarin: port {PORT} is in use; the next start listens on {NEXT}", true},
      // TEST-NET-1: an address no machine of ours has.
      {"AddressNotBindable", {"-c"}, Replaced(kSettings, "127.0.0.1 -p", "192.0.2.1 -p"),
       Setup::kNone, 0,
       "Tessarin: cannot listen on 192.0.2.1:{PORT}: Cannot assign requested address; the next "
       "start listens on {NEXT}",
       true},
      {"DetachedPortInUse", {"-d"}, kSettings, Setup::kHoldPort, 0, "", true},
      {"Garbage", {"-c"}, Garbage(), Setup::kNone, 1,
       ("Tessarin: " + conf + ": its first line is not the Tessarin.Endpoints line" + kExpected +
        "; nothing changed"),
       false},
      // Without "-p" the last word is the address, which the port's reading
      // would take for port 127.
      {"NoPort", {"-c"}, Replaced(kSettings, " -p {PORT}", ""), Setup::kNone, 1,
       ("Tessarin: " + conf + kNoPort + kExpected + "; nothing changed"), false},
      // The port would be read as 60000, though the agent listens on {PORT}.
      {"OptionAfterThePort", {"-c"}, Replaced(kSettings, "{PORT}", "{PORT} -t 60000"),
       Setup::kNone, 1, ("Tessarin: " + conf + kNoPort + kExpected + "; nothing changed"), false},
      {"PortOutOfRange", {"-c"}, Replaced(kSettings, "{PORT}", "70000"), Setup::kNone, 1,
       ("Tessarin: " + conf + kNoPort + kExpected + "; nothing changed"), false},
      {"EndpointNotParsed", {"-c"}, Replaced(kSettings, "tcp -h", "tcpx -h"), Setup::kNone, 1,
       ("Tessarin: " + conf +
        ": Tessarin.Endpoints cannot be read (invalid object adapter endpoint `tcpx -h 127.0.0.1 "
        "-p {PORT}'); nothing changed"),
       false},
      {"ConfIsAFolder", {"-c"}, "", Setup::kConfIsFolder, 1,
       ("Tessarin: cannot read " + conf + ": it is not a plain file; nothing changed"),
       false},
      {"ConfUnreadable", {"-c"}, kSettings, Setup::kConfUnreadable, 1,
       ("Tessarin: cannot read " + conf + ": Permission denied; nothing changed"), false},
      {"NoCrashReports", {"-c"}, kSettings, Setup::kDumpIsFile, 0,
       "Tessarin: crash reporting cannot be set up: cannot make report folder {DIR}/Dump: Not a "
       "directory; the agent does not run without it",
       false},
      {"WorkFolderIsAFile", {"-c", "{DIR}/afile"}, kSettings, Setup::kWorkIsFile, 0,
       "Tessarin: cannot make the work folder {DIR}/afile: Not a directory", false},
      {"UnknownFlag", {"-x"}, kSettings, Setup::kNone, 2, "Tessarin: unknown flag -x", false},
      {"Help", {"--help"}, kSettings, Setup::kNone, 0, "", false},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFailureTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A start that works says where it listens once clients can call, leaves
// config.server as it was, and at its end removes its shared memory (the
// single-instance record, the heartbeat, the locks).
TEST(StartTest, ConsoleAgentSaysWhereItListens) {
  ts_testing::ShmScope scope;
  TempInstall install;
  ASSERT_EQ(install.error(), "");
  const std::string conf = ts_testing::ReadBytes(install.dir() + "/conf/config.server");
  const std::string output = install.dir() + "/agent.out";
  const pid_t pid = install.Start(install.agent_path(), {"-c"}, output);
  ASSERT_TRUE(install.WaitForAnswer(install.port()));
  ASSERT_TRUE(fs::exists(scope.FileOf("ServerInstanceOnce")));
  const std::string line = "listening on 127.0.0.1:" + std::to_string(install.port()) + "\n";
  std::string out = ts_testing::ReadBytes(output);
  for (int i = 0; i < 250 && out.find(line) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    out = ts_testing::ReadBytes(output);
  }
  EXPECT_NE(out.find(line), std::string::npos) << out;
  // By then config.check is whole.
  EXPECT_EQ(ts_testing::ReadBytes(install.dir() + "/conf/config.check"),
            "ip=127.0.0.1\r\nport=" + std::to_string(install.port()) + "\r\nfinish=true");
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ts_testing::ReadBytes(install.dir() + "/conf/config.server"), conf);
  const std::string prefix = fs::path(scope.FileOf("")).filename().string();
  for (const auto& entry : fs::directory_iterator("/dev/shm"))
    EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << entry.path();
}

}  // namespace
