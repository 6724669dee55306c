// QVTessarinI: the agent's one servant. It serves every operation of the
// RPC interface QVCLIAGENT::QVTessarin and owns the signed-in user's
// environment (user_environment.h: the term dictionary, the sentence
// indexer, the four worker threads and their queues) besides the user's
// databases, which it opens and closes.
//
// Entry checks. Every operation opens with some of three checks, always in
// this order, through EntryChecks:
//   kStamp   the heartbeat stamp (every operation but RegisteCallBack and
//            shutdown);
//   kUsable  -4010 (kAgentNotUsable, not logged) while the agent is not
//            usable: the stored sign-in was refused at start-up and no
//            sign-in or token check has succeeded since;
//   kUser    the caller's user id must be the signed-in one: -685, or -689
//            for the sign-in operations; logged with the operation's name.
//
// Threads. The RPC runtime's server pool runs the operations (one thread
// unless configured otherwise). The workers share with the servant the
// environment's queues and indexes, and the settings singleton. Lock order:
// the sign-in mutex may be held while the environment starts (which takes
// the environment mutex); nothing takes the sign-in mutex while it holds
// the environment, index, callback or heartbeat mutex. The callback mutex is
// never held across a client call.
//
// Operations are grouped into source files:
//   servant_state.cc        construction, Init, the entry checks, the start
//                           and stop of the user environment, user.token,
//                           the heartbeat
//   servant_login.cc        sign-in and tokens; servant_user_centre.cc the
//                           user-centre calls behind them
//   servant_callback.cc     RegisteCallBack and the callback fan-out
//   servant_sync_ops.cc     Sync, DoSync, CallSync, synclib.dat,
//                           SetSharedSync, shutdown
//   servant_trans.cc        BaiduTrans
//   servant_text.cc         TrimText, LowerCaseText
//   servant_library_ops.cc  the library operations
//   servant_entry_ops.cc    the entry editing operations
//   servant_json.cc         the library and entry JSON replies
//   servant_match_ops.cc    the three match operations and MatchText
//   servant_match_query.cc  the local term and sentence queries
//   servant_match_merge.cc  remote replies, merging, sorting, filtering
//   match_hits.cc           the hit items of a match and the reply items
//   match_candidates.cc     what the term dictionary and the sentence
//                           index answer a match, read and checked
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/common/msg_queue.h"
#include "tessarin/common/session_notifier.h"
#include "tessarin/common/work_items.h"
#include "tessarin/generated/server/qv_client_agent.h"
#include "tessarin/model/corpus_record.h"
#include "tessarin/model/library_record.h"
#include "tessarin/common/heartbeat.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/svc_inf_impl/servant_settings.h"
#include "tessarin/svc_inf_impl/user_environment.h"

class CModelLibrary;

namespace tessarin {
struct EntryFields;
struct EntryKind;
}

namespace QVCLI_AGENT {

class QVTessarinI : public QVCLIAGENT::QVTessarin, public tessarin::CSessionNotifier {
 public:
  // The entry checks, combined with |.
  enum Checks : unsigned { kStamp = 1, kUsable = 2, kUser = 4 };

  // Pauses between sign-in attempts; tests replace it.
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  // Reads the settings from the communicator's properties. Nothing starts.
  explicit QVTessarinI(const Ice::PropertiesPtr& properties);
  explicit QVTessarinI(const tessarin::ServantSettings& settings);
  ~QVTessarinI() override;
  QVTessarinI(const QVTessarinI&) = delete;
  QVTessarinI& operator=(const QVTessarinI&) = delete;

  // The interface's 41 operations, in declaration order.
  int GetAllLibInfo(std::string userId, std::string& json, const Ice::Current&) override;
  int GetLibInfo(std::string userId, std::string category, int langA, int langB,
                 std::string& json, const Ice::Current&) override;
  int GetGroupInfo(std::string userId, std::string groupId, std::string& json,
                   const Ice::Current&) override;
  int GetGroupLibInfo(std::string userId, std::string groupId, std::string& json,
                      const Ice::Current&) override;
  int SetGroupID(std::string userId, std::string groupId, const Ice::Current&) override;
  int GetSpecLibInfo(std::string userId, std::string localIds, std::string& json,
                     const Ice::Current&) override;
  int GetSpecGroupLibInfo(std::string userId, std::string localIds, std::string& json,
                          const Ice::Current&) override;
  int AddLibInfo(std::string libName, int libraryType, int srcLangId, int tarLangId,
                 std::string category, std::string explain, std::string userId,
                 QVCLIAGENT::LibInfo& info, const Ice::Current&) override;
  int AddSentLibInfo(std::string libName, int srcLangId, int tarLangId, std::string userId,
                     QVCLIAGENT::LibInfo& info, const Ice::Current&) override;
  int AddTermLibInfo(std::string libName, int srcLangId, int tarLangId, std::string userId,
                     QVCLIAGENT::LibInfo& info, const Ice::Current&) override;
  int BatchAddSent(std::string userId, int libId, std::string jsonArray,
                   const Ice::Current&) override;
  int AddSent(std::string userId, int libId, std::string source, std::string target,
              std::string& retmsg, const Ice::Current&) override;
  int RemoveSent(std::string userId, int libId, int localId, std::string serverId,
                 const Ice::Current&) override;
  int UpdateSent(std::string userId, int libId, int localId, std::string serverId,
                 std::string source, std::string target, std::string& retmsg,
                 const Ice::Current&) override;
  int BatchAddTerm(std::string userId, int libId, std::string jsonArray,
                   const Ice::Current&) override;
  int AddTerm(std::string userId, int libId, std::string source, std::string target,
              std::string& retmsg, const Ice::Current&) override;
  int RemoveTerm(std::string userId, int libId, int localId, std::string serverId,
                 const Ice::Current&) override;
  int UpdateTerm(std::string userId, int libId, int localId, std::string serverId,
                 std::string source, std::string target, std::string& retmsg,
                 const Ice::Current&) override;
  int SingleMatch(std::string userId, std::string termLibIds, std::string corpusLibIds,
                  int srcLang, int tarLang, int minRate, int matchPattern, std::string text,
                  std::string& json, const Ice::Current&) override;
  int GeneralMatch(std::string userId, std::string termLibIds, std::string corpusLibIds,
                   int srcLang, int tarLang, int minRate, int matchPattern, std::string text,
                   std::string& json, const Ice::Current&) override;
  int SpecialMatch(std::string userId, std::string category, int srcLang, int tarLang,
                   int minRate, int matchPattern, std::string text, std::string& json,
                   const Ice::Current&) override;
  int Login(std::string userName, std::string password, std::string& userId,
            std::string& nicknameAndToken, const Ice::Current&) override;
  int CheckLibStatus(int libId, int arg, int& localCount, int& serverCount,
                     const Ice::Current&) override;
  float CheckLocalLibStatus(int libId, int arg, int& localCount, int& serverCount,
                            const Ice::Current&) override;
  bool IsIndexFinished(int libId, const Ice::Current&) override;
  int Sync(int libId, int libType, const Ice::Current&) override;
  int DoSync(int libId, int libType, const Ice::Current&) override;
  int CallSync(const Ice::Current&) override;
  int RegisteCallBack(std::string userId, std::shared_ptr<QVCLIAGENT::CallbackReceiverPrx> cb,
                      const Ice::Current&) override;
  int Logout(std::string userId, const Ice::Current&) override;
  int BaiduTrans(std::string userId, std::string text, int fromLang, int toLang,
                 std::string& result, const Ice::Current&) override;
  int SetSelectedLibIDs(std::string userId, std::string libIds, const Ice::Current&) override;
  int DelLibrary(int libId, const Ice::Current&) override;
  int ModifyLibrary(QVCLIAGENT::LibInfo info, const Ice::Current&) override;
  int GetNickNames(std::string zelkIds, std::string& nickname, const Ice::Current&) override;
  int GetStokenSid(std::string userId, std::string& stoken, std::string& sid,
                   const Ice::Current&) override;
  int GetAccessToken(std::string token, std::string& stoken, std::string& sid,
                     const Ice::Current&) override;
  int CheckAccessToken(std::string stoken, std::string sid, std::string& token,
                       const Ice::Current&) override;
  int LoginByQvtoken(std::string qvtoken, std::string& userId, std::string& nickname,
                     const Ice::Current&) override;
  void SetSharedSync(const Ice::Current&) override;
  void shutdown(const Ice::Current&) override;

  // Posts the pending syncs of the selected libraries (types 1 and 2).
  virtual void PostPendingSyncs();

  // Once, before the servant is published: the heartbeat record (set to 1),
  // the log threshold, user.token, the check of the stored user (which may
  // make the agent unusable), the servant as the settings' session
  // notifier, and the stored user's environment. Always 0.
  int Init();
  // 0, -685 (no user id), or USER_ENV_ERROR. See servant_state.cc.
  int StartUserEnvironment();
  // Stops the environment (its workers, its indexes); rewrites user.token.
  // The user id, the token and the pools stay. Always 0.
  int StopUserEnvironment();
  // Rewrites user.token with the signed-in user and token: 0, or
  // TOKEN_FILE_ERROR.
  int WriteUserToken();
  void OpenWatchMemory();
  // The heartbeat stamp: the current time into the heartbeat record.
  void WriteTimeToMem();

  // The callback fan-out: calls the registered client of the signed-in
  // user, outside the callback mutex; a client whose call fails is dropped.
  void NotifyLibinfoChanged(const std::string& library_ids, int event) override;

  // Text helpers of library names, entry texts and match queries.
  // Removes U+0020, U+3000, CR, LF, TAB, VT, FF, BS and BEL from both ends.
  static std::string TrimText(const std::string& text);
  // Folds `text` in place with Corvasse's LowerCase2 rule; `utf16`, when
  // not null, receives the folded UTF-16 text.
  static void LowerCaseText(std::string& text, std::u16string* utf16 = nullptr);

  // Queues a manual sync request for the library when the synchroniser
  // runs; dropped otherwise.
  void PostSyncRequest(int lib_id, int lib_type);

  // Observers, for the application and tests.
  bool IsUsable() const { return usable_.load(); }
  std::string SignedInUser() const;
  bool EnvironmentRunning() const;
  tessarin::UserEnvironment& Environment() { return env_; }
  const tessarin::ServantSettings& settings() const { return settings_; }
  void SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
  // For tests and benchmarks only: the sentence index is asked with the
  // minimum 0 whatever the request's, the reference that the replies of the
  // request's minimum are compared with.
  void UseFixedIndexMinimum(bool fixed);

 protected:
  // The entry checks named by `checks`, in their order: 0 to go on, else
  // the operation's result. `op` names the operation in the user check's
  // log line, `user_code` is its code.
  int EntryChecks(const char* op, unsigned checks, const std::string& user_id = std::string(),
                  int user_code = USRID_NOTEXIST_ERROR);
  // Whether `user_id` is the signed-in user's (exact text; empty matches
  // only empty), under the sign-in mutex.
  bool IsSignedInUser(const std::string& user_id) const;

  // Sign-in helpers: see servant_login.cc and servant_user_centre.cc.
  int VerifyLogin(const std::string& user_name, const std::string& password);
  int DoLogin(const std::string& user_name, const std::string& password, std::string& user_id,
              std::string& login_text);
  int FetchUserInfo(const std::string& id_list, const std::string& token, std::string& nickname,
                    std::string& user_id);
  int FetchAccessToken(const std::string& token, std::string& stoken, std::string& sid);
  // Replaces the signed-in user after a successful sign-in: the old
  // environment stops, the new user and token are recorded and the new
  // environment starts.
  void SwitchUser(const std::string& user_id, const std::string& token,
                  const std::string* login_text);

  // The two library lookups by local ids: the libraries that `read` gives
  // (all of them, or the group's) whose local ids `local_ids` lists, as a
  // JSON reply; the number read, or the code (logged for `op`).
  using LibraryReader = int (CModelLibrary::*)(std::vector<LibraryRecord>&);
  int SpecLibInfo(const char* op, const std::string& user_id, const std::string& local_ids,
                  LibraryReader read, std::string& json);

  // Library and entry JSON replies (servant_json.cc).
  static std::string LibListToJson(const std::vector<LibraryRecord>& libraries);
  static std::string EntryToJson(const CorpusRecord& entry);
  static void ToLibInfo(const LibraryRecord& record, QVCLIAGENT::LibInfo& info);

  // Entry editing (servant_entry_ops.cc, servant_entry_index.cc): the
  // shared bodies of the term and sentence forms, which `kind` names.
  int AddEntry(const tessarin::EntryKind& kind, const std::string& user_id, int lib_id,
               std::string source, const std::string& target, std::string& retmsg);
  int BatchAddEntries(const tessarin::EntryKind& kind, const std::string& user_id, int lib_id,
                      const std::string& json_array);
  int RemoveEntry(const tessarin::EntryKind& kind, const std::string& user_id, int lib_id,
                  int local_id, const std::string& server_id);
  int UpdateEntry(const tessarin::EntryKind& kind, const std::string& user_id, int lib_id,
                  int local_id, const std::string& server_id, const std::string& source,
                  const std::string& target, std::string& retmsg);
  // Brings an index in step with one entry under its index mutex: takes
  // `removed` out (when not null), puts `added` in (when not null), then
  // flushes. 0, or the code of the first index call that failed.
  int ChangeTermIndex(const CorpusRecord* removed, const CorpusRecord* added);
  int ChangeSentIndex(const CorpusRecord* removed, const CorpusRecord* added);
  // The end of a local entry change, shared by the add, removal and update:
  // the index brought in step (ChangeTermIndex or ChangeSentIndex), then
  // the pending syncs and the library's sync asked for. `result`, or the
  // index's code, logged for `op` with `fields`.
  int FinishLocalChange(const tessarin::EntryKind& kind, const char* op,
                        const tessarin::EntryFields& fields, const CorpusRecord* removed,
                        const CorpusRecord* added, int result);
  // Queues the indexer's pass over the library's entries not yet indexed;
  // dropped when no indexer runs.
  void PostIndexPass(int lib_id, int lib_type);

  // Matching (servant_match_*.cc). Hit arrays are JSON arrays held in a
  // document of their own; the merge, sort and filter that follow the
  // local queries are in servant_match_merge.h.
  int MatchText(const std::string& user_id, const std::string& term_lib_ids,
                const std::string& corpus_lib_ids, int src_lang, int tar_lang, int min_rate,
                int match_pattern, std::string text, std::string& json, int kind);
  int SplitLocalRemoteLibids(const std::string& lib_ids, std::vector<std::string>& local_ids,
                             std::string& remote_ids);
  int QueryAndFillTermArr(const std::string& folded_text, const std::vector<std::string>& lib_ids,
                          rapidjson::Document& term_hits);
  int QueryAndFillSentArr(const std::string& folded_text, const std::vector<std::string>& lib_ids,
                          int min_rate, int count, rapidjson::Document& sent_hits);
  // The remote part of a match. SendRemoteMatch gives the request the next
  // request id and queues it when the remote matcher runs: the id, or
  // nullopt (nothing queued) when no matcher runs. TakeRemoteReply waits a
  // bounded time for that request's own reply and gives "" when none comes.
  std::optional<int> SendRemoteMatch(RemoteMatchParam param);
  std::string TakeRemoteReply(int request_id);
  // The user's sentence index folder.
  std::string SentIndexFolder(const std::string& user_id) const;

  // The sync operations' file of remembered library ids.
  std::string SyncLibPath() const;
  void WriteSyncLibFile();

 private:
  using CallbackPrx = std::shared_ptr<QVCLIAGENT::CallbackReceiverPrx>;

  // WriteUserToken for the given pair; the caller holds what guards it.
  int WriteUserTokenOf(const std::string& user_id, const std::string& token);
  // The stored user's check at Init.
  void CheckStoredUser();
  // Logout's body, shared by the sign-ins (the user check passed).
  void StopAndClose();
  // The sentence matcher's reply to a query (servant_match_query.cc).
  int MatchSentences(const std::string& folded_text, const std::u16string& query,
                     const std::vector<std::string>& lib_ids, int index_min, int count,
                     std::string& reply);
  // Runs `attempt` up to three times, pausing 500 ms after each failure
  // but the last; the last result.
  int Attempts(const std::function<int()>& attempt);

  const tessarin::ServantSettings settings_;

  mutable std::mutex signin_mutex_;  // user_id_, token_, login_text_
  std::mutex callback_mutex_;        // callbacks_
  std::mutex heartbeat_mutex_;

  std::string user_id_;
  std::map<std::string, CallbackPrx> callbacks_;
  // The signed-in user's indexes, workers and queues.
  tessarin::UserEnvironment env_{settings_};
  CIdSet sync_ids_;
  tessarin::HeartbeatRecord heartbeat_;
  std::string login_text_;
  std::string token_;
  std::atomic<bool> usable_{true};
  std::atomic<bool> env_started_{false};
  std::atomic<bool> fixed_index_minimum_{false};

  Sleeper sleeper_;
};

}  // namespace QVCLI_AGENT
