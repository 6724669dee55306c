// The second half of a match: the platform's remote hits merged into the
// local hit arrays, each array sorted into a list in which every hit occurs
// once, and the reply written from the hits that pass the minimum rate.
//
// Remote reply body (from the remote match service):
//   {"result":..., "data":{"match_term":[item...], "match_sent":[item...]}}
// item: string members "id" (server id), "lib_id" (platform library id),
//   "source", "target", "creator", "create_time", "last_modify_time"
//   (decimal text of a 64-bit time); a "match_sent" item also has
//   "match_rate", an integer or the decimal text of one.
// An item that lacks one of these members, holds one of another type, or
// carries a rate that is no integer is skipped; the other items count.
//
// Reply JSON, compact:
//   {"data":{"match_term":[...],"match_sent":[...]},"result":true,
//    "errno":0,"msg":"success"}
// with the reply items of match_hits.h in sorted order.
//
// None of this needs the servant's state, so these are plain functions;
// the library model comes in as a lookup.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

#include "tessarin/model/corpus_record.h"
#include "tessarin/svc_inf_impl/match_hits.h"

namespace tessarin {

// The local id of the library with a platform id, or a negative code.
using LocalLibraryIdOf = std::function<int(const std::string& library_id)>;

// Merges the remote hits of `body` whose library is one of the requested
// platform ids (`term_ids`, `sent_ids`: comma-separated) and known locally
// into the hit arrays. 0, or JSON_PARSE_ERROR when the body is not such an
// object (an empty body included).
int ParseRemoteMatchRet(const std::string& term_ids, const std::string& sent_ids,
                        const std::string& body, const LocalLibraryIdOf& local_id_of,
                        rapidjson::Document& term_hits, rapidjson::Document& sent_hits);

// Appends the remote hit to `hits`, replaces a local item by it, or drops
// it. Walking from the front, for each item L with "id", "lib_id" and
// "local_id":
//  1. same library and source: the same target drops the remote hit; an L
//     changed locally (status 2) whose trimmed id is the remote server id
//     or empty gives way when its version is lower, else the remote hit is
//     dropped. Otherwise step 2.
//  2. the same server id (never an empty one): an L deleted locally (16) is
//     removed and the walk goes on; an L of lower version, or of equal
//     version and not changed locally, is replaced; else the remote hit is
//     superseded and the walk goes on.
// At the end the remote hit is appended unless superseded. Sentence hits
// carry `rate` as "match_rate".
void MergeLocalAndRemote(const CorpusRecord& remote, rapidjson::Document& hits, bool sentence,
                         int rate);

// Removes the items deleted locally (status 16) from `hits`, reads the rest
// back, keeps the first of equal hits (IsSameMatchHit) and sorts them by
// MatchResultLess; equal records keep their order.
std::vector<CorpusRecord> SortMatchResults(rapidjson::Document& hits, bool sentence);

// Appends the reply item of each sorted record to `reply`; sentence records
// only when their rate reaches `min_rate`. Term hits are never filtered.
void FilterMatchResults(const std::vector<CorpusRecord>& sorted, rapidjson::Value& reply,
                        JsonAllocator& allocator, int min_rate, bool sentence);

// Sorts and filters both arrays into the reply JSON.
std::string MatchReplyJson(rapidjson::Document& term_hits, rapidjson::Document& sent_hits,
                           int min_rate);

}  // namespace tessarin
