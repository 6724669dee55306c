// The local half of a match: term hits from the term dictionary and
// sentence hits from the sentence index, rated here. The index searches run
// under their index mutexes; reading the entries, rating and the JSON run
// outside them.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "corvasse.h"
#include "corvasse/textrules/utf_convert.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/match_candidates.h"
#include "tessarin/svc_inf_impl/match_hits.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

namespace {

constexpr int kMaxTermHits = 100;
// The sentence matcher's reply buffer, in UTF-16 units.
constexpr int kSentReplyUnits = 2048;
constexpr char16_t kSentIndexName[] = u"01";
// The sentence matcher reads the minimum 0 as this floor, and no rate is
// above 100.
constexpr int kSentIndexFloor = 30;
constexpr int kTopRate = 100;

// Builds the comma-separated list both index searches take: "3" and "7" give "3,7", and an empty
// vector gives an empty string.
std::string Join(const std::vector<std::string>& ids) {
  std::string joined;
  for (const std::string& id : ids) {
    if (!joined.empty()) joined += ',';
    joined += id;
  }
  return joined;
}

// Compares ids as text, so "07" does not match "7".
bool Contains(const std::vector<std::string>& ids, const std::string& id) {
  for (const std::string& each : ids)
    if (each == id) return true;
  return false;
}

// The first ten bytes of the query, which every query log line begins with.
std::string QueryTag(const std::string& folded_text) { return "text:" + folded_text.substr(0, 10); }

// The side comes by value because LowerCase2 folds it in place. The query is not folded here; the
// caller must pass it in lower case already, or case differences would lower the rate.
int Rate(const std::u16string& query, std::u16string side) {
  LowerCase2(side.data());
  return CalMatchRate(query.c_str(), static_cast<int>(query.size()), side.c_str(),
                      static_cast<int>(side.size()), 0);
}

// Rates an entry against the query from both sides; the better side is made
// the source.
int RateAndOrient(const std::u16string& query, CorpusRecord& entry) {
  const int source_rate = Rate(query, tessarin::Utf8ToUtf16(entry.Source));
  const int target_rate = Rate(query, tessarin::Utf8ToUtf16(entry.Target));
  // A tie keeps the stored direction. Rates of 60 for the source and 90 for the target swap the
  // two texts and return 90; 80 and 80 swap nothing.
  if (target_rate <= source_rate) return source_rate;
  std::swap(entry.Source, entry.Target);
  return target_rate;
}

// The minimum the sentence matcher is asked for. The request's own, never
// below the matcher's floor nor above the top rate, gives the same hits as
// the minimum 0: the matcher rates each pair as QueryAndFillSentArr does
// (the token rate of the same folded texts, the better side), lists them
// best first, and what rates below the request's minimum is dropped here
// anyway. It only leaves out of the search what would be dropped.
int IndexMinimum(int min_rate) {
  return min_rate <= kSentIndexFloor ? 0 : std::min(min_rate, kTopRate);
}

}  // namespace

std::string QVTessarinI::SentIndexFolder(const std::string& user_id) const {
  return GetWorkPath() + "/" + tessarin::MakeUserKey(user_id + "QVTessarin") + "/" +
         settings_.sent_basedir;
}

int QVTessarinI::QueryAndFillTermArr(const std::string& folded_text,
                                     const std::vector<std::string>& lib_ids,
                                     rapidjson::Document& term_hits) {
  if (!term_hits.IsArray()) term_hits.SetArray();
  std::vector<TermHit> hits(kMaxTermHits);  // zeroed
  int found;
  {
    tessarin::TermIndex& index = env_.term_index();
    std::lock_guard<std::mutex> lock(index.mutex);
    found = datrie_dict_get_terms(index.handle, folded_text.c_str(), Join(lib_ids).c_str(), hits.data(),
                                  kMaxTermHits);
  }
  const std::string tag = QueryTag(folded_text);
  CModelCorpus corpus;
  // Ordered by Level; equal levels keep the order they came in.
  std::multimap<int, CorpusRecord> kept;
  for (int i = 0; i < found && i < kMaxTermHits; ++i) {
    const std::string term(hits[i].term, strnlen(hits[i].term, sizeof hits[i].term));
    if (term.empty()) {
      QV_LOG_INFO << tag << " empty name!";
      continue;
    }
    const std::string ext(hits[i].ext, strnlen(hits[i].ext, sizeof hits[i].ext));
    std::vector<tessarin::IndexedEntry> entries;
    if (tessarin::ParseTermExtInfo(ext, entries) < 0) {
      QV_LOG_ERROR << tag << " QueryAndFillTermArr error extinfo in double array! extinfo:" << ext;
      return ILLEGAL_DATA_ERROR;
    }
    for (const tessarin::IndexedEntry& entry : entries) {
      if (lib_ids.empty()) {
        QV_LOG_INFO << tag << " QueryAndFillTermArr empty termlib_vec";
        continue;
      }
      if (lib_ids.front() != "0" && !Contains(lib_ids, entry.lib_id)) {
        QV_LOG_INFO << tag << " lib_id:" << entry.lib_id << " not need!";
        continue;
      }
      CorpusRecord record;
      if (const int rc = corpus.GetTermCorpus(entry.local_id, record, true); rc < 0) {
        QV_LOG_ERROR << tag << " QueryAndFillTermArr GetTermByLocalID failed!"
                     << "local_id:" << entry.local_id << " ret:" << rc;
        continue;
      }
      // The side found in the text is reported as the source.
      std::string folded_source = record.Source;
      LowerCaseText(folded_source);
      if (folded_source.compare(0, term.size(), term) != 0) std::swap(record.Source, record.Target);
      kept.emplace(record.Level, std::move(record));
    }
  }
  for (const auto& [level, record] : kept) {
    term_hits.PushBack(tessarin::MatchHitToJson(record, term_hits.GetAllocator()),
                       term_hits.GetAllocator());
    QV_LOG_INFO << tag << " QueryAndFillTermArr get term\tsrc:" << record.Source
                << " tgt:" << record.Target;
  }
  return 0;
}

void QVTessarinI::UseFixedIndexMinimum(bool fixed) { fixed_index_minimum_ = fixed; }

// Runs the sentence matcher over the index folder: 0 with its reply, or
// SENT_MATCHER_ERROR / SENT_MATCH_ERROR.
//
// A reply that the buffer may have cut short is asked again with the
// minimum 0: among hits of equal rate at the cut, which ones the matcher
// finds first can depend on the minimum, and the reply must be the one the
// minimum 0 gives.
int QVTessarinI::MatchSentences(const std::string& folded_text, const std::u16string& query,
                                const std::vector<std::string>& lib_ids, int index_min,
                                int count, std::string& reply) {
  const std::string folder = SentIndexFolder(SignedInUser());
  QV_LOG_INFO << QueryTag(folded_text) << " basedir:" << folder;
  const std::u16string folder16 = tessarin::Utf8ToUtf16(folder);
  std::vector<char16_t> buffer(kSentReplyUnits, u'\0');
  std::lock_guard<std::mutex> lock(env_.sent_index().mutex);
  const SembritHandle matcher = CreateMatcher(folder16.c_str(), kSentIndexName);
  if (matcher == 0) {
    QV_LOG_ERROR << "QueryAndFillSentArr CeateMatcher failed!";
    return SENT_MATCHER_ERROR;
  }
  const std::string libs = Join(lib_ids);
  auto match = [&](int min) {
    return MatchSent(matcher, min, libs.c_str(), query.c_str(), u"", buffer.data(),
                     kSentReplyUnits, count);
  };
  int rc = match(index_min);
  if (rc >= 0 && index_min != 0 && tessarin::SentReplyMayBeCut(buffer.data(), buffer.size())) {
    QV_LOG_INFO << QueryTag(folded_text) << " MatchSent reply full at minimum " << index_min
                << ", asked again with 0";
    rc = match(0);
  }
  DestoryMatcher(matcher);
  if (rc < 0) {
    QV_LOG_ERROR << "QueryAndFillSentArr MatchSent " << folded_text << " failed!";
    return SENT_MATCH_ERROR;
  }
  buffer.back() = u'\0';
  reply = tessarin::Utf16ToUtf8(std::u16string_view(buffer.data()));
  QV_LOG_INFO << QueryTag(folded_text) << " MatchSent rejson:" << reply;
  return 0;
}

int QVTessarinI::QueryAndFillSentArr(const std::string& folded_text,
                                     const std::vector<std::string>& lib_ids, int min_rate,
                                     int count, rapidjson::Document& sent_hits) {
  if (!sent_hits.IsArray()) sent_hits.SetArray();
  const std::u16string query = tessarin::Utf8ToUtf16(folded_text);
  std::string reply;
  const int index_min = fixed_index_minimum_ ? 0 : IndexMinimum(min_rate);
  if (const int rc = MatchSentences(folded_text, query, lib_ids, index_min, count, reply); rc < 0)
    return rc;
  const std::string tag = QueryTag(folded_text);
  std::vector<tessarin::IndexedEntry> candidates;
  if (const int rc = tessarin::ParseSentCandidates(reply, candidates); rc < 0) {
    if (rc == ILLEGAL_DATA_ERROR) {
      QV_LOG_ERROR << tag << " QueryAndFillSentArr ILLEGAL_DATA_ERROR!";
    } else {
      QV_LOG_ERROR << tag << " QueryAndFillSentArr json parse error! resjson:" << reply;
    }
    return rc;
  }
  CModelCorpus corpus;
  // By rate, then by Level, both ascending.
  std::map<int, std::multimap<int, CorpusRecord>> kept;
  for (const tessarin::IndexedEntry& candidate : candidates) {
    if (!Contains(lib_ids, candidate.lib_id)) {
      QV_LOG_INFO << tag << " libid:" << candidate.lib_id << " is not in liblist param!";
      continue;
    }
    CorpusRecord record;
    if (const int rc = corpus.GetSentCorpus(candidate.local_id, record, true); rc < 0) {
      QV_LOG_ERROR << tag << " QueryAndFillSentArr GetSentByLocalID err:" << rc;
      continue;
    }
    const int rate = RateAndOrient(query, record);
    if (rate < min_rate) {
      QV_LOG_INFO << tag << " rate:" << rate << " is smaller than minirate:" << min_rate
                  << " source:" << record.Source << " target:" << record.Target;
      continue;
    }
    kept[rate].emplace(record.Level, std::move(record));
  }
  for (const auto& [rate, by_level] : kept) {
    for (const auto& [level, record] : by_level) {
      sent_hits.PushBack(tessarin::MatchHitToJson(record, sent_hits.GetAllocator(), rate),
                         sent_hits.GetAllocator());
      QV_LOG_INFO << tag << " get local sent, source:" << record.Source
                  << " locallibid:" << record.LibraryLocalID;
    }
  }
  return 0;
}

}  // namespace QVCLI_AGENT
