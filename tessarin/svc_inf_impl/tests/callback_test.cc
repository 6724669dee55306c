// Client callbacks over real Ice on loopback: Python clients register a
// CallbackReceiver with the servant, and the entry model's platform call
// that meets an expired sign-in (errno 4010) reaches them through the
// servant's fan-out.
#include <chrono>
#include <cstdlib>

#include "tessarin/common/result_codes.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/svc_inf_impl/tests/python_peer.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"
#include "testing/log_capture.h"

namespace servant_test {
namespace {

using Clock = std::chrono::steady_clock;

// Puts the servant behind a real Ice adapter on loopback and lets separate Python processes
// register with it as clients. ExpiredCall sends the entry model into a scripted refusal, the
// model reaches the servant through the agent pointer held by CModelSysSetting, and the servant
// calls the registered client, which prints a line for the test to read. Client returns after the
// registration line has arrived, so an expiry triggered afterwards finds the registry filled. The
// notification runs inside ExpiredCall, which is why its duration and its log lines can be checked
// as soon as it returns.
class CallbackTest : public ServantTest {
 protected:
  void SetUp() override {
    // Client builds a std::string from this variable, which must not be null; a fatal failure here
    // also keeps the test body from running.
    ASSERT_NE(std::getenv("TS_CALLBACK_RECEIVER"), nullptr);
    fake_.SetReply("UserCenter", "login", ScriptedReply::Json(LoginReply("u1", "tok-1")));
    // The scripted refusal answers repeated calls too, so a test can let the sign-in expire twice.
    fake_.SetReply("Entry", "entry_destroy",
                   ScriptedReply::Json(R"({"result":false,"errno":4010,"msg":"expired"})"));
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    // Killed and hanging clients break connections on purpose; 0 silences Ice's warnings about
    // them.
    init.properties->setProperty("Ice.Warn.Connections", "0");
    ice_ = Ice::initialize(init);
    // Port 0 lets the system choose a free port, so test processes running side by side do not
    // collide.
    auto adapter = ice_->createObjectAdapterWithEndpoints("Tessarin", "tcp -h 127.0.0.1 -p 0");
    MakeServant();
    // Added before activate, so no request can arrive while the adapter still lacks this identity.
    adapter->add(servant_, Ice::stringToIdentity("qvAgent"));
    adapter->activate();
    auto info = std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(
        adapter->getEndpoints().front()->getInfo());
    // The number actually bound, not the configured 0; Client passes it on to the Python process.
    port_ = info->port;
    CModelSysSetting::Instance()->SetAgent(servant_.get());
  }
  void TearDown() override {
    // SetUp handed over a bare pointer from servant_.get(), so it is withdrawn before the servant
    // can go away.
    CModelSysSetting::Instance()->SetAgent(nullptr);
    ice_->destroy();
  }

  // A Python client that signs in and registers for `user` ("-": the
  // signed-in one); the line it printed.
  std::unique_ptr<PythonPeer> Client(const std::string& user, const std::string& mode,
                                     std::string* registered) {
    auto peer = std::make_unique<PythonPeer>(std::getenv("TS_CALLBACK_RECEIVER"),
                                             std::vector<std::string>{std::to_string(port_), user, mode});
    *registered = peer->ReadLine();
    // The first line has been read by now, so two Client calls in a row also register in that
    // order.
    return peer;
  }

  // The entry model's call that the platform refuses as expired.
  static int ExpiredCall() { return CModelCorpus().ServerDelCorpus("lib-1", "entry-1"); }

  Ice::CommunicatorPtr ice_;
  int port_ = 0;
};

TEST_F(CallbackTest, ExpiredSignInNotifiesTheRegisteredClient) {
  std::string registered;
  auto client = Client("-", "answer", &registered);
  ASSERT_EQ(registered, "registered 1 u1");
  EXPECT_EQ(ExpiredCall(), tessarin::kCorpusServerDelRefused);
  // The two values are the changed library ids and the event, logged by the servant as
  // "changed_libids:0 evt:4". The second round below shows that a successful call leaves the
  // registration in place.
  EXPECT_EQ(client->ReadLine(), "notified 0 4");
  EXPECT_EQ(ExpiredCall(), tessarin::kCorpusServerDelRefused);
  EXPECT_EQ(client->ReadLine(), "notified 0 4");
}

TEST_F(CallbackTest, OnlyTheLatestRegistrationIsCalled) {
  std::string first_line, second_line;
  auto first = Client("-", "answer", &first_line);
  auto second = Client("-", "answer", &second_line);
  ASSERT_EQ(first_line, "registered 1 u1");
  ASSERT_EQ(second_line, "registered 1 u1");
  ExpiredCall();
  // The call is two-way: once it has returned, a notified client has
  // printed already.
  EXPECT_EQ(second->ReadLine(), "notified 0 4");
  EXPECT_EQ(first->ReadLine(200), "");
}

TEST_F(CallbackTest, ClientOfAnotherUserIsNotCalled) {
  std::string registered;
  auto client = Client("someone-else", "answer", &registered);
  // The registration itself is accepted with 1; the user is compared later, when the fan-out picks
  // whom to call.
  ASSERT_EQ(registered, "registered 1 someone-else");
  ts_testing::LogCapture log;
  ExpiredCall();
  EXPECT_EQ(client->ReadLine(200), "");
  // No log line at all means the client was passed over, not called without success.
  EXPECT_FALSE(log.Contains("NotifyLibinfoChanged"));
}

TEST_F(CallbackTest, ClientThatNeverAnswersIsDroppedAfterTheTimeOut) {
  std::string registered;
  auto client = Client("-", "hang", &registered);
  ASSERT_EQ(registered, "registered 1 u1");
  ts_testing::LogCapture log;
  const auto start = Clock::now();
  EXPECT_EQ(ExpiredCall(), tessarin::kCorpusServerDelRefused);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(client->ReadLine(), "notified 0 4");
  // The lower bound shows that ExpiredCall itself waits for the missing answer; the upper one
  // shows that the wait ends, with slack for a slow machine.
  EXPECT_GE(waited, std::chrono::seconds(9));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_TRUE(log.Contains("NotifyLibinfoChanged exception:"));
  // Dropped: the next expiry calls nobody and returns at once.
  const auto again = Clock::now();
  ExpiredCall();
  EXPECT_LT(Clock::now() - again, std::chrono::seconds(5));
  EXPECT_EQ(client->ReadLine(200), "");
}

TEST_F(CallbackTest, EndedClientIsDroppedAtItsFirstFailedCall) {
  std::string registered;
  auto client = Client("-", "answer", &registered);
  ASSERT_EQ(registered, "registered 1 u1");
  // Killed after registering, so the registry still holds a proxy whose process is gone.
  client->Kill();
  ts_testing::LogCapture log;
  ExpiredCall();
  ExpiredCall();
  int calls = 0, failures = 0;
  for (const auto& line : log.Lines()) {
    // The comparison adds 0 or 1 per log line. The first expiry logs one call and one exception
    // and drops the client, the second logs neither; a client kept after the failure would bring
    // both sums to 2.
    calls += line.text.find("NotifyLibinfoChanged changed_libids:0 evt:4") != std::string::npos;
    failures += line.text.find("NotifyLibinfoChanged exception:") != std::string::npos;
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(failures, 1);
}

TEST_F(ServantTest, RegistrationWhileUnusableIsRefused) {
  servant().Init();
  ASSERT_FALSE(servant().IsUsable());
  // A null proxy is enough here: the refusal shows that usability decides first, since a usable
  // servant answers 1 to a null proxy, as the next test shows.
  EXPECT_EQ(servant().RegisteCallBack("u1", nullptr, current_), tessarin::kAgentNotUsable);
}

TEST_F(ServantTest, NullProxyOnlyEmptiesTheRegistry) {
  EXPECT_EQ(servant().RegisteCallBack("", nullptr, current_), 1);
  // Nothing registered, nothing to call: the fan-out returns quietly.
  ts_testing::LogCapture log;
  servant().NotifyLibinfoChanged("0", tessarin::CSessionNotifier::kSessionExpired);
  EXPECT_FALSE(log.Contains("NotifyLibinfoChanged"));
}

}  // namespace
}  // namespace servant_test
