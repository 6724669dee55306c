// Serves the agent's real servant as "qvAgent" on 127.0.0.1 at a port of the
// system's choice, for peer tests in other languages, in the same way as
// stub_agent_server: prints "port=<n>" once it serves and ends when its
// standard input closes, when a client calls shutdown, or after five
// minutes at the latest.
//
// The servant works in a fresh temporary folder without user.token, so it
// is not usable; its platform addresses are a loopback port where nothing
// listens, so every web call fails at once without leaving the machine.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <string>

#include <Ice/Ice.h>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "testing/loopback_port.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"

namespace {

constexpr auto kMaxLife = std::chrono::minutes(5);

void ShutDown(const Ice::CommunicatorPtr& ice) {
  try {
    ice->shutdown();
  } catch (const std::exception&) {
    // Destroyed already: nothing to end.
  }
}

void WaitForStdinEnd(Ice::CommunicatorPtr ice) {
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
  ShutDown(ice);
}

void EndAfterMaxLife(Ice::CommunicatorPtr ice) {
  std::this_thread::sleep_for(kMaxLife);
  ShutDown(ice);
}

}  // namespace

int main(int argc, char** argv) {
  // The heartbeat record of this server is its own, and goes with it.
  ts_testing::ShmScope scope("peer");
  // Removed with everything in it when the server ends.
  const ts_testing::TempDir work;
  SetWorkPath(work.path());
  HttpGlobalInit();
  int rc = 0;
  try {
    Ice::CommunicatorHolder ice(argc, argv);
    const std::string nowhere =
        "http://127.0.0.1:" + std::to_string(ts_testing::ClosedLoopbackPort()) + "/";
    tessarin::ServantSettings settings;
    settings.qv_url = nowhere + "index.php?";
    settings.sync_url = nowhere + "cloud/";
    settings.remote_match_url = nowhere + "procer/matchtext";
    settings.machine_tr_url = nowhere + "v2transapi";
    auto adapter = ice->createObjectAdapterWithEndpoints("Tessarin", "tcp -h 127.0.0.1 -p 0");
    auto servant = std::make_shared<QVCLI_AGENT::QVTessarinI>(settings);
    servant->SetSleeper([](std::chrono::milliseconds) {});
    servant->Init();
    adapter->add(servant, Ice::stringToIdentity("qvAgent"));
    adapter->activate();
    auto endpoint = std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(
        adapter->getEndpoints().front()->getInfo());
    std::printf("port=%d\n", endpoint ? endpoint->port : 0);
    std::fflush(stdout);
    // Both may still block when the server ends; they are never joined.
    std::thread(WaitForStdinEnd, ice.communicator()).detach();
    std::thread(EndAfterMaxLife, ice.communicator()).detach();
    ice->waitForShutdown();
    servant->StopUserEnvironment();
    CConnectionPool::CloseAllConn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "servant_agent_server: %s\n", e.what());
    rc = 1;
  }
  HttpGlobalCleanup();
  return rc;
}
