// The servant's state: construction, Init, the entry checks, the user
// environment, user.token and the heartbeat.
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/user_token.h"
#include "corvasse/textrules/utf_convert.h"
#include "tessarin/indexer/indexer.h"
#include "tessarin/matcher/matcher.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/index_rebuild.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "tessarin/synchronizer/synchronizer.h"
#include "tessarin/synchronizer/timing_synchronizer.h"

namespace QVCLI_AGENT {

namespace {

// Appended to the user id for the key of the user's files.
constexpr char kUserKeySuffix[] = "QVTessarin";
// The platform API version the sync protocol announces.
constexpr char kApiVersion[] = "5.0";
// The term dictionary refuses new terms beyond this size.
constexpr int kDatrieMaxBytes = 1 << 30;
constexpr char16_t kSentIndexName[] = u"01";
constexpr char kSentIndexMarkerName[] = "01";
constexpr int kTermLibrary = 1;
constexpr int kSentLibrary = 2;

// Adds "<what> (kept a b)" to the note of what a start rebuilds.
void NoteRebuilt(const std::string& what, const std::vector<std::string>& kept,
                 std::string& note) {
  if (!note.empty()) note += "; ";
  note += what + " (kept";
  for (const std::string& name : kept) note += " " + name;
  note += ")";
}

bool MakeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace

QVTessarinI::QVTessarinI(const Ice::PropertiesPtr& properties)
    : QVTessarinI(tessarin::ServantSettings::FromProperties(properties)) {}

QVTessarinI::QVTessarinI(const tessarin::ServantSettings& settings)
    : settings_(settings),
      sleeper_([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

QVTessarinI::~QVTessarinI() {
  StopUserEnvironment();
  // The models must not reach a servant that is gone.
  CModelSysSetting* settings = CModelSysSetting::Instance();
  if (settings->GetAgent() == this) settings->SetAgent(nullptr);
}

int QVTessarinI::Init() {
  QV_LOG_INFO << "QVTessarinI::Init--";
  OpenWatchMemory();
  SetLogLevel(settings_.log_level);
  {
    std::lock_guard<std::mutex> lock(signin_mutex_);
    tessarin::ReadUserTokenFile(GetWorkPath(), &user_id_, &token_);
  }
  CheckStoredUser();
  CModelSysSetting::Instance()->SetAgent(this);
  std::lock_guard<std::mutex> lock(signin_mutex_);
  if (!user_id_.empty()) {
    QV_LOG_INFO << "CModelSysSetting::Instance()->Initial";
    StartUserEnvironment();
  }
  return 0;
}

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

std::string QVTessarinI::SignedInUser() const {
  std::lock_guard<std::mutex> lock(signin_mutex_);
  return user_id_;
}

// --- heartbeat ------------------------------------------------------------

void QVTessarinI::OpenWatchMemory() {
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
  if (const int rc = OpenIndexes(user_id_); rc != 0) return rc;
  QV_LOG_INFO << "LoadLibraryList...";
  if (CModelLibrary::Instance()->LoadLibraryList() < 0) QV_LOG_INFO << "LoadLibraryList failed!";
  try {
    StartWorkers();
  } catch (const std::exception& e) {
    // The workers that did start stay until the next stop.
    QV_LOG_ERROR << "start thread error:" << e.what();
    return USER_ENV_ERROR;
  }
  WriteUserTokenOf(user_id_, token_);
  env_started_.store(true);
  return 0;
}

int QVTessarinI::OpenIndexes(const std::string& user_id) {
  const std::string key = tessarin::MakeUserKey(user_id + kUserKeySuffix);
  QV_LOG_INFO << "sha_usrid:" << key;
  const std::string user_dir = GetWorkPath() + "/" + key;
  const std::string sent_dir = user_dir + "/" + settings_.sent_basedir;
  if (!MakeFolder(sent_dir)) {
    QV_LOG_ERROR << "Create sentdir:" << sent_dir << " failed!";
    return USER_ENV_ERROR;
  }
  const std::string term_dir = sent_dir.substr(0, sent_dir.rfind('/')) + "/term_indexes/";
  QV_LOG_INFO << "basedir:" << term_dir;
  if (!MakeFolder(term_dir)) {
    QV_LOG_ERROR << "Create indexdir:" << term_dir << " failed!";
    return USER_ENV_ERROR;
  }
  std::string rebuilt;
  int rc = OpenTermDictionary(term_dir, rebuilt);
  if (rc == 0) rc = OpenSentIndexer(sent_dir, rebuilt);
  if (!rebuilt.empty())
    QV_LOG_ERROR << "Index lost, every entry is indexed again from the entry database: "
                 << rebuilt;
  return rc;
}

int QVTessarinI::OpenTermDictionary(const std::string& folder, std::string& rebuilt) {
  std::lock_guard<std::mutex> lock(term_index_.mutex);
  if (!term_index_.handle) term_index_.handle = datrie_dict_create(kDatrieMaxBytes, folder.c_str());
  if (!term_index_.handle || datrie_dict_load(term_index_.handle) < 0) {
    QV_LOG_INFO << "Init datrie failed!";
    return USER_ENV_ERROR;
  }
  if (!tessarin::DictionaryRefused(term_index_.handle, folder)) return 0;
  // Marked first: once the files are aside, nothing else says that the
  // term libraries must be indexed again.
  if (const int rc = CModelLibrary::Instance()->ResetIndexTimes(kTermLibrary); rc < 0) {
    QV_LOG_ERROR << "The files of " << folder << " were refused, and the term libraries cannot be "
                 << "marked for indexing: " << rc;
    return USER_ENV_ERROR;
  }
  datrie_dict_delete(term_index_.handle);
  term_index_.handle = nullptr;
  std::vector<std::string> kept;
  if (!tessarin::SetDictionaryAside(folder, &kept)) {
    QV_LOG_ERROR << "The refused files of " << folder << " cannot be set aside";
    return USER_ENV_ERROR;
  }
  term_index_.handle = datrie_dict_create(kDatrieMaxBytes, folder.c_str());
  if (!term_index_.handle || datrie_dict_load(term_index_.handle) < 0) {
    QV_LOG_INFO << "Init datrie failed!";
    return USER_ENV_ERROR;
  }
  NoteRebuilt("term dictionary " + folder, kept, rebuilt);
  return 0;
}

int QVTessarinI::OpenSentIndexer(const std::string& folder, std::string& rebuilt) {
  {
    std::lock_guard<std::mutex> lock(sent_index_.mutex);
    if (!sent_index_.handle)
      sent_index_.handle = CreateIndexer(tessarin::Utf8ToUtf16(folder).c_str(), kSentIndexName);
    if (!sent_index_.handle) {
      QV_LOG_INFO << "CreateIndexer failed!";
      return USER_ENV_ERROR;
    }
  }
  std::vector<std::string> kept;
  if (!tessarin::SentIndexLost(folder, kSentIndexMarkerName, &kept)) return 0;
  // The index works meanwhile, empty; the marker stays for the next start.
  if (const int rc = CModelLibrary::Instance()->ResetIndexTimes(kSentLibrary); rc < 0) {
    QV_LOG_ERROR << "The sentence index of " << folder << " lost its entries, and the sentence "
                 << "libraries cannot be marked for indexing: " << rc;
    return 0;
  }
  if (!tessarin::ClearSentIndexLost(folder, kSentIndexMarkerName))
    QV_LOG_WARNING << "The rebuild marker of " << folder << " cannot be removed";
  NoteRebuilt("sentence index " + folder, kept, rebuilt);
  return 0;
}

void QVTessarinI::StartWorkers() {
  CModelSysSetting* settings = CModelSysSetting::Instance();
  std::lock_guard<std::mutex> lock(env_mutex_);
  synchronizer_ = std::make_unique<CSynchronizer>(sync_queue_, delayed_libs_,
                                                  settings_.manual_sync_interval);
  synchronizer_->Start();
  indexer_ = std::make_unique<CIndexer>(term_index_, sent_index_, indexer_queue_);
  settings->SetSyncReqTimeout(settings_.sync_request_timeout);
  settings->SetIndexer(indexer_.get());
  // With timed syncs off the thread still re-queues manual requests that
  // came too soon after the last one; without it they would never run.
  timing_synchronizer_ = std::make_unique<CTimingSynchronizer>(
      sync_queue_, delayed_libs_, CModelLibrary::Instance()->GetSelectedLibQueue(),
      settings_.timing_sync_interval, settings_.timing_selected_interval,
      settings_.manual_sync_interval);
  timing_synchronizer_->SetTimedSync(settings_.timing_sync_on == 1);
  timing_synchronizer_->Start();
  indexer_->Start();
  // Libraries whose index was lost, at this start or at one that ended
  // before their passes did.
  tessarin::QueueLostIndexPasses(*indexer_);
  settings->SetCommonReqTimeout(settings_.common_request_timeout);
  matcher_ = std::make_unique<CMatcher>(remote_match_requests_, remote_match_replies_,
                                        settings_.remote_match_url);
  matcher_->Start();
}

int QVTessarinI::StopUserEnvironment() {
  {
    std::lock_guard<std::mutex> lock(env_mutex_);
    if (synchronizer_) synchronizer_->WaitToQuit();
    synchronizer_.reset();
    if (timing_synchronizer_) timing_synchronizer_->WaitToQuit();
    timing_synchronizer_.reset();
    // Nobody may post to an indexer that is gone.
    CModelSysSetting::Instance()->SetIndexer(nullptr);
    if (indexer_) indexer_->WaitToQuit();
    indexer_.reset();
    if (matcher_) matcher_->WaitToQuit();
    matcher_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(sent_index_.mutex);
    if (sent_index_.handle) DestoryIndexer(sent_index_.handle);
    sent_index_.handle = 0;
  }
  {
    std::lock_guard<std::mutex> lock(term_index_.mutex);
    if (term_index_.handle) datrie_dict_delete(term_index_.handle);
    term_index_.handle = nullptr;
    term_index_.unsaved = false;
  }
  WriteUserToken();
  return 0;
}

bool QVTessarinI::EnvironmentRunning() const {
  std::lock_guard<std::mutex> lock(env_mutex_);
  return synchronizer_ != nullptr;
}

// --- user.token -----------------------------------------------------------

int QVTessarinI::WriteUserToken() {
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
