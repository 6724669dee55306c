// The watcher's ping against peers that answer, refuse, are something else,
// or take the call and never answer.
#include "tessarin/server/agent_ping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include <Ice/Ice.h>

#include "tessarin/server/tests/support/stub_servant.h"
#include "testing/loopback_port.h"

namespace {

using tessarin::PingAgent;
using tessarin::PingResult;

const std::vector<std::string> kNoRetries = {"--Ice.RetryIntervals=-1"};

// Accepts one connection, says the protocol's hello and then nothing more:
// what a hung agent looks like to a client.
class SilentPeer {
 public:
  SilentPeer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listen_fd_, 4);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      conn_fd_ = ::accept(listen_fd_, nullptr, nullptr);
      // "IceP", protocol 1.0, encoding 1.0, validate connection, size 14.
      static const unsigned char kValidate[] = {'I', 'c', 'e', 'P', 1, 0, 1, 0, 3, 0, 14, 0, 0, 0};
      if (conn_fd_ >= 0) (void)::write(conn_fd_, kValidate, sizeof(kValidate));
    });
  }
  ~SilentPeer() {
    ::shutdown(listen_fd_, SHUT_RDWR);  // ends an accept that never came
    thread_.join();
    if (conn_fd_ >= 0) ::close(conn_fd_);
    ::close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  int listen_fd_ = -1;
  int conn_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// An Ice server in this process with `servant` under the agent's identity.
class IcePeer {
 public:
  explicit IcePeer(const std::shared_ptr<Ice::Object>& servant) : ice_(Ice::initialize()) {
    adapter_ = ice_->createObjectAdapterWithEndpoints("Peer", "tcp -h 127.0.0.1 -p 0");
    adapter_->add(servant, Ice::stringToIdentity("qvAgent"));
    adapter_->activate();
    port_ = std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(
                adapter_->getEndpoints().front()->getInfo())
                ->port;
  }
  ~IcePeer() { ice_->destroy(); }
  int port() const { return port_; }

 private:
  std::shared_ptr<Ice::Communicator> ice_;
  std::shared_ptr<Ice::ObjectAdapter> adapter_;
  int port_ = 0;
};

TEST(AgentPingTest, AgentAnswers) {
  IcePeer peer(std::make_shared<tessarin_test::StubTessarin>(tessarin_test::StubTessarin::Options{}));
  const PingResult result = PingAgent(kNoRetries, "127.0.0.1", peer.port(), 2000);
  EXPECT_EQ(result.status, PingResult::kAnswered) << result.error;
  EXPECT_EQ(result.error, "");
}

TEST(AgentPingTest, ObjectOfAnotherInterfaceIsANullProxy) {
  IcePeer peer(std::make_shared<Ice::Object>());
  EXPECT_EQ(PingAgent(kNoRetries, "127.0.0.1", peer.port(), 2000).status, PingResult::kNullProxy);
}

TEST(AgentPingTest, FailuresCarryTheRuntimesText) {
  SilentPeer silent;
  const struct {
    const char* name;
    int port;
    const char* error_part;
  } kCases[] = {
      {"refused", ts_testing::ClosedLoopbackPort(), "ConnectionRefused"},
      // Without a bound on the answer this ping would never return.
      {"silent", silent.port(), "timed out"},
  };
  for (const auto& c : kCases) {
    const PingResult result = PingAgent(kNoRetries, "127.0.0.1", c.port, 300);
    EXPECT_EQ(result.status, PingResult::kError) << c.name;
    EXPECT_NE(result.error.find(c.error_part), std::string::npos) << c.name << ": " << result.error;
    EXPECT_GE(result.cost_ms, 0) << c.name;
  }
}

}  // namespace
