// Match hits as JSON: the full item a match works on, the short item of the
// reply, the reading back for the sort, and the order and sameness of hits.
//
// Hit item (MatchHitToJson), members in this order:
//   "source", "target" (strings), "lib_id", "local_id" (numbers),
//   "creator", "id" (strings), "is_check" (true when CheckTime is not 0),
//   "modify_time" (decimal text of the latest of CreateTime, LastModifyTime
//   and LocalModifyTime), "level" (number), "version" (64-bit number),
//   "status" (number); a sentence hit adds "match_rate" (number).
// Reply item (MatchHitToReply): "source", "target", "lib_id", "local_id",
//   "creator", "id", "is_check", and for sentences "match_rate".
//
// The member readers never assert: a member that is missing or of another
// type reads as absent.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tessarin/model/corpus_record.h"

namespace tessarin {

using JsonAllocator = rapidjson::Document::AllocatorType;

// Members of an object; nullopt when `object` is not an object, the member
// is missing, or it holds another type. IntMember takes only integers that
// fit into 32 bits, Int64Member only those that fit into 64.
std::optional<std::string> StringMember(const rapidjson::Value& object, const char* name);
std::optional<int32_t> IntMember(const rapidjson::Value& object, const char* name);
std::optional<int64_t> Int64Member(const rapidjson::Value& object, const char* name);
std::optional<bool> BoolMember(const rapidjson::Value& object, const char* name);

// A whole decimal text (an optional '-' and digits, nothing else) that fits
// the type; nullopt otherwise.
std::optional<int32_t> ParseDecimal32(std::string_view text);
std::optional<int64_t> ParseDecimal64(std::string_view text);

// The hit item of `record`; `rate` is written as "match_rate" when given.
rapidjson::Value MatchHitToJson(const CorpusRecord& record, JsonAllocator& allocator,
                                std::optional<int> rate = std::nullopt);

// A hit item read back for the sort: Source, Target, LibraryLocalID,
// LocalID, CreatorID, ServerID, CheckTime (1 or 0), LastModifyTime from
// "modify_time", Level and, for sentences, MatchRate. Missing members stay
// empty or 0.
CorpusRecord MatchHitFromJson(const rapidjson::Value& item, bool sentence);

rapidjson::Value MatchHitToReply(const CorpusRecord& record, bool sentence,
                                 JsonAllocator& allocator);

// The same hit twice: equal Source and Target (exact bytes), and the same
// library or the same server id. An empty server id is no id: two entries
// that never reached the platform are the same only within one library.
bool IsSameMatchHit(const CorpusRecord& a, const CorpusRecord& b);

// Reply order: higher MatchRate first, then higher Level, then the later
// LastModifyTime.
bool MatchResultLess(const CorpusRecord& a, const CorpusRecord& b);

}  // namespace tessarin
