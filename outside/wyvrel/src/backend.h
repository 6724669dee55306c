// What Wyvrel asks of the library side: the user's cloud libraries, their
// local copies and the matches that builds look up. The library object
// forwards its eight library-side operations here unchanged; builds call
// Match once per unique sentence.
//
// Every call may come from any thread, several at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wyvrel_library.h"

namespace wyvrel {

struct CorpusHit {
  int32_t rate = 0;  // match rate in percent; 100 is an exact match
  std::string source;
  std::string target;
};

struct TermHit {
  std::string source;
  std::string target;
  // Names the term entry, so that a file counts each entry once however
  // often it is found; empty: the entry is known by its two texts.
  std::string entry;
};

struct SentenceHits {
  std::vector<CorpusHit> corpus;
  std::vector<TermHit> terms;
};

// The libraries and languages of one build. Languages are platform
// numbers; the library ids are the build option's comma-separated lists.
struct MatchScope {
  int32_t source_lang = 0;
  int32_t target_lang = 0;
  std::string term_lib_ids;
  std::string corpus_lib_ids;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // False when no matching is available at all: builds then report their
  // term and corpus counts as -1. Asked once when a build starts matching.
  virtual bool CanMatch() = 0;
  virtual WyvrelStatus Match(const MatchScope& scope, const std::string& sentence,
                             SentenceHits* hits) = 0;

  virtual WyvrelStatus GetLibList(int32_t source_lang, int32_t target_lang,
                                  std::string* libs) = 0;
  virtual WyvrelStatus CreateCloudLib(const std::string& name, const std::string& client_name,
                                      const std::string& name_again, int32_t source_lang,
                                      int32_t target_lang, bool* created) = 0;
  virtual WyvrelStatus SaveCorpusToCloud(const std::string& lib_id, const std::string& lib_name,
                                         const std::string& client_name,
                                         const std::string& comment, int32_t source_lang,
                                         int32_t target_lang, const std::string& pairs,
                                         bool* saved) = 0;
  virtual WyvrelStatus SyncLib(const std::string& lib_id, bool is_term) = 0;
  virtual WyvrelStatus GetLibSyncInfo(const std::string& lib_id, bool is_term,
                                      int32_t* local_count, int32_t* server_count,
                                      bool* complete) = 0;
  virtual WyvrelStatus GetLibLocalSyncInfo(const std::string& lib_id, bool is_term,
                                           int32_t* local_count, bool* complete) = 0;
  virtual WyvrelStatus TriggerSync() = 0;
  virtual WyvrelStatus HandleAll(const std::string& user, const std::string& password,
                                 bool* signed_in) = 0;
};

// The library side through the agent Tessarin, configured by Wyvrel.cfg in
// `client_dir` (agent/agent_backend.h). Contacts nothing until called.
std::unique_ptr<Backend> MakeAgentBackend(const std::string& client_dir);

}  // namespace wyvrel
