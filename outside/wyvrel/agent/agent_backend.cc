#include "outside/wyvrel/agent/agent_backend.h"

#include <algorithm>

#include "outside/wyvrel/agent/lib_ids.h"

namespace wyvrel {

namespace {

using Agent = QVCLIAGENT::QVTessarinPrx;

// The agent matches a text of more than 3000 bytes on its first 1000
// characters; cutting it here as well keeps a long paragraph without stops
// within the agent's message size.
constexpr size_t kLongText = 3000;
constexpr size_t kKeptCharacters = 1000;

std::string MatchText(const std::string& sentence) {
  if (sentence.size() <= kLongText) return sentence;
  size_t at = 0;
  for (size_t n = 0; n < kKeptCharacters && at < sentence.size(); ++n) {
    ++at;
    while (at < sentence.size() && (static_cast<unsigned char>(sentence[at]) & 0xC0) == 0x80) ++at;
  }
  return sentence.substr(0, at);
}

constexpr int kBothKinds = 3;  // match pattern: terms and sentences

}  // namespace

WyvrelStatus AgentRefused(const char* operation, int code) {
  return {kAgentRefused, std::string(operation) + ": the agent answered " + std::to_string(code)};
}

AgentBackend::AgentBackend(const AgentSettings& settings)
    : min_rate_(settings.min_rate), link_(settings.config_check) {}

WyvrelStatus AgentBackend::User(const char* operation, std::string* user_id) {
  std::lock_guard<std::mutex> lock(user_mutex_);
  if (user_id_.empty()) return {kNotSignedIn, std::string(operation) + ": nobody is signed in"};
  *user_id = user_id_;
  return {};
}

WyvrelStatus AgentBackend::HandleAll(const std::string& user, const std::string& password,
                                     bool* signed_in) {
  int rc = 0;
  std::string user_id, nickname_and_token;
  WyvrelStatus s = link_.Call("Login", CallKind::kPlatform, [&](Agent& agent) {
    rc = agent.Login(user, password, user_id, nickname_and_token);
  });
  // The nickname and the sign-in token that come back have no use here.
  if (!s.ok()) return s;
  // A refused sign-in changes nothing, on the agent as here.
  *signed_in = rc == 0 && !user_id.empty();
  if (*signed_in) {
    std::lock_guard<std::mutex> lock(user_mutex_);
    user_id_ = user_id;
  }
  return {};
}

WyvrelStatus AgentBackend::GetLibList(int32_t source_lang, int32_t target_lang, std::string* libs) {
  std::string user_id, json;
  WyvrelStatus s = User("GetAllLibInfo", &user_id);
  int rc = 0;
  if (s.ok())
    s = link_.Call("GetAllLibInfo", CallKind::kPlatform,
                   [&](Agent& agent) { rc = agent.GetAllLibInfo(user_id, json); });
  if (!s.ok()) return s;
  if (rc < 0) return AgentRefused("GetAllLibInfo", rc);
  std::vector<ListedLibrary> all, pair;
  if (!ParseLibraryList(json, &all)) return {kBadAgentReply, "GetAllLibInfo: no library list"};
  for (ListedLibrary& lib : all)
    if (lib.HasPair(source_lang, target_lang)) pair.push_back(std::move(lib));
  // The agent keeps no order; the oldest library first stays put between
  // lists.
  std::sort(pair.begin(), pair.end(),
            [](const ListedLibrary& a, const ListedLibrary& b) { return a.local_id < b.local_id; });
  *libs = LibListJson(pair);
  return {};
}

WyvrelStatus AgentBackend::CreateCloudLib(const std::string& name, const std::string& client_name,
                                          const std::string&, int32_t source_lang,
                                          int32_t target_lang, bool* created) {
  constexpr int kCorpusType = 2;
  std::string user_id;
  WyvrelStatus s = User("AddLibInfo", &user_id);
  int rc = 0;
  if (s.ok())
    s = link_.Call("AddLibInfo", CallKind::kPlatform, [&](Agent& agent) {
      QVCLIAGENT::LibInfo info;
      rc = agent.AddLibInfo(name, kCorpusType, source_lang, target_lang, "", client_name, user_id,
                            info);
    });
  if (!s.ok()) return s;
  if (rc < 0) return AgentRefused("AddLibInfo", rc);
  // 0: the agent could not add it; an id: the new library, or the
  // existing one of that name.
  *created = rc > 0;
  return {};
}

bool AgentBackend::CanMatch() {
  std::string user_id;
  if (!User("GeneralMatch", &user_id).ok()) return false;
  return link_.Call("ice_ping", CallKind::kMatch, [](Agent& agent) { agent.ice_ping(); }).ok();
}

WyvrelStatus AgentBackend::Match(const MatchScope& scope, const std::string& sentence,
                                 SentenceHits* hits) {
  *hits = SentenceHits();
  const std::string terms = NormalizeLibIds(scope.term_lib_ids);
  const std::string corpus = NormalizeLibIds(scope.corpus_lib_ids);
  if (terms.empty() && corpus.empty()) return {};
  std::string user_id, json;
  WyvrelStatus s = User("GeneralMatch", &user_id);
  int rc = 0;
  if (s.ok())
    s = link_.Call("GeneralMatch", CallKind::kMatch, [&](Agent& agent) {
      rc = agent.GeneralMatch(user_id, terms, corpus, scope.source_lang, scope.target_lang,
                              min_rate_, kBothKinds, MatchText(sentence), json);
    });
  if (!s.ok()) return s;
  if (rc < 0) return AgentRefused("GeneralMatch", rc);
  if (!ParseMatchReply(json, hits)) return {kBadAgentReply, "GeneralMatch: no match lists"};
  return {};
}

std::unique_ptr<Backend> MakeAgentBackend(const std::string& client_dir) {
  return std::make_unique<AgentBackend>(LoadAgentSettings(client_dir));
}

}  // namespace wyvrel
