/*
 * Brings the RPC servant up, keeps it serving until shutdown, and turns a failed start into a new
 * port for the next one. The run method prepares HTTP and the hot-key thread, then the adapter and
 * servant, and writes config.check only after the adapter is active, so that a finished file
 * points at an agent already taking calls. A standard exception anywhere on that path goes to
 * ChangePort, which asks NextServerPort for the port and rewrites the configuration.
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
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace tessarin {

int NextServerPort(bool exists, int current) {
  constexpr int kLastPort = 65535;
  // A missing file is tested first, so `current` does not matter then. Otherwise 11000 gives
  // 11001, and 65535 goes back to 11000.
  if (!exists) return kFirstServerPort;
  if (current < 0) return -1;
  return current >= kLastPort ? kFirstServerPort : current + 1;
}

}  // namespace tessarin

namespace QVCLI_AGENT {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

QVTessarin::QVTessarin(std::string exe_dir)
    : Ice::Application(Ice::SignalPolicy::HandleSignals), exe_dir_(std::move(exe_dir)) {}

QVTessarin::~QVTessarin() { ReleaseSingleInstance(); }

int QVTessarin::run(int, char*[]) {
  QV_LOG_INFO << "run......";
  // Makes a signal end waitForShutdown below, so that the closing steps after it still run.
  shutdownOnInterrupt();
  if (HttpGlobalInit() < 0) {
    QV_LOG_ERROR << "HttpGlobalInit failed!";
    return 1;
  }
  tessarin::StartHotKeyThread();
  std::shared_ptr<QVTessarinI> servant;
  try {
    auto adapter = communicator()->createObjectAdapter("Tessarin");
    servant = std::make_shared<QVTessarinI>(communicator()->getProperties());
    if (servant->Init() < 0) {
      QV_LOG_ERROR << "Init QVTessarin failed!";
      return 1;
    }
    adapter->add(servant, Ice::stringToIdentity("qvAgent"));
    adapter->activate();
    if (WriteCheckFile() != 0) return 1;
    communicator()->waitForShutdown();
    // waitForShutdown returns once the running requests have finished, so the user environment,
    // and after it the connections, are closed with no request still being served.
    servant->StopUserEnvironment();
    // The process ends: its databases are closed, not dropped.
    CConnectionPool::CloseAllConn();
    QV_LOG_INFO << "communicator has shutdown!";
    HttpGlobalCleanup();
    return 0;
  } catch (const std::exception& e) {
    return ChangePort(e.what());
  }
}

int QVTessarin::WriteCheckFile() {
  const std::string path = exe_dir_ + "/conf/config.check";
  // Emptied first, so that an address from an earlier run is gone before the port is read.
  ts_platform::WriteTextFile(path, "");
  const int port = ReadServerPort(exe_dir_);
  if (port < 0) {
    QV_LOG_ERROR << "get cur_port failed!";
    return 1;
  }
  ts_platform::WriteTextFile(path, "ip=" + GetServerIP() + "\nport=" + std::to_string(port) +
                                       "\nfinish=true");
  return 0;
}

int QVTessarin::ChangePort(const std::string& what) {
  QV_LOG_ERROR << "exception:" << what;
  const std::string conf = exe_dir_ + "/conf/config.server";
  const bool exists = Exists(conf);
  // The old port has to be read before config.server is removed below. An unreadable one ends the
  // change with both files still in place.
  const int port = tessarin::NextServerPort(exists, exists ? ReadServerPort(exe_dir_) : 0);
  if (port < 0) {
    QV_LOG_ERROR << "get cur_port failed!";
    return 1;
  }
  ::unlink(conf.c_str());
  ::unlink((exe_dir_ + "/conf/config.check").c_str());
  const int rc = GenServerConf(exe_dir_, port);
  HttpGlobalCleanup();
  if (rc != 0) {
    QV_LOG_ERROR << "GenServerConf failed!";
    return 1;
  }
  std::printf("exit success!\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace QVCLI_AGENT
