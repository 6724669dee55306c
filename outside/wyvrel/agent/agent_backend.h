// The library side as a client of the agent Tessarin: each operation is a
// few calls of the agent's RPC interface (the mapping and where it is not
// clean: FORMATS.md, "The library side").
//
// The user id that HandleAll's sign-in gives is kept, under a mutex, for
// the calls that name the user; before a sign-in they fail with
// kNotSignedIn, and builds match nothing (counts of -1). The password goes
// into the sign-in call only: it is never kept, and no text carries it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "backend.h"
#include "outside/wyvrel/agent/agent_link.h"
#include "outside/wyvrel/agent/agent_replies.h"
#include "outside/wyvrel/agent/agent_settings.h"

namespace wyvrel {

class AgentBackend : public Backend {
 public:
  explicit AgentBackend(const AgentSettings& settings);

  bool CanMatch() override;
  WyvrelStatus Match(const MatchScope& scope, const std::string& sentence,
                     SentenceHits* hits) override;

  WyvrelStatus GetLibList(int32_t source_lang, int32_t target_lang, std::string* libs) override;
  WyvrelStatus CreateCloudLib(const std::string& name, const std::string& client_name,
                              const std::string& name_again, int32_t source_lang,
                              int32_t target_lang, bool* created) override;
  WyvrelStatus SaveCorpusToCloud(const std::string& lib_id, const std::string& lib_name,
                                 const std::string& client_name, const std::string& comment,
                                 int32_t source_lang, int32_t target_lang, const std::string& pairs,
                                 bool* saved) override;
  WyvrelStatus SyncLib(const std::string& lib_id, bool is_term) override;
  WyvrelStatus GetLibSyncInfo(const std::string& lib_id, bool is_term, int32_t* local_count,
                              int32_t* server_count, bool* complete) override;
  WyvrelStatus GetLibLocalSyncInfo(const std::string& lib_id, bool is_term, int32_t* local_count,
                                   bool* complete) override;
  WyvrelStatus TriggerSync() override;
  WyvrelStatus HandleAll(const std::string& user, const std::string& password,
                         bool* signed_in) override;

 private:
  // The signed-in user's id; kNotSignedIn, naming `operation`, before any.
  WyvrelStatus User(const char* operation, std::string* user_id);
  // The library of the agent's list (GetSpecLibInfo) with `lib_id`, and
  // whether the agent holds it at all.
  WyvrelStatus Spec(const char* operation, int32_t lib_id, ListedLibrary* lib, bool* held);
  // IsIndexFinished: the entries changed since the library's last index
  // pass are indexed.
  WyvrelStatus IndexFinished(int32_t lib_id, bool* finished);
  // BatchAddSent of the flat pairs, in parts the agent's message size
  // takes; *added counts what the agent stored.
  WyvrelStatus AddPairs(const std::string& user_id, int32_t lib_id,
                        const std::vector<std::string>& texts, int* added);

  const int32_t min_rate_;
  AgentLink link_;
  std::mutex user_mutex_;
  std::string user_id_;
};

// "<operation>: the agent answered <code>": an operation of the agent that
// answered with a failure code.
WyvrelStatus AgentRefused(const char* operation, int code);

}  // namespace wyvrel
