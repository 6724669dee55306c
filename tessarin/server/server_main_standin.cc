// STAND-IN for the agent's start, until the agent application and its
// servant take its place: this file goes, and their ServerMain comes in.
//
// It does what the watcher and the process tests rely on: the work
// directory, the single-instance check when config.server asks for it, a
// default config.server, the adapter "Tessarin" serving the test stub
// servant as "qvAgent" (shutdown ends it), the heartbeat record (1 at
// start, the time at every stamped operation), and config.check once it
// serves. No crash reporting, no log, no port change on failure.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include <Ice/Ice.h>

#include "platform/textfile.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/server/heartbeat.h"
#include "tessarin/server/server_codes.h"
#include "tessarin/server/server_main.h"
#include "tessarin/server/single_instance.h"
#include "tessarin/server/tests/support/stub_servant.h"

namespace {

constexpr size_t kMaxWorkDir = 1023;
constexpr int kDefaultPort = 11000;

// kInstanceHeld to go on; else the exit code.
int TakeSingleInstance(int* exit_code) {
  int result = CheckSingleInstance();
  if (result == tessarin::kInstanceStale || result == tessarin::kInstanceBadRecord) {
    result = CheckSingleInstance();
    if (result != tessarin::kInstanceHeld) result = tessarin::kInstanceNoMapping;
  }
  *exit_code = result == tessarin::kInstanceRunning ? 0 : -1;
  return result;
}

void WriteCheckFile(const std::string& exe_dir) {
  const int port = ReadServerPort(exe_dir);
  if (port < 0) return;
  ts_platform::WriteTextFile(exe_dir + "/conf/config.check",
                             "ip=" + GetServerIP() + "\nport=" + std::to_string(port) +
                                 "\nfinish=true");
}

int Serve(int argc, char** argv, const std::string& conf, const std::string& exe_dir) {
  try {
    Ice::CtrlCHandler ctrl_c;
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->load(conf);
    Ice::CommunicatorHolder ice(argc, argv, init);
    ctrl_c.setCallback([&ice](int) { ice->shutdown(); });

    auto adapter = ice->createObjectAdapter("Tessarin");
    tessarin::HeartbeatRecord beat;
    if (beat.OpenOrCreate()) beat.Write(tessarin::kHeartbeatStarted);
    tessarin_test::StubTessarin::Options options;
    options.stamp = [&beat] { beat.Write(static_cast<int64_t>(std::time(nullptr))); };
    options.shutdown_ends_communicator = true;
    adapter->add(std::make_shared<tessarin_test::StubTessarin>(options),
                 Ice::stringToIdentity("qvAgent"));
    adapter->activate();
    WriteCheckFile(exe_dir);
    ice->waitForShutdown();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "exception:%s\n", e.what());
    return 1;
  }
}

}  // namespace

int ServerMain(int argc, char** argv) {
  if (argc == 3) {
    const std::string folder = std::string(argv[2]).substr(0, kMaxWorkDir);
    SetWorkPath(folder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return 0;
  }
  const std::string exe_dir = GetExeDir();
  const std::string conf = exe_dir + "/conf/config.server";
  if (HasSingleInstanceKey(conf)) {
    int exit_code = 0;
    if (TakeSingleInstance(&exit_code) != tessarin::kInstanceHeld) return exit_code;
  }
  struct stat st;
  if (::stat(conf.c_str(), &st) != 0 && GenServerConf(exe_dir, kDefaultPort) != 0) return -1;
  const int result = Serve(argc, argv, conf, exe_dir);
  ReleaseSingleInstance();
  return result;
}
