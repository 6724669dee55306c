/*
 * Opens a user's two on-disk indexes, the term dictionary and the sentence index, and runs the
 * worker threads that use them. OpenIndexes comes first, then StartWorkers, and Stop undoes both.
 * Sync requests go to the synchroniser, which posts index work to the indexer; remote match
 * requests go through a queue to the matcher, and their replies are awaited by request id.
 * env_mutex_ guards the worker pointers, while each index has its own mutex. An index found lost
 * is replaced or left empty, and its libraries are marked so that the indexer fills it again.
 */
#include "tessarin/svc_inf_impl/user_environment.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/indexer/indexer.h"
#include "tessarin/matcher/matcher.h"
#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/index_rebuild.h"
#include "tessarin/synchronizer/synchronizer.h"
#include "tessarin/synchronizer/timing_synchronizer.h"

namespace tessarin {

namespace {

// The term dictionary refuses new terms beyond this size.
constexpr int kDatrieMaxBytes = 1 << 30;
// The same name in two widths, UTF-16 for the indexer and narrow for the marker calls; the two
// must change together.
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

// The result of create_directories is ignored because it is also false for a folder that already
// exists; the is_directory test alone decides.
bool MakeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace

UserEnvironment::UserEnvironment(const ServantSettings& settings) : settings_(settings) {}

UserEnvironment::~UserEnvironment() { Stop(); }

// Stops at the first failure, so the sentence index is not opened after a failed dictionary.
// Handles opened by then stay in place until Stop frees them.
int UserEnvironment::OpenIndexes(const std::string& user_dir) {
  const std::string sent_dir = user_dir + "/" + settings_.sent_basedir;
  if (!MakeFolder(sent_dir)) {
    QV_LOG_ERROR << "Create sentdir:" << sent_dir << " failed!";
    return USER_ENV_ERROR;
  }
  // Replaces the last path component: with user_dir "/w/k" and sent_basedir "sent", sent_dir is
  // "/w/k/sent" and this gives "/w/k/term_indexes/".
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

// Holds the index mutex throughout, so no other holder of it sees the dictionary between deletion
// and replacement. A handle left by an earlier call is loaded again, not created anew.
int UserEnvironment::OpenTermDictionary(const std::string& folder, std::string& rebuilt) {
  TermIndex& index = term_index_;
  std::lock_guard<std::mutex> lock(index.mutex);
  if (!index.handle) index.handle = datrie_dict_create(kDatrieMaxBytes, folder.c_str());
  if (!index.handle || datrie_dict_load(index.handle) < 0) {
    QV_LOG_INFO << "Init datrie failed!";
    return USER_ENV_ERROR;
  }
  if (!DictionaryRefused(index.handle, folder)) return 0;
  // Marked first: once the files are aside, nothing else says that the
  // term libraries must be indexed again.
  if (const int rc = CModelLibrary::Instance()->ResetIndexTimes(kTermLibrary); rc < 0) {
    QV_LOG_ERROR << "The files of " << folder << " were refused, and the term libraries cannot be "
                 << "marked for indexing: " << rc;
    return USER_ENV_ERROR;
  }
  // The old dictionary goes before its files are moved. The handle is nulled at once because the
  // return below would otherwise leave a dangling pointer for Stop to delete a second time.
  datrie_dict_delete(index.handle);
  index.handle = nullptr;
  std::vector<std::string> kept;
  if (!SetDictionaryAside(folder, &kept)) {
    QV_LOG_ERROR << "The refused files of " << folder << " cannot be set aside";
    return USER_ENV_ERROR;
  }
  index.handle = datrie_dict_create(kDatrieMaxBytes, folder.c_str());
  if (!index.handle || datrie_dict_load(index.handle) < 0) {
    QV_LOG_INFO << "Init datrie failed!";
    return USER_ENV_ERROR;
  }
  NoteRebuilt("term dictionary " + folder, kept, rebuilt);
  return 0;
}

// Fails only when the indexer cannot be created. A lost index that cannot be marked still gives 0,
// so the user can work with the entries added from now on.
int UserEnvironment::OpenSentIndexer(const std::string& folder, std::string& rebuilt) {
  {
    SentIndex& index = sent_index_;
    std::lock_guard<std::mutex> lock(index.mutex);
    if (!index.handle) index.handle = CreateIndexer(Utf8ToUtf16(folder).c_str(), kSentIndexName);
    if (!index.handle) {
      QV_LOG_INFO << "CreateIndexer failed!";
      return USER_ENV_ERROR;
    }
  }
  std::vector<std::string> kept;
  if (!SentIndexLost(folder, kSentIndexMarkerName, &kept)) return 0;
  // The index works meanwhile, empty; the marker stays for the next start.
  if (const int rc = CModelLibrary::Instance()->ResetIndexTimes(kSentLibrary); rc < 0) {
    QV_LOG_ERROR << "The sentence index of " << folder << " lost its entries, and the sentence "
                 << "libraries cannot be marked for indexing: " << rc;
    return 0;
  }
  // Removed only after the index times are reset; the other way round, a failure in between would
  // lose the only sign that a rebuild is due.
  if (!ClearSentIndexLost(folder, kSentIndexMarkerName))
    QV_LOG_WARNING << "The rebuild marker of " << folder << " cannot be removed";
  NoteRebuilt("sentence index " + folder, kept, rebuilt);
  return 0;
}

void UserEnvironment::StartWorkers() {
  CModelSysSetting* settings = CModelSysSetting::Instance();
  std::lock_guard<std::mutex> lock(env_mutex_);
  // Made first, started in its turn below: the sync model posts to it from
  // the synchroniser's first request on, and it outlives the synchroniser.
  indexer_ = std::make_unique<QVCLI_AGENT::CIndexer>(term_index_, sent_index_, indexer_queue_);
  synchronizer_ = std::make_unique<QVCLI_AGENT::CSynchronizer>(sync_queue_, delayed_libs_,
                                                               settings_.manual_sync_interval);
  QVCLI_AGENT::CIndexer* indexer = indexer_.get();
  // Set before Start, so that the first request already finds it. The lambda holds a bare pointer,
  // valid only because Stop ends the synchroniser before it frees the indexer.
  synchronizer_->SetIndexPoster([indexer](std::any item) { indexer->PushMsg(std::move(item)); });
  synchronizer_->Start();
  settings->SetSyncReqTimeout(settings_.sync_request_timeout);
  // With timed syncs off the thread still re-queues manual requests that
  // came too soon after the last one; without it they would never run.
  timing_synchronizer_ = std::make_unique<QVCLI_AGENT::CTimingSynchronizer>(
      sync_queue_, delayed_libs_, CModelLibrary::Instance()->GetSelectedLibQueue(),
      settings_.timing_sync_interval, settings_.timing_selected_interval,
      settings_.manual_sync_interval);
  // Only the value 1 turns timed syncs on; 0 or 2 both leave them off.
  timing_synchronizer_->SetTimedSync(settings_.timing_sync_on == 1);
  timing_synchronizer_->Start();
  indexer_->Start();
  // Libraries whose index was lost, at this start or at one that ended
  // before their passes did.
  QueueLostIndexPasses(*indexer_);
  settings->SetCommonReqTimeout(settings_.common_request_timeout);
  matcher_ = std::make_unique<QVCLI_AGENT::CMatcher>(remote_match_requests_, remote_match_replies_,
                                                     settings_.remote_match_url);
  matcher_->Start();
}

// Safe to call again, as the destructor does, since every pointer and handle is tested and then
// cleared. The indexes are freed last, when no worker can still use them. env_mutex_ is held while
// the workers quit, so a worker must never call a method here that takes it: both sides would wait
// forever.
void UserEnvironment::Stop() {
  {
    std::lock_guard<std::mutex> lock(env_mutex_);
    if (synchronizer_) synchronizer_->WaitToQuit();
    synchronizer_.reset();
    if (timing_synchronizer_) timing_synchronizer_->WaitToQuit();
    timing_synchronizer_.reset();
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
  std::lock_guard<std::mutex> lock(term_index_.mutex);
  if (term_index_.handle) datrie_dict_delete(term_index_.handle);
  term_index_.handle = nullptr;
  // Changes not yet flushed went with the handle, so the flag must not carry over to the next
  // dictionary.
  term_index_.unsaved = false;
}

// The synchroniser stands for all the workers, as they are made and reset under the same lock.
bool UserEnvironment::WorkersRunning() const {
  std::lock_guard<std::mutex> lock(env_mutex_);
  return synchronizer_ != nullptr;
}

// Without workers the request is dropped silently; the caller gets no sign of it.
void UserEnvironment::PostSyncRequest(const std::string& request) {
  std::lock_guard<std::mutex> lock(env_mutex_);
  if (synchronizer_) synchronizer_->PushMsg(request);
}

void UserEnvironment::PostIndexWork(std::any item) {
  std::lock_guard<std::mutex> lock(env_mutex_);
  if (indexer_) indexer_->PushMsg(std::move(item));
}

// Gives the id to pass to WaitRemoteReply, or nullopt when no matcher runs, so that nobody waits
// for a reply that cannot come.
std::optional<int> UserEnvironment::SendRemoteMatch(RemoteMatchParam param) {
  std::lock_guard<std::mutex> lock(env_mutex_);
  if (!matcher_ || !matcher_->IsRunning()) return std::nullopt;
  // fetch_add gives the value before the increment: a counter at 5 makes this request 5 and the
  // next one 6.
  param.requestId = match_request_counter_.fetch_add(1);
  // Registered before the push, since the matcher may answer before this method returns.
  remote_match_replies_.Expect(param.requestId);
  // Copied out here because param is moved from on the next line.
  const int request_id = param.requestId;
  remote_match_requests_.Push(std::move(param));
  return request_id;
}

// Takes no env_mutex_: holding it for the whole wait would block Stop and every post.
std::optional<std::string> UserEnvironment::WaitRemoteReply(int request_id,
                                                            std::chrono::milliseconds wait) {
  return remote_match_replies_.Wait(request_id, wait);
}

}  // namespace tessarin
