// Serves the stub servant as "qvAgent" on 127.0.0.1 at a port of the
// system's choice for peer tests in other languages. Prints "port=<n>" on
// standard output once it serves; ends when standard input closes (its
// parent went away), or after five minutes at the latest.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include <Ice/Ice.h>

#include "tessarin/server/tests/support/stub_servant.h"

namespace {

constexpr auto kMaxLife = std::chrono::minutes(5);

void WaitForStdinEnd() {
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Ice::CommunicatorHolder ice(argc, argv);
    auto adapter = ice->createObjectAdapterWithEndpoints("Tessarin", "tcp -h 127.0.0.1 -p 0");
    adapter->add(std::make_shared<tessarin_test::StubTessarin>(tessarin_test::StubTessarin::Options{}),
                 Ice::stringToIdentity("qvAgent"));
    adapter->activate();
    auto endpoint = std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(
        adapter->getEndpoints().front()->getInfo());
    std::printf("port=%d\n", endpoint ? endpoint->port : 0);
    std::fflush(stdout);

    auto stdin_end = std::async(std::launch::async, WaitForStdinEnd);
    stdin_end.wait_for(kMaxLife);
    ice->shutdown();
    ice->waitForShutdown();
    // A reader still blocked after the time limit cannot be joined; leave.
    if (stdin_end.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ::_exit(0);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stub_agent_server: %s\n", e.what());
    return 1;
  }
}
