/*
 * Carries the agent from start-up to its exit status. The run method prepares the process and
 * hands over to Serve, which blocks until the communicator shuts down. A standard exception thrown
 * on the way ends in ChangePort, which rewrites the port setting and lets the process exit, so a
 * new port takes effect only at the next start. An endpoint parse error is reported without
 * touching the setting. config.server is the source of the port, and config.check is derived from
 * it.
 */
#include "tessarin/server/agent_application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/textfile.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/server/hot_key.h"
#include "tessarin/server/single_instance.h"
#include "tessarin/server/start_problem.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace tessarin {

// With a file present, 11000 gives 11001 and 65535 wraps to 11000. Without one, `current` is
// ignored, so the 0 that ChangePort passes then has no effect.
int NextServerPort(bool exists, int current) {
  constexpr int kLastPort = 65535;
  if (!exists) return kFirstServerPort;
  if (current < 0) return -1;
  return current >= kLastPort ? kFirstServerPort : current + 1;
}

}  // namespace tessarin

namespace QVCLI_AGENT {

namespace {

// Any stat failure counts as absent, whatever its cause, and a folder of that name counts as
// present.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// HandleSignals is what allows shutdownOnInterrupt to work in run.
QVTessarin::QVTessarin(std::string exe_dir)
    : Ice::Application(Ice::SignalPolicy::HandleSignals), exe_dir_(std::move(exe_dir)) {}

QVTessarin::~QVTessarin() { ReleaseSingleInstance(); }

int QVTessarin::run(int, char*[]) {
  QV_LOG_INFO << "run......";
  shutdownOnInterrupt();
  if (HttpGlobalInit() < 0) {
    QV_LOG_ERROR << "HttpGlobalInit failed!";
    tessarin::ReportStartProblem("the HTTP library cannot be set up");
    return 1;
  }
  tessarin::StartHotKeyThread();
  try {
    return Serve();
  } catch (const Ice::EndpointParseException& e) {
    // A setting to mend, not a port to move: the next port would fail alike.
    QV_LOG_ERROR << "exception:" << e.what();
    tessarin::ReportStartProblem(ServerConfPath() + ": Tessarin.Endpoints cannot be read (" +
                                 e.str + "); nothing changed");
    HttpGlobalCleanup();
    return 1;
  } catch (const std::exception& e) {
    // The parse error is itself a std::exception, so its handler has to stand before this one.
    // Whatever else Serve throws as a std::exception moves the port, even if the port was not the
    // cause.
    return ChangePort(e);
  }
}

int QVTessarin::Serve() {
  auto adapter = communicator()->createObjectAdapter("Tessarin");
  auto servant = std::make_shared<QVTessarinI>(communicator()->getProperties());
  if (servant->Init() < 0) {
    QV_LOG_ERROR << "Init QVTessarin failed!";
    tessarin::ReportStartProblem("the agent's service cannot start; its log in " + GetWorkPath() +
                                 "/log says why");
    return 1;
  }
  // Added before activate, so that the first request already finds its servant.
  adapter->add(servant, Ice::stringToIdentity("qvAgent"));
  adapter->activate();
  // Follows activate, so a client that reads a new port here can already connect to it.
  const int port = WriteCheckFile();
  if (port < 0) {
    tessarin::ReportStartProblem(ServerConfPath() + ": its port cannot be read any more");
    return 1;
  }
  std::printf("listening on %s:%d\n", GetServerIP().c_str(), port);
  // Without the flush, a piped stdout would keep the line buffered while the wait below blocks.
  std::fflush(stdout);
  communicator()->waitForShutdown();
  servant->StopUserEnvironment();
  // The process ends: its databases are closed, not dropped.
  CConnectionPool::CloseAllConn();
  QV_LOG_INFO << "communicator has shutdown!";
  HttpGlobalCleanup();
  return 0;
}

std::string QVTessarin::ServerConfPath() const { return exe_dir_ + "/conf/config.server"; }

int QVTessarin::WriteCheckFile() {
  const std::string path = exe_dir_ + "/conf/config.check";
  // One whole-file replace either way: a client or the watcher reading the
  // file meanwhile finds the old one or the new one, never a cut one.
  const int port = ReadServerPort(exe_dir_);
  if (port < 0) {
    QV_LOG_ERROR << "get cur_port failed!";
    // Emptying the file removes an address from an earlier start, so readers find none instead of
    // a stale one.
    ts_platform::WriteTextFile(path, "");
    return -1;
  }
  ts_platform::WriteTextFile(path, ServerCheckText(port));
  return port;
}

int QVTessarin::ChangePort(const std::exception& error) {
  QV_LOG_ERROR << "exception:" << error.what();
  const std::string conf = ServerConfPath();
  const bool exists = Exists(conf);
  const int current = exists ? ReadServerPort(exe_dir_) : 0;
  // Worded before the file changes, so the message names the port that failed.
  const std::string words = tessarin::AdapterErrorInWords(
      error, communicator()->getProperties()->getProperty("Tessarin.Endpoints"), current);
  const int port = tessarin::NextServerPort(exists, current);
  if (port < 0) {
    QV_LOG_ERROR << "get cur_port failed!";
    tessarin::ReportStartProblem(words + "; the port of " + conf + " cannot be read to move it");
    HttpGlobalCleanup();
    return 1;
  }
  std::string why;
  const bool moved =
      exists ? MoveServerPort(exe_dir_, port, &why) : GenServerConf(exe_dir_, port) == 0;
  HttpGlobalCleanup();
  if (!moved) {
    QV_LOG_ERROR << "GenServerConf failed!";
    // Only MoveServerPort fills `why`; after a failed GenServerConf it is empty and the fixed text
    // is used.
    tessarin::ReportStartProblem(words + "; the port cannot be moved: " +
                                 (why.empty() ? "the conf folder cannot be made" : why));
    return 1;
  }
  tessarin::ReportStartProblem(words + "; the next start listens on " + std::to_string(port));
  std::printf("exit success!\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace QVCLI_AGENT
