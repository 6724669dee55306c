/*
 * Carries match hits between records and JSON. MatchHitToJson and MatchHitToReply both start from
 * OpenItem, so their leading members agree; MatchHitFromJson rebuilds from the fuller item the
 * fields that IsSameMatchHit and MatchResultLess compare. Reading goes through Find and a type
 * test, so odd input ends as an absent value. No state is kept here: the items built live in the
 * caller's allocator, which must outlast them.
 */
#include "tessarin/svc_inf_impl/match_hits.h"

#include <algorithm>
#include <charconv>

#include "tessarin/common/log_guard.h"

namespace tessarin {

namespace {

// The object test comes first because FindMember asserts on other types.
const rapidjson::Value* Find(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

template <typename Int>
std::optional<Int> ParseDecimal(std::string_view text) {
  // from_chars takes no '+', and its '-' is what the texts may carry.
  Int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it can't use, so "17x" is caught by ptr; for 32 bits
  // "2147483648" is caught by ec.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Passing the allocator copies the bytes, so the item doesn't depend on the record's lifetime; the
// explicit length keeps embedded NULs.
rapidjson::Value Text(const std::string& text, JsonAllocator& allocator) {
  return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

// The members that open both the hit item and the reply item.
rapidjson::Value OpenItem(const CorpusRecord& record, JsonAllocator& allocator) {
  rapidjson::Value item(rapidjson::kObjectType);
  item.AddMember("source", Text(record.Source, allocator), allocator);
  item.AddMember("target", Text(record.Target, allocator), allocator);
  item.AddMember("lib_id", record.LibraryLocalID, allocator);
  item.AddMember("local_id", record.LocalID, allocator);
  item.AddMember("creator", Text(record.CreatorID, allocator), allocator);
  item.AddMember("id", Text(record.ServerID, allocator), allocator);
  item.AddMember("is_check", record.CheckTime != 0, allocator);
  return item;
}

}  // namespace

std::optional<std::string> StringMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Find(object, name);
  if (!v || !v->IsString()) return std::nullopt;
  return std::string(v->GetString(), v->GetStringLength());
}

std::optional<int32_t> IntMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Find(object, name);
  // IsInt refuses 3000000000 and also 5.0, which JSON holds as a double.
  if (!v || !v->IsInt()) return std::nullopt;
  return v->GetInt();
}

std::optional<int64_t> Int64Member(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Find(object, name);
  if (!v || !v->IsInt64()) return std::nullopt;
  return v->GetInt64();
}

std::optional<bool> BoolMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Find(object, name);
  if (!v || !v->IsBool()) return std::nullopt;
  return v->GetBool();
}

std::optional<int32_t> ParseDecimal32(std::string_view text) { return ParseDecimal<int32_t>(text); }
std::optional<int64_t> ParseDecimal64(std::string_view text) { return ParseDecimal<int64_t>(text); }

rapidjson::Value MatchHitToJson(const CorpusRecord& record, JsonAllocator& allocator,
                                std::optional<int> rate) {
  QV_LOG_INFO << "MatchHitToJson source:" << record.Source << " target:" << record.Target
              << " create_time:" << record.CreateTime
              << " last_modify_time:" << record.LastModifyTime
              << " local_modify_time:" << record.LocalModifyTime
              << " check_time:" << record.CheckTime;
  // With times 100, 250 and 0 the item carries "250"; MatchHitFromJson puts that single value into
  // LastModifyTime, so the sort works on the latest change of any kind.
  const int64_t modify_time =
      std::max({record.CreateTime, record.LastModifyTime, record.LocalModifyTime});
  rapidjson::Value item = OpenItem(record, allocator);
  item.AddMember("modify_time", Text(std::to_string(modify_time), allocator), allocator);
  item.AddMember("level", record.Level, allocator);
  item.AddMember("version", record.Version, allocator);
  item.AddMember("status", record.Status, allocator);
  if (rate) item.AddMember("match_rate", *rate, allocator);
  return item;
}

// Not a full inverse of MatchHitToJson: version and status are not read, and a check time comes
// back only as 1 or 0.
CorpusRecord MatchHitFromJson(const rapidjson::Value& item, bool sentence) {
  CorpusRecord r;
  r.Source = StringMember(item, "source").value_or("");
  r.Target = StringMember(item, "target").value_or("");
  r.LibraryLocalID = IntMember(item, "lib_id").value_or(0);
  r.LocalID = IntMember(item, "local_id").value_or(0);
  r.CreatorID = StringMember(item, "creator").value_or("");
  r.ServerID = StringMember(item, "id").value_or("");
  r.CheckTime = BoolMember(item, "is_check").value_or(false) ? 1 : 0;
  // An absent or non-numeric time becomes 0, which ranks the hit last among equals in rate and
  // level.
  r.LastModifyTime = ParseDecimal64(StringMember(item, "modify_time").value_or("")).value_or(0);
  // Terms all get rate 0, so MatchResultLess orders them by Level and then time.
  r.MatchRate = sentence ? IntMember(item, "match_rate").value_or(0) : 0;
  r.Level = IntMember(item, "level").value_or(0);
  QV_LOG_INFO << "src:" << r.Source << " tgt:" << r.Target << " time:" << r.LastModifyTime;
  return r;
}

rapidjson::Value MatchHitToReply(const CorpusRecord& record, bool sentence,
                                 JsonAllocator& allocator) {
  rapidjson::Value item = OpenItem(record, allocator);
  if (sentence) item.AddMember("match_rate", record.MatchRate, allocator);
  return item;
}

bool IsSameMatchHit(const CorpusRecord& a, const CorpusRecord& b) {
  if (a.Source != b.Source || a.Target != b.Target) return false;
  // Without the empty test, two entries from different libraries that both lack a server id would
  // count as one hit.
  return a.LibraryLocalID == b.LibraryLocalID || (!a.ServerID.empty() && a.ServerID == b.ServerID);
}

// Full ties answer false both ways, as the strict ordering of std::sort demands. With equal rate
// 80 and level 1, time 500 goes before time 400.
bool MatchResultLess(const CorpusRecord& a, const CorpusRecord& b) {
  if (a.MatchRate != b.MatchRate) return a.MatchRate > b.MatchRate;
  if (a.Level != b.Level) return a.Level > b.Level;
  return a.LastModifyTime > b.LastModifyTime;
}

}  // namespace tessarin
