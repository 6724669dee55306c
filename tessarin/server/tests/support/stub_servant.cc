/*
 * Answers calls to the agent's interface at once, from constants, from the call's own arguments or
 * from two small pieces of kept state. Ice dispatches a request to the matching method, which
 * typically runs the stamp hook, fills its output references and returns; Ice then sends the
 * outputs and the result back. ModifyLibrary writes the kept LibInfo and LastInfo reads it for the
 * three Add*LibInfo operations, while shutdown raises a counter that tests read. Both are guarded
 * by mutex_, because dispatch threads and the test's own thread may reach them at the same time.
 * Parameters that have no influence on the answer are left unnamed.
 */
#include "tessarin/server/tests/support/stub_servant.h"

#include <Ice/Ice.h>

namespace tessarin_test {

using QVCLIAGENT::LibInfo;

namespace {

// A valid, empty JSON object, so a client that parses the answer gets a document and not a syntax
// error.
constexpr char kJson[] = "{}";

}  // namespace

// The hook is optional, and calling an empty std::function would throw. It runs without mutex_, so
// a hook used with several dispatch threads must do its own locking. If it throws, the operation
// ends before its outputs are set.
void StubTessarin::Stamp() {
  if (options_.stamp) options_.stamp();
}

// Returns a copy made under the lock, so the caller can pass it on without holding mutex_. Callers
// must not hold the mutex already, as it is not recursive. Before the first ModifyLibrary the
// result is a value-initialized LibInfo.
LibInfo StubTessarin::LastInfo() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_info_;
}

int StubTessarin::shutdown_calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shutdown_calls_;
}

int StubTessarin::GetAllLibInfo(std::string, std::string& json, const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

int StubTessarin::GetLibInfo(std::string, std::string, int, int, std::string& json,
                             const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

int StubTessarin::GetGroupInfo(std::string, std::string, std::string& json, const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

int StubTessarin::GetGroupLibInfo(std::string, std::string, std::string& json,
                                  const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

int StubTessarin::SetGroupID(std::string, std::string, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::GetSpecLibInfo(std::string, std::string, std::string& json,
                                 const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

int StubTessarin::GetSpecGroupLibInfo(std::string, std::string, std::string& json,
                                      const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

// The arguments do not shape the answer: after ModifyLibrary(x) this gives back x whatever name or
// languages are passed. A test can thus send a LibInfo as input and compare it with the one that
// returns as output.
int StubTessarin::AddLibInfo(std::string, int, int, int, std::string, std::string, std::string,
                             LibInfo& info, const Ice::Current&) {
  Stamp();
  info = LastInfo();
  return 0;
}

int StubTessarin::AddSentLibInfo(std::string, int, int, std::string, LibInfo& info,
                                 const Ice::Current&) {
  Stamp();
  info = LastInfo();
  return 0;
}

int StubTessarin::AddTermLibInfo(std::string, int, int, std::string, LibInfo& info,
                                 const Ice::Current&) {
  Stamp();
  info = LastInfo();
  return 0;
}

int StubTessarin::BatchAddSent(std::string, int, std::string, const Ice::Current&) {
  Stamp();
  return 0;
}

// AddSent and AddTerm have the same signature, so a call routed to the wrong one would still
// decode; the name in retmsg shows which of them ran.
int StubTessarin::AddSent(std::string, int, std::string, std::string, std::string& retmsg,
                          const Ice::Current&) {
  Stamp();
  retmsg = "AddSent";
  return 0;
}

int StubTessarin::RemoveSent(std::string, int, int, std::string, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::UpdateSent(std::string, int, int, std::string, std::string, std::string,
                             std::string& retmsg, const Ice::Current&) {
  Stamp();
  retmsg = "UpdateSent";
  return 0;
}

int StubTessarin::BatchAddTerm(std::string, int, std::string, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::AddTerm(std::string, int, std::string, std::string, std::string& retmsg,
                          const Ice::Current&) {
  Stamp();
  retmsg = "AddTerm";
  return 0;
}

int StubTessarin::RemoveTerm(std::string, int, int, std::string, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::UpdateTerm(std::string, int, int, std::string, std::string, std::string,
                             std::string& retmsg, const Ice::Current&) {
  Stamp();
  retmsg = "UpdateTerm";
  return 0;
}

int StubTessarin::SingleMatch(std::string, std::string, std::string, int, int, int, int,
                              std::string, std::string& json, const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

int StubTessarin::GeneralMatch(std::string, std::string, std::string, int, int, int, int,
                               std::string, std::string& json, const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

int StubTessarin::SpecialMatch(std::string, std::string, int, int, int, int, std::string,
                               std::string& json, const Ice::Current&) {
  Stamp();
  json = kJson;
  return 0;
}

// Each input comes back in a different output: ("u1", "pw") gives userId "u1" and nicknameAndToken
// "nick,pw", so swapped arguments or outputs show up.
int StubTessarin::Login(std::string userName, std::string password, std::string& userId,
                        std::string& nicknameAndToken, const Ice::Current&) {
  Stamp();
  userId = userName;
  nicknameAndToken = "nick," + password;
  return 0;
}

int StubTessarin::CheckLibStatus(int libId, int arg, int& localCount, int& serverCount,
                                 const Ice::Current&) {
  Stamp();
  localCount = libId;
  serverCount = arg;
  // Added as unsigned because overflow of a signed int is undefined. 2147483647 + 1 wraps and
  // comes back as -2147483648, so a test may send extreme values.
  return static_cast<int>(static_cast<unsigned>(libId) + static_cast<unsigned>(arg));
}

float StubTessarin::CheckLocalLibStatus(int libId, int arg, int& localCount, int& serverCount,
                                        const Ice::Current&) {
  Stamp();
  localCount = libId;
  serverCount = arg;
  // Each operand is converted before the addition, so no int can overflow. A float holds whole
  // numbers exactly only up to 16777216, so 16777217 + 0 gives 16777216.
  return static_cast<float>(libId) + static_cast<float>(arg);
}

// Zero and negative ids give false, so a test can get both answers through its choice of id.
bool StubTessarin::IsIndexFinished(int libId, const Ice::Current&) {
  Stamp();
  return libId > 0;
}

int StubTessarin::Sync(int, int, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::DoSync(int, int, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::CallSync(const Ice::Current&) {
  Stamp();
  return 0;
}

// The proxy is dropped when the call returns, so a client that registers here never gets a
// notification from the stub.
int StubTessarin::RegisteCallBack(std::string, std::shared_ptr<QVCLIAGENT::CallbackReceiverPrx>,
                                  const Ice::Current&) {
  return 0;
}

int StubTessarin::Logout(std::string, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::BaiduTrans(std::string, std::string, int, int, std::string& result,
                             const Ice::Current&) {
  Stamp();
  result = "BaiduTrans";
  return 0;
}

int StubTessarin::SetSelectedLibIDs(std::string, std::string, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::DelLibrary(int, const Ice::Current&) {
  Stamp();
  return 0;
}

int StubTessarin::ModifyLibrary(LibInfo info, const Ice::Current&) {
  Stamp();
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces the whole of the LibInfo kept before; nothing is merged. The parameter is this call's
  // own copy, so it can be moved from.
  last_info_ = std::move(info);
  return 0;
}

int StubTessarin::GetNickNames(std::string, std::string& nickname, const Ice::Current&) {
  Stamp();
  nickname = "GetNickNames";
  return 0;
}

// The two outputs have different texts, so a swapped pair shows. GetAccessToken gives the same
// two, so these values cannot tell those operations apart.
int StubTessarin::GetStokenSid(std::string, std::string& stoken, std::string& sid,
                               const Ice::Current&) {
  Stamp();
  stoken = "stoken";
  sid = "sid";
  return 0;
}

int StubTessarin::GetAccessToken(std::string, std::string& stoken, std::string& sid,
                                 const Ice::Current&) {
  Stamp();
  stoken = "stoken";
  sid = "sid";
  return 0;
}

int StubTessarin::CheckAccessToken(std::string, std::string, std::string& token,
                                   const Ice::Current&) {
  Stamp();
  token = "token";
  return 0;
}

int StubTessarin::LoginByQvtoken(std::string, std::string& userId, std::string& nickname,
                                 const Ice::Current&) {
  Stamp();
  userId = "userId";
  nickname = "nickname";
  return 0;
}

void StubTessarin::SetSharedSync(const Ice::Current&) { Stamp(); }

void StubTessarin::shutdown(const Ice::Current& current) {
  {
    // Counted before the communicator is told to stop, so a test that sees it end also finds the
    // call counted. The inner block frees the mutex before Ice is called.
    std::lock_guard<std::mutex> lock(mutex_);
    ++shutdown_calls_;
  }
  // Communicator::shutdown does not wait for running requests, so it may be called from inside
  // one; waiting here for the shutdown to finish would block on this very call.
  if (options_.shutdown_ends_communicator) current.adapter->getCommunicator()->shutdown();
}

}  // namespace tessarin_test
