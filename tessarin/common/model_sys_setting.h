// The agent's process-wide settings: what every platform call needs (API
// base and version, the signed-in user's id and token, the current group),
// the two request time-outs, the flags through which the worker threads
// signal each other, and the servant as the session notifier. The workers
// themselves are the user environment's: whoever needs one is handed it.
//
// The object exists from before main() to the end of the process and is
// never destroyed. Every member may be read and written from any thread: the
// texts are guarded and handed out as copies, since the group id is replaced
// while workers read it; the rest are atomics.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "tessarin/common/session_notifier.h"

class CModelSysSetting {
 public:
  static CModelSysSetting* Instance();

  CModelSysSetting(const CModelSysSetting&) = delete;
  CModelSysSetting& operator=(const CModelSysSetting&) = delete;
  virtual ~CModelSysSetting();

  // Stores the four texts and clears the stop and priority flags; the
  // shared-sync flag stays. Called whenever a user environment starts.
  void Initial(const std::string& api_url, const std::string& api_version,
               const std::string& user_id, const std::string& token);

  std::string GetApiUrl() const;
  std::string GetApiVersion() const;
  std::string GetUserID() const;
  std::string GetToken() const;
  std::string GetGroupID() const;
  // The servant, as the session notifier; null until one registers.
  tessarin::CSessionNotifier* GetAgent() const { return agent_.load(); }
  // Seconds; 0 until a user environment has started.
  int GetSyncReqTimeout() const { return sync_req_timeout_.load(); }
  int GetCommonReqTimeout() const { return common_req_timeout_.load(); }
  bool GetStopFlag() const { return stop_flag_.load(); }
  bool GetPriorityFlag() const { return priority_flag_.load(); }
  bool GetSharedSync() const { return shared_sync_.load(); }

  void SetUserID(const std::string& user_id);
  // An empty group id means no group.
  void SetGroupID(const std::string& group_id);
  void SetAgent(tessarin::CSessionNotifier* agent) { agent_.store(agent); }
  void SetSyncReqTimeout(int seconds) { sync_req_timeout_.store(seconds); }
  void SetCommonReqTimeout(int seconds) { common_req_timeout_.store(seconds); }
  // Logs "Set Stop Flag 1" or "... 0" at INFO before storing the value.
  void SetStopFlag(bool stop);
  void SetPriorityFlag(bool priority) { priority_flag_.store(priority); }
  void SetSharedSync(bool shared) { shared_sync_.store(shared); }

 private:
  CModelSysSetting() = default;

  mutable std::mutex mutex_;  // guards the texts
  std::string api_url_;
  std::string api_version_;
  std::string user_id_;
  std::string token_;
  std::string group_id_;
  std::atomic<tessarin::CSessionNotifier*> agent_{nullptr};
  std::atomic<int> sync_req_timeout_{0};
  std::atomic<int> common_req_timeout_{0};
  std::atomic<bool> stop_flag_{false};
  std::atomic<bool> priority_flag_{false};
  std::atomic<bool> shared_sync_{false};
};
