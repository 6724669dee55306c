// The signed-in user's environment: what exists only while a user is
// signed in, started and stopped as one.
//
//   term_index_, sent_index_   the term dictionary and the sentence indexer,
//                              each with its index mutex (index_writer.h)
//   synchronizer_, timing_synchronizer_, indexer_, matcher_
//                              the four workers
//   sync_queue_, delayed_libs_ the synchroniser's queue and its set of
//                              deferred libraries
//   indexer_queue_             the indexer's work items
//   remote_match_requests_, remote_match_replies_, match_request_counter_
//                              the remote matcher's requests and their replies
//
// Its life: OpenIndexes (the folders, the dictionary and the sentence
// indexer, with the rebuild of what was lost), StartWorkers, then Stop,
// which ends the workers in the order synchroniser, timing synchroniser,
// indexer, remote matcher and frees the two indexes unsaved. A failed open
// leaves what it made (a created dictionary) until Stop, and no worker runs.
// The servant keeps the rest: the user's id and token, the databases and
// their pools (open across a stop), user.token.
//
// Threads. The servant's operations post to the workers and use the indexes
// from the dispatch threads while the workers run; the environment mutex
// guards the workers' handles (start, stop and every post), the index
// mutexes their indexes. Nothing takes the environment mutex while it holds
// an index mutex.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tessarin/common/msg_queue.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/index_writer.h"
#include "tessarin/matcher/remote_reply_box.h"
#include "tessarin/svc_inf_impl/servant_settings.h"

namespace QVCLI_AGENT {
class CIndexer;
class CMatcher;
class CSynchronizer;
class CTimingSynchronizer;
}  // namespace QVCLI_AGENT

namespace tessarin {

class UserEnvironment {
 public:
  explicit UserEnvironment(const ServantSettings& settings);
  ~UserEnvironment();
  UserEnvironment(const UserEnvironment&) = delete;
  UserEnvironment& operator=(const UserEnvironment&) = delete;

  // Opens the indexes of the user whose folder (the work directory's folder
  // named by the user key) is `user_dir`, making the folders when missing.
  // Indexes found lost are emptied, their libraries marked for a new pass,
  // and logged in one line. 0, or USER_ENV_ERROR.
  int OpenIndexes(const std::string& user_dir);
  // Starts the workers and queues the passes of the libraries whose index
  // was lost. What the thread runtime throws for the synchroniser reaches
  // the caller; the workers started before stay until Stop.
  void StartWorkers();
  // Stops the workers and frees the indexes. Harmless when nothing runs.
  void Stop();

  bool WorkersRunning() const;

  // The indexes, for the entry operations and the queries, which take the
  // index's mutex around every use.
  TermIndex& term_index() { return term_index_; }
  SentIndex& sent_index() { return sent_index_; }

  // Posts to the workers; each item is dropped while its worker does not
  // run. A manual sync request text (sync_request.h):
  void PostSyncRequest(const std::string& request);
  // An index work item (LibIndexParam, DelTermParam, DelSentParam):
  void PostIndexWork(std::any item);
  // A remote match request, under the next request id: the id, or nullopt
  // (nothing queued) when no remote matcher runs. A stop queues the
  // matcher's "quit" under the same mutex, so a request queued here is
  // always served before the matcher ends.
  std::optional<int> SendRemoteMatch(RemoteMatchParam param);
  // The reply to request `request_id`, waited for at most `wait`; nullopt
  // when none came.
  std::optional<std::string> WaitRemoteReply(int request_id, std::chrono::milliseconds wait);

 private:
  int OpenTermDictionary(const std::string& folder, std::string& rebuilt);
  int OpenSentIndexer(const std::string& folder, std::string& rebuilt);

  const ServantSettings& settings_;

  TermIndex term_index_;
  SentIndex sent_index_;

  mutable std::mutex env_mutex_;  // the workers' handles
  std::unique_ptr<QVCLI_AGENT::CSynchronizer> synchronizer_;
  std::unique_ptr<QVCLI_AGENT::CTimingSynchronizer> timing_synchronizer_;
  std::unique_ptr<QVCLI_AGENT::CIndexer> indexer_;
  std::unique_ptr<QVCLI_AGENT::CMatcher> matcher_;

  CTextQueue sync_queue_;
  CIdSet delayed_libs_;
  CValueQueue indexer_queue_;
  CValueQueue remote_match_requests_;
  // Replies reach their own request by id (see remote_reply_box.h).
  RemoteReplyBox remote_match_replies_;
  std::atomic<int32_t> match_request_counter_{0};
};

}  // namespace tessarin
