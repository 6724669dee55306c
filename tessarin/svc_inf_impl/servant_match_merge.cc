/*
 * Merges the platform's reply to a match query into the hits found locally and builds the client's
 * JSON from the result. ParseRemoteMatchRet checks the body and passes the usable items to
 * MergeLocalAndRemote, where Judge compares each with one held hit at a time. MatchReplyJson then
 * sorts, filters and wraps both lists. The two hit documents are the shared state and are changed
 * in place, so merging has to be finished before the reply is built. Hits with status 16 may still
 * be present after merging; SortMatchResults takes them out.
 */
#include "tessarin/svc_inf_impl/servant_match_merge.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <optional>

#include "platform/json_parse.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace tessarin {

namespace {

// What one local item L means for the remote hit being merged.
enum class MergeStep { kNext, kDrop, kReplace, kRemoveLocal, kSuperseded };

// Compares by library and source text first, then by server id. The verdict concerns this one pair
// only, and l may also be a remote hit that was appended earlier.
MergeStep Judge(const rapidjson::Value& l, const std::string& l_id, int l_lib,
                const CorpusRecord& remote) {
  const std::string source = StringMember(l, "source").value_or("");
  const int status = IntMember(l, "status").value_or(0);
  const int64_t version = Int64Member(l, "version").value_or(0);
  // With the same target as well, the remote hit is dropped whatever the versions say. That holds
  // for a held hit of status 16 too, which SortMatchResults removes later.
  if (l_lib == remote.LibraryLocalID && source == remote.Source) {
    if (StringMember(l, "target").value_or("") == remote.Target) {
      QV_LOG_INFO << "find a repeat result,lib_id:" << l_lib << " source:" << source
                  << " target:" << remote.Target;
      return MergeStep::kDrop;
    }
    const std::string trimmed = QVCLI_AGENT::QVTessarinI::TrimText(l_id);
    // Same source but another target: a hit of status 2 with the same or no server id competes by
    // version. Held 5 against remote 7 is replaced; 7 against 7 stays, since a tie goes to the
    // held hit.
    if (status == 2 && (trimmed == remote.ServerID || trimmed.empty())) {
      if (version < remote.Version) return MergeStep::kReplace;
      QV_LOG_INFO << "local data:" << source << " is new update!";
      return MergeStep::kDrop;
    }
  }
  // An empty server id names no entry: it never makes two hits one.
  if (remote.ServerID.empty() || l_id != remote.ServerID) return MergeStep::kNext;
  // The held hit goes, but the remote one is not placed yet: a later hit may still drop or replace
  // it.
  if (status == 16) return MergeStep::kRemoveLocal;
  // At equal versions the status decides: 5 against 5 is replaced, unless the held hit has status
  // 2. Held 6 against remote 5 is superseded.
  if (version < remote.Version || (version == remote.Version && status != 2)) {
    QV_LOG_INFO << "push corpus, src:" << remote.Source << " serverid:" << remote.ServerID
                << " localid:" << remote.LocalID;
    return MergeStep::kReplace;
  }
  return MergeStep::kSuperseded;
}

// The new value is built with the allocator of the document that will own it. Only sentences carry
// a rate; for terms the argument is ignored.
void Append(const CorpusRecord& remote, rapidjson::Document& hits, bool sentence, int rate) {
  hits.PushBack(MatchHitToJson(remote, hits.GetAllocator(),
                               sentence ? std::optional<int>(rate) : std::nullopt),
                hits.GetAllocator());
}

// Pieces are not trimmed, and an empty text gives one empty piece rather than none.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> pieces;
  boost::split(pieces, text, boost::is_any_of(","));
  return pieces;
}

// "match_rate" of a remote sentence item: an integer, or its decimal text.
std::optional<int> RemoteRate(const rapidjson::Value& item) {
  if (auto rate = IntMember(item, "match_rate")) return rate;
  if (auto text = StringMember(item, "match_rate")) return ParseDecimal32(*text);
  return std::nullopt;
}

// The remote hit record of an item, or nullopt when a member is missing or
// of another type. LibraryLocalID is the caller's.
std::optional<CorpusRecord> RemoteRecord(const rapidjson::Value& item) {
  auto id = StringMember(item, "id");
  auto source = StringMember(item, "source");
  auto target = StringMember(item, "target");
  auto creator = StringMember(item, "creator");
  auto created = ParseDecimal64(StringMember(item, "create_time").value_or(""));
  auto modified = ParseDecimal64(StringMember(item, "last_modify_time").value_or(""));
  if (!id || !source || !target || !creator || !created || !modified) return std::nullopt;
  CorpusRecord r;
  r.ServerID = *id;
  r.Source = *source;
  r.Target = *target;
  r.CreatorID = *creator;
  r.CreateTime = *created;
  r.LastModifyTime = *modified;
  // A remote hit is always reported as checked.
  r.CheckTime = 1;
  return r;
}

// Merges one reply array into `hits`.
class RemoteItems {
 public:
  // The ids are copied, but local_id_of is kept by reference, so the callable must outlive this
  // object.
  RemoteItems(const std::string& ids, const LocalLibraryIdOf& local_id_of, bool sentence)
      : ids_(SplitAtCommas(ids)), local_id_of_(local_id_of), sentence_(sentence) {}

  void MergeInto(const rapidjson::Value& items, rapidjson::Document& hits) const {
    for (const rapidjson::Value& item : items.GetArray()) MergeOne(item, hits);
  }

 private:
  void MergeOne(const rapidjson::Value& item, rapidjson::Document& hits) const {
    const std::optional<std::string> lib_id = StringMember(item, "lib_id");
    // Items of libraries that were not asked for are skipped without a log line; the later
    // rejections are logged. Each skips just its own item.
    if (!lib_id || std::find(ids_.begin(), ids_.end(), *lib_id) == ids_.end()) return;
    const int local_lib = local_id_of_(*lib_id);
    if (local_lib < 0) {
      QV_LOG_ERROR << "GetLocalIDByLibraryID error, remote libid:" << *lib_id;
      return;
    }
    std::optional<CorpusRecord> remote = RemoteRecord(item);
    // Terms have no rate, so a 0 fills the optional and the test below serves both kinds.
    const std::optional<int> rate = sentence_ ? RemoteRate(item) : std::optional<int>(0);
    if (!remote || !rate) {
      QV_LOG_ERROR << "ParseRemoteMatchRet skips an item with a missing or mistyped member, "
                      "remote libid:"
                   << *lib_id;
      return;
    }
    // Has to be set before merging, because Judge compares it with the lib_id of each held hit.
    remote->LibraryLocalID = local_lib;
    if (sentence_) {
      QV_LOG_INFO << "will MergeLocalAndRemote,source:" << remote->Source
                  << " serverid:" << remote->ServerID << " localid:" << remote->LocalID;
    }
    MergeLocalAndRemote(*remote, hits, sentence_, *rate);
  }

  const std::vector<std::string> ids_;
  const LocalLibraryIdOf& local_id_of_;
  const bool sentence_;
};

// The check for an object comes first because FindMember may only be called on one. The returned
// pointer leads into the parsed document and is valid only as long as that document.
const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it != object.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
}

}  // namespace

int ParseRemoteMatchRet(const std::string& term_ids, const std::string& sent_ids,
                        const std::string& body, const LocalLibraryIdOf& local_id_of,
                        rapidjson::Document& term_hits, rapidjson::Document& sent_hits) {
  rapidjson::Document doc;
  const rapidjson::Value* terms = nullptr;
  const rapidjson::Value* sents = nullptr;
  if (ts_platform::ParseJson(body.data(), body.size(), &doc) == ts_platform::JsonParse::kOk &&
      doc.IsObject() && doc.HasMember("result") && doc.HasMember("data")) {
    terms = ArrayMember(doc["data"], "match_term");
    sents = ArrayMember(doc["data"], "match_sent");
  }
  // Both arrays must be present, though they may be empty. This is settled before any merging, so
  // an error return leaves both hit documents unchanged.
  if (!terms || !sents) {
    QV_LOG_ERROR << "ParseRemoteMatchRet JSON_PARSE_ERROR";
    return JSON_PARSE_ERROR;
  }
  RemoteItems(term_ids, local_id_of, false).MergeInto(*terms, term_hits);
  RemoteItems(sent_ids, local_id_of, true).MergeInto(*sents, sent_hits);
  return 0;
}

// Walks the held hits until one settles the matter, and appends the remote hit at most once. If
// none drops, replaces or supersedes it, it is appended at the end.
void MergeLocalAndRemote(const CorpusRecord& remote, rapidjson::Document& hits, bool sentence,
                         int rate) {
  if (!hits.IsArray()) {
    QV_LOG_ERROR << "MergeLocalAndRemote json_arr is not array!";
    return;
  }
  bool superseded = false;
  // The loop header does not advance: after an Erase the next hit moves into position i, and
  // stepping on would skip it. The reference l must not be used after an Erase.
  for (rapidjson::SizeType i = 0; i < hits.Size();) {
    const rapidjson::Value& l = hits[i];
    const std::optional<std::string> l_id = StringMember(l, "id");
    const std::optional<int> l_lib = IntMember(l, "lib_id");
    // A hit without these members cannot be compared; it is passed over but stays in the array.
    if (!l_id || !l_lib || !IntMember(l, "local_id")) {
      ++i;
      continue;
    }
    switch (Judge(l, *l_id, *l_lib, remote)) {
      case MergeStep::kDrop:
        return;
      case MergeStep::kReplace:
        hits.Erase(hits.Begin() + i);
        Append(remote, hits, sentence, rate);
        return;
      case MergeStep::kRemoveLocal:
        hits.Erase(hits.Begin() + i);
        continue;
      case MergeStep::kSuperseded:
        // The walk goes on, since a later hit may still replace the remote one; the flag only
        // prevents the final append.
        superseded = true;
        break;
      case MergeStep::kNext:
        break;
    }
    ++i;
  }
  if (superseded) return;
  QV_LOG_INFO << "no check,push corpus, src:" << remote.Source << " serverid:" << remote.ServerID
              << " localid:" << remote.LocalID;
  Append(remote, hits, sentence, rate);
}

std::vector<CorpusRecord> SortMatchResults(rapidjson::Document& hits, bool sentence) {
  std::vector<CorpusRecord> sorted;
  if (!hits.IsArray()) return sorted;
  for (rapidjson::SizeType i = 0; i < hits.Size();) {
    if (IntMember(hits[i], "status").value_or(0) == 16) {
      hits.Erase(hits.Begin() + i);
    } else {
      ++i;
    }
  }
  for (const rapidjson::Value& item : hits.GetArray()) {
    CorpusRecord record = MatchHitFromJson(item, sentence);
    // The first of several equal hits is kept, so a hit found locally wins over a remote one
    // appended behind it.
    const bool seen = std::any_of(sorted.begin(), sorted.end(), [&](const CorpusRecord& kept) {
      return IsSameMatchHit(kept, record);
    });
    if (!seen) sorted.push_back(std::move(record));
  }
  // A stable sort keeps hits that compare equal in their array order.
  std::stable_sort(sorted.begin(), sorted.end(), MatchResultLess);
  QV_LOG_INFO << "after sort:";
  for (const CorpusRecord& r : sorted) {
    QV_LOG_INFO << r.Source << "\trate:" << r.MatchRate << "\tlevel:" << r.Level
                << "\ttime:" << r.LastModifyTime;
  }
  return sorted;
}

void FilterMatchResults(const std::vector<CorpusRecord>& sorted, rapidjson::Value& reply,
                        JsonAllocator& allocator, int min_rate, bool sentence) {
  if (!reply.IsArray()) {
    QV_LOG_INFO << "not array!";
    return;
  }
  for (const CorpusRecord& r : sorted) {
    // The limit is inclusive: with min_rate 70, a rate of 70 stays and 69 is left out. Terms are
    // not filtered.
    if (sentence && r.MatchRate < min_rate) {
      QV_LOG_INFO << r.Source << " match_rate:" << r.MatchRate << " is little than " << min_rate;
      continue;
    }
    reply.PushBack(MatchHitToReply(r, sentence, allocator), allocator);
  }
}

std::string MatchReplyJson(rapidjson::Document& term_hits, rapidjson::Document& sent_hits,
                           int min_rate) {
  rapidjson::Document reply(rapidjson::kObjectType);
  JsonAllocator& a = reply.GetAllocator();
  rapidjson::Value terms(rapidjson::kArrayType);
  rapidjson::Value sents(rapidjson::kArrayType);
  FilterMatchResults(SortMatchResults(term_hits, false), terms, a, min_rate, false);
  FilterMatchResults(SortMatchResults(sent_hits, true), sents, a, min_rate, true);
  rapidjson::Value data(rapidjson::kObjectType);
  // AddMember moves the value and leaves its source null, so the arrays must be filled before this
  // point. Unlike the library lists, data is an object here and there is no page_info.
  data.AddMember("match_term", terms, a);
  data.AddMember("match_sent", sents, a);
  reply.AddMember("data", data, a);
  reply.AddMember("result", true, a);
  reply.AddMember("errno", 0, a);
  reply.AddMember("msg", "success", a);
  return JsonToString(reply);
}

}  // namespace tessarin
