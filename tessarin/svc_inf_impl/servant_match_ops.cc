// The match operations: SingleMatch, GeneralMatch, SpecialMatch and their
// common worker MatchText, with the split of a library list into local ids
// and platform ids.
//
// Match kind: 1 local only, 2 remote only, 3 both. Match pattern: 1 terms,
// 2 sentences, 3 both. The remote request is queued before the local search,
// so that the platform call and the search run at the same time; the
// worker then waits a bounded time for that request's own reply.
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <chrono>
#include <optional>
#include <unordered_map>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/cost_log.h"
#include "tessarin/svc_inf_impl/entry_rules.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "tessarin/svc_inf_impl/servant_match_merge.h"

namespace QVCLI_AGENT {

namespace {

// The remote matcher's own call gives up after two seconds; this covers it
// and the reply's way back, and bounds the wait when the matcher is busy
// with requests queued before this one.
constexpr std::chrono::milliseconds kRemoteReplyWait(2500);

constexpr int kKindLocal = 1;
constexpr int kKindRemote = 2;
constexpr int kKindBoth = 3;

// The libraries in memory of a language pair (either order), optionally of
// one category: their local ids by type, joined by commas in the model's
// order, and whether one of them holds no entry.
struct PairLibraries {
  std::string term_ids;
  std::string corpus_ids;
  bool any_empty = false;
};

void AppendId(std::string& ids, int id) {
  if (!ids.empty()) ids += ',';
  ids += std::to_string(id);
}

PairLibraries LibrariesOfPair(int lang_a, int lang_b, const std::string* category) {
  std::vector<LibraryRecord> libraries;
  CModelLibrary::Instance()->GetAllLibrary(libraries);
  PairLibraries pair;
  for (const LibraryRecord& lib : libraries) {
    const bool of_pair = (lib.SrcLangID == lang_a && lib.TarLangID == lang_b) ||
                         (lib.SrcLangID == lang_b && lib.TarLangID == lang_a);
    if (!of_pair || (category && lib.CateName != *category)) continue;
    if (lib.Count == 0) pair.any_empty = true;
    if (lib.LibraryType == 1) AppendId(pair.term_ids, lib.LocalID);
    if (lib.LibraryType == 2) AppendId(pair.corpus_ids, lib.LocalID);
  }
  return pair;
}

// SingleMatch and GeneralMatch: the list "0" stands for every library of
// the pair of the list's type, unless the pattern leaves that type out; a
// list that no library fills stays "0".
void ExpandAllLibraries(const PairLibraries& pair, int match_pattern, std::string& term_ids,
                        std::string& corpus_ids) {
  if (term_ids == "0" && match_pattern != 2 && !pair.term_ids.empty()) term_ids = pair.term_ids;
  if (corpus_ids == "0" && match_pattern != 1 && !pair.corpus_ids.empty())
    corpus_ids = pair.corpus_ids;
}

bool WantsTerms(int pattern) { return pattern == 1 || pattern == 3; }
bool WantsSentences(int pattern) { return pattern == 2 || pattern == 3; }

}  // namespace

int QVTessarinI::SingleMatch(std::string userId, std::string termLibIds, std::string corpusLibIds,
                             int srcLang, int tarLang, int minRate, int matchPattern,
                             std::string text, std::string& json, const Ice::Current&) {
  if (const int rc = EntryChecks("SingleMatch", kStamp | kUsable)) return rc;
  ExpandAllLibraries(LibrariesOfPair(srcLang, tarLang, nullptr), matchPattern, termLibIds,
                     corpusLibIds);
  return MatchText(userId, termLibIds, corpusLibIds, srcLang, tarLang, minRate, matchPattern,
                   std::move(text), json, kKindBoth);
}

// The remote part is asked for only while a library of the pair holds no
// local entry.
int QVTessarinI::GeneralMatch(std::string userId, std::string termLibIds, std::string corpusLibIds,
                              int srcLang, int tarLang, int minRate, int matchPattern,
                              std::string text, std::string& json, const Ice::Current&) {
  if (const int rc = EntryChecks("GeneralMatch", kStamp | kUsable)) return rc;
  const PairLibraries pair = LibrariesOfPair(srcLang, tarLang, nullptr);
  ExpandAllLibraries(pair, matchPattern, termLibIds, corpusLibIds);
  return MatchText(userId, termLibIds, corpusLibIds, srcLang, tarLang, minRate, matchPattern,
                   std::move(text), json, pair.any_empty ? kKindBoth : kKindLocal);
}

int QVTessarinI::SpecialMatch(std::string userId, std::string category, int srcLang, int tarLang,
                              int minRate, int matchPattern, std::string text, std::string& json,
                              const Ice::Current&) {
  if (const int rc = EntryChecks("SpecialMatch", kStamp | kUsable)) return rc;
  const PairLibraries pair = LibrariesOfPair(srcLang, tarLang, &category);
  return MatchText(userId, pair.term_ids, pair.corpus_ids, srcLang, tarLang, minRate, matchPattern,
                   std::move(text), json, pair.any_empty ? kKindBoth : kKindLocal);
}

int QVTessarinI::MatchText(const std::string& user_id, const std::string& term_lib_ids,
                           const std::string& corpus_lib_ids, int src_lang, int tar_lang,
                           int min_rate, int match_pattern, std::string text, std::string& json,
                           int kind) {
  // The same cut as a new sentence's source.
  tessarin::LimitSentSource(text);
  tessarin::CostLog cost("SingleMatch " + text);
  if (!IsSignedInUser(user_id)) {
    QV_LOG_ERROR << "SingleMatch USRID_NOTEXIST_ERROR usrid:" << SignedInUser();
    return USRID_NOTEXIST_ERROR;
  }
  const std::string query = TrimText(text);
  QV_LOG_INFO << "SingleMatch text:" << query << " matchpattern:" << match_pattern
              << " termlibs:" << term_lib_ids << " corpuslibs:" << corpus_lib_ids
              << " minrate:" << min_rate;
  std::string folded = query;
  LowerCaseText(folded);

  std::vector<std::string> local_terms, local_sents;
  std::string remote_terms, remote_sents;
  if (const int rc = SplitLocalRemoteLibids(term_lib_ids, local_terms, remote_terms); rc < 0) {
    QV_LOG_ERROR << "SingleMatch SplitLocalRemoteLibids with termlibs failed, ret:" << rc;
    return rc;
  }
  if (const int rc = SplitLocalRemoteLibids(corpus_lib_ids, local_sents, remote_sents); rc < 0) {
    QV_LOG_ERROR << "SingleMatch SplitLocalRemoteLibids with corpuslibs failed, ret:" << rc;
    return rc;
  }

  // Queued before the local search, so that the two run at the same time.
  std::optional<int> request_id;
  if (kind != kKindLocal) {
    RemoteMatchParam param;
    param.text = query;
    param.matchPattern = match_pattern;
    param.srcLang = src_lang;
    param.tarLang = tar_lang;
    param.termLibs = remote_terms;
    param.sentLibs = remote_sents;
    request_id = SendRemoteMatch(std::move(param));
  }

  rapidjson::Document term_hits(rapidjson::kArrayType);
  rapidjson::Document sent_hits(rapidjson::kArrayType);
  int term_rc = 0, sent_rc = 0;
  if (kind != kKindRemote && WantsTerms(match_pattern)) {
    term_rc = QueryAndFillTermArr(folded, local_terms, term_hits);
    if (term_rc < 0) QV_LOG_ERROR << "SingleMatch QueryAndFillTermArr failed!";
  }
  if (kind != kKindRemote && WantsSentences(match_pattern)) {
    sent_rc = QueryAndFillSentArr(folded, local_sents, min_rate, 1, sent_hits);
    if (sent_rc < 0) QV_LOG_ERROR << "SingleMatch QueryAndFillSentArr failed!";
  }
  QV_LOG_INFO << "remote_termlibs:" << remote_terms << " remote_sentlibs:" << remote_sents;

  const std::string body = request_id ? TakeRemoteReply(*request_id) : std::string();
  const int parse_rc = tessarin::ParseRemoteMatchRet(
      remote_terms, remote_sents, body,
      [](const std::string& id) { return CModelLibrary::Instance()->GetLocalIDByLibraryID(id); },
      term_hits, sent_hits);
  if (term_rc < 0 && sent_rc < 0 && parse_rc < 0) return MATCH_FAILED_ERROR;
  json = tessarin::MatchReplyJson(term_hits, sent_hits, min_rate);
  QV_LOG_INFO << "SingleMatch text:" << folded << " retmsg:" << json;
  PostPendingSyncs();
  return 0;
}

std::optional<int> QVTessarinI::SendRemoteMatch(RemoteMatchParam param) {
  const std::optional<int> request_id = env_.SendRemoteMatch(std::move(param));
  if (!request_id) QV_LOG_INFO << "no remote matcher runs; the match stays local";
  return request_id;
}

std::string QVTessarinI::TakeRemoteReply(int request_id) {
  std::optional<std::string> body = env_.WaitRemoteReply(request_id, kRemoteReplyWait);
  if (!body) {
    QV_LOG_ERROR << "no remote match reply in time, request:" << request_id;
    return std::string();
  }
  return *body;
}

int QVTessarinI::SplitLocalRemoteLibids(const std::string& lib_ids,
                                        std::vector<std::string>& local_ids,
                                        std::string& remote_ids) {
  local_ids.clear();
  remote_ids.clear();
  std::vector<LibraryRecord> libraries;
  if (const int rc = CModelLibrary::Instance()->GetAllLibrary(libraries); rc < 0) {
    QV_LOG_ERROR << "GetLibraryList error, code:" << rc;
    return rc;
  }
  std::unordered_map<std::string, const LibraryRecord*> by_local_id;
  for (const LibraryRecord& lib : libraries) by_local_id.emplace(std::to_string(lib.LocalID), &lib);
  std::vector<std::string> pieces;
  boost::split(pieces, lib_ids, boost::is_any_of(","));
  for (const std::string& piece : pieces) {
    auto it = by_local_id.find(piece);
    if (it == by_local_id.end()) {
      QV_LOG_INFO << "libid:" << piece
                  << " is not user own, user collection, and shared to the current user";
      continue;
    }
    local_ids.push_back(piece);
    if (!remote_ids.empty()) remote_ids += ',';
    remote_ids += it->second->LibraryID;
  }
  return 0;
}

}  // namespace QVCLI_AGENT
