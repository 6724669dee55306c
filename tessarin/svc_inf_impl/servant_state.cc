// The servant's state: construction, Init, the entry checks, the user
// environment, user.token and the heartbeat.
#include <ctime>
#include <thread>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/user_token.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

namespace {

// Appended to the user id for the key of the user's files.
constexpr char kUserKeySuffix[] = "QVTessarin";
// The platform API version the sync protocol announces.
constexpr char kApiVersion[] = "5.0";

}  // namespace

QVTessarinI::QVTessarinI(const Ice::PropertiesPtr& properties)
    : QVTessarinI(tessarin::ServantSettings::FromProperties(properties)) {}

QVTessarinI::QVTessarinI(const tessarin::ServantSettings& settings)
    : settings_(settings),
      sleeper_([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

// Stopping works from any state, so a servant whose environment never started can be destroyed
// too. The stop also writes user.token once more.
QVTessarinI::~QVTessarinI() {
  StopUserEnvironment();
  // The models must not reach a servant that is gone.
  CModelSysSetting* settings = CModelSysSetting::Instance();
  // Another servant may have registered itself since; its registration must survive this one's
  // end.
  if (settings->GetAgent() == this) settings->SetAgent(nullptr);
}

// Returns 0 whatever the user check and the environment start bring. Their outcome shows in
// usable_ and env_started_ instead.
int QVTessarinI::Init() {
  QV_LOG_INFO << "QVTessarinI::Init--";
  OpenWatchMemory();
  SetLogLevel(settings_.log_level);
  {
    // The lock ends with this block because CheckStoredUser takes the same mutex through
    // SignedInUser; holding it across that call would deadlock.
    std::lock_guard<std::mutex> lock(signin_mutex_);
    tessarin::ReadUserTokenFile(GetWorkPath(), &user_id_, &token_);
  }
  CheckStoredUser();
  CModelSysSetting::Instance()->SetAgent(this);
  // Held over the whole start, which reads user_id_ and token_ directly. Nothing called from there
  // may lock the sign-in mutex again.
  std::lock_guard<std::mutex> lock(signin_mutex_);
  if (!user_id_.empty()) {
    QV_LOG_INFO << "CModelSysSetting::Instance()->Initial";
    StartUserEnvironment();
  }
  return 0;
}

// The empty token makes FetchUserInfo ask for the base information by id, not for the profile,
// whose success would set usable_ to true. The nickname and id are dropped; only the return code
// counts.
void QVTessarinI::CheckStoredUser() {
  std::string nickname, user_id;
  const int rc = FetchUserInfo(SignedInUser(), std::string(), nickname, user_id);
  // Only a platform that answered can refuse the stored user; one that
  // cannot be reached leaves the agent usable.
  if (rc < 0 && rc != HTTP_TIMED_OUT_ERROR) usable_.store(false);
}

// --- entry checks ---------------------------------------------------------

int QVTessarinI::EntryChecks(const char* op, unsigned checks, const std::string& user_id,
                             int user_code) {
  // The order matters: the time is written even for a call that is then refused, and an agent that
  // is not usable is reported before a wrong user. With kStamp | kUsable and usable_ false, the
  // heartbeat advances and kAgentNotUsable comes back; the user id is not looked at.
  if (checks & kStamp) WriteTimeToMem();
  if ((checks & kUsable) && !usable_.load()) return tessarin::kAgentNotUsable;
  if ((checks & kUser) && !IsSignedInUser(user_id)) {
    QV_LOG_ERROR << op << " failed! code:" << user_code << " " << tessarin::CodeName(user_code)
                 << " userid:" << user_id;
    return user_code;
  }
  return 0;
}

bool QVTessarinI::IsSignedInUser(const std::string& user_id) const {
  std::lock_guard<std::mutex> lock(signin_mutex_);
  return user_id == user_id_;
}

// Returns a copy, so that the caller can go on using the id, for instance in a slow platform call,
// without holding the mutex.
std::string QVTessarinI::SignedInUser() const {
  std::lock_guard<std::mutex> lock(signin_mutex_);
  return user_id_;
}

// --- heartbeat ------------------------------------------------------------

void QVTessarinI::OpenWatchMemory() {
  // An existing mapping is preferred and a new one made only when there is none to open. If both
  // fail, the servant runs on without a heartbeat, since WriteTimeToMem checks is_open first.
  if (!heartbeat_.Open()) {
    QV_LOG_INFO << "OpenFileMapping failed! will create it!";
    if (!heartbeat_.OpenOrCreate()) {
      QV_LOG_ERROR << "CreateFileMapping failed!";
      return;
    }
  }
  heartbeat_.Write(tessarin::kHeartbeatStarted);
}

void QVTessarinI::WriteTimeToMem() {
  if (!heartbeat_.is_open()) return;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Calls can arrive on several threads; the mutex lets one write finish before the next begins.
  std::lock_guard<std::mutex> lock(heartbeat_mutex_);
  heartbeat_.Write(now);
  QV_LOG_INFO << "WriteTimeToMem:" << now;
}

// --- user environment -----------------------------------------------------

// The caller holds the sign-in mutex (or runs before the servant serves).
int QVTessarinI::StartUserEnvironment() {
  // Checked first, so that nothing is made for the key of an empty id.
  if (user_id_.empty()) {
    QV_LOG_ERROR << "USRID_NOTEXIST_ERROR";
    return USRID_NOTEXIST_ERROR;
  }
  CConnectionPool::Initial(user_id_ + kUserKeySuffix, settings_.connections);
  QV_LOG_INFO << "start user environment, usrid:" << user_id_ << " api:" << settings_.qv_url;
  CModelSysSetting::Instance()->Initial(settings_.qv_url, kApiVersion, user_id_, token_);
  const std::string key = tessarin::MakeUserKey(user_id_ + kUserKeySuffix);
  QV_LOG_INFO << "sha_usrid:" << key;
  if (const int rc = env_.OpenIndexes(GetWorkPath() + "/" + key); rc != 0) return rc;
  QV_LOG_INFO << "LoadLibraryList...";
  if (CModelLibrary::Instance()->LoadLibraryList() < 0) QV_LOG_INFO << "LoadLibraryList failed!";
  try {
    env_.StartWorkers();
  } catch (const std::exception& e) {
    // The workers that did start stay until the next stop.
    QV_LOG_ERROR << "start thread error:" << e.what();
    return USER_ENV_ERROR;
  }
  WriteUserTokenOf(user_id_, token_);
  env_started_.store(true);
  return 0;
}

int QVTessarinI::StopUserEnvironment() {
  env_.Stop();
  WriteUserToken();
  return 0;
}

bool QVTessarinI::EnvironmentRunning() const { return env_.WorkersRunning(); }

// --- user.token -----------------------------------------------------------

int QVTessarinI::WriteUserToken() {
  // Both values are copied under one lock, so they belong to the same sign-in, and the file is
  // written after the lock is released.
  std::string user_id, token;
  {
    std::lock_guard<std::mutex> lock(signin_mutex_);
    user_id = user_id_;
    token = token_;
  }
  return WriteUserTokenOf(user_id, token);
}

int QVTessarinI::WriteUserTokenOf(const std::string& user_id, const std::string& token) {
  return tessarin::WriteUserTokenFile(GetWorkPath(), user_id, token);
}

}  // namespace QVCLI_AGENT
