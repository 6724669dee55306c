// The agent's start in the "-d" and "-c" modes.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/crash.h"
#include "platform/textfile.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/server/agent_application.h"
#include "tessarin/server/app_version.h"
#include "tessarin/server/hot_key.h"
#include "tessarin/server/server_codes.h"
#include "tessarin/server/server_main.h"
#include "tessarin/server/single_instance.h"
#include "tessarin/server/start_problem.h"

namespace {

using tessarin::ReportStartProblem;

constexpr size_t kMaxWorkDir = 1023;
constexpr int kLogFileMb = 50;

// Writes client_starterr.log in the work directory: why crash reports
// cannot be written, and where they would have gone. Owner-only, as the
// other logs: it names the user's folders.
void WriteStartError(const std::string& work_dir, const std::string& dump_dir) {
  ts_platform::WriteTextFile(work_dir + "/client_starterr.log",
                             ts_platform::CrashLastError() + ",dumpdir:" + dump_dir + "\n", 0600);
}

// False with the exit code when the record cannot be made.
bool Refused(const std::string& log_line, int result, int* exit_code) {
  QV_LOG_ERROR << log_line;
  ReportStartProblem(std::string("the single-instance record cannot be made (") +
                     tessarin::InstanceCodeName(result) + "); the log says more");
  *exit_code = -1;
  return false;
}

// True to go on; else false with the exit code. After a stale or malformed
// record the check runs once more.
bool TakeSingleInstance(int* exit_code) {
  int result = CheckSingleInstance();
  if (result == tessarin::kInstanceNoMapping)
    return Refused("create shared memory failed!", result, exit_code);
  if (result == tessarin::kInstanceStale || result == tessarin::kInstanceBadRecord) {
    result = CheckSingleInstance();
    if (result != tessarin::kInstanceHeld)
      return Refused("CheckSingleInstance again failed,ins_err=" + std::to_string(result), result,
                     exit_code);
  }
  if (result == tessarin::kInstanceRunning) {
    ReportStartProblem("another agent of this installation runs already; this one ends");
    *exit_code = 0;
    return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// config.server as the runtime will read it: written when missing, else
// checked. False with the exit code when the agent cannot go on.
bool PrepareServerConf(const std::string& exe_dir, int* exit_code) {
  const std::string conf = exe_dir + "/conf/config.server";
  if (!Exists(conf) && GenServerConf(exe_dir, tessarin::kFirstServerPort) != 0) {
    QV_LOG_ERROR << "GenServerConf failed!";
    ReportStartProblem("cannot write " + conf + ": the folder " + exe_dir + "/conf cannot be made");
    *exit_code = -1;
    return false;
  }
  const std::string problem = tessarin::ServerConfProblem(exe_dir);
  if (problem.empty()) return true;
  ReportStartProblem(problem + "; nothing changed");
  *exit_code = tessarin::kExitStartFailed;
  return false;
}

// Steps after the log is set up; the exit code.
int RunAgent(int argc, char** argv, const std::string& work_dir) {
  QV_LOG_INFO << "app version:" << GetAppVersion() << ", log dir:" << work_dir << "/log";
  const std::string exe_dir = GetExeDir();
  const std::string conf = exe_dir + "/conf/config.server";
  int exit_code = 0;
  if (HasSingleInstanceKey(conf) && !TakeSingleInstance(&exit_code)) return exit_code;
  std::printf("conf full path:%s\n", conf.c_str());
  std::fflush(stdout);
  if (!PrepareServerConf(exe_dir, &exit_code)) return exit_code;
  try {
    QVCLI_AGENT::QVTessarin app(exe_dir);
    const int status = app.main(argc, argv, conf.c_str());
    if (status < 0) QV_LOG_ERROR << "app main error!";
    // run's 1 (or the runtime's own failure) is a failed start.
    return status == 0 ? 0 : tessarin::kExitStartFailed;
  } catch (const std::exception& e) {
    QV_LOG_ERROR << "app init exception:" << e.what();
    ReportStartProblem(std::string("the RPC runtime cannot start: ") + e.what());
    return tessarin::kExitStartFailed;
  }
}

// The work directory of the command line, made when missing; false when it
// cannot be.
bool MakeWorkDir(int argc, char** argv) {
  if (argc != 3 || argv[2][0] == '\0') return true;
  std::error_code ec;
  std::filesystem::create_directories(argv[2], ec);
  if (std::filesystem::is_directory(argv[2])) return true;
  ReportStartProblem(std::string("cannot make the work folder ") + argv[2] + ": " +
                     (ec ? ec.message() : "it is not a folder"));
  return false;
}

}  // namespace

int ServerMain(int argc, char** argv) {
  if (argc == 3) SetWorkPath(std::string(argv[2]).substr(0, kMaxWorkDir));
  if (!MakeWorkDir(argc, argv)) return 0;
  const std::string work_dir = GetWorkPath();
  // Before any thread exists, so that only the hot-key thread takes it.
  tessarin::BlockHotKeySignal();
  const std::string dump_dir = work_dir + "/Dump";
  if (!ts_platform::CrashInstall({"Tessarin", GetAppVersion(), dump_dir})) {
    WriteStartError(work_dir, dump_dir);
    ReportStartProblem("crash reporting cannot be set up: " + ts_platform::CrashLastError() +
                       "; the agent does not run without it");
    return 0;
  }
  int exit_code = 0;
  {
    CLogGuard log;
    if (log.Init(work_dir + "/log", "QVCLI_AGENT", kLogFileMb, "") != 0) {
      std::fprintf(stderr, "error:init log failed @%s:%d\n", __FILE__, __LINE__);
      ReportStartProblem("cannot make the log folder " + work_dir + "/log");
      ts_platform::CrashUninstall();
      return -1;
    }
    exit_code = RunAgent(argc, argv, work_dir);
  }
  ts_platform::CrashUninstall();
  return exit_code;
}
