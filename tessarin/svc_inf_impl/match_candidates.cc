/*
 * Turns the two local indexes' raw answers into IndexedEntry lists and judges from a reply's fill
 * whether it is complete. Both parsers empty the caller's vector first and again at a malformed
 * item, so an error code never comes with a partial list.
 */
#include "tessarin/svc_inf_impl/match_candidates.h"

#include <rapidjson/document.h>

#include <string_view>

#include "platform/json_parse.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/svc_inf_impl/match_hits.h"

namespace tessarin {

int ParseTermExtInfo(const std::string& ext, std::vector<IndexedEntry>& entries) {
  entries.clear();
  size_t begin = 0;
  while (begin < ext.size()) {
    size_t end = ext.find('\n', begin);
    if (end == std::string::npos) end = ext.size();
    const std::string piece = ext.substr(begin, end - begin);
    // With no newline left, end is the text's size, so begin passes it and the loop ends.
    begin = end + 1;
    if (piece.empty()) continue;
    const size_t underscore = piece.find('_');
    if (underscore == std::string::npos) {
      entries.clear();
      return ILLEGAL_DATA_ERROR;
    }
    IndexedEntry entry;
    entry.lib_id = piece.substr(0, underscore);
    // The split is at the first underscore: "3_1_7" leaves "1_7", no whole decimal, so the entry
    // is kept with local_id 0.
    entry.local_id = ParseDecimal32(std::string_view(piece).substr(underscore + 1)).value_or(0);
    entries.push_back(std::move(entry));
  }
  return 0;
}

int ParseSentCandidates(const std::string& reply, std::vector<IndexedEntry>& entries) {
  entries.clear();
  rapidjson::Document doc;
  if (ts_platform::ParseJson(reply.data(), reply.size(), &doc) != ts_platform::JsonParse::kOk ||
      !doc.IsObject() || !doc.HasMember("result") || !doc["result"].IsArray()) {
    return JSON_PARSE_ERROR;
  }
  for (const rapidjson::Value& item : doc["result"].GetArray()) {
    const rapidjson::Value* rate =
        item.IsObject() && item.HasMember("rate") ? &item["rate"] : nullptr;
    const std::optional<std::string> sent_id = StringMember(item, "sent_id");
    const std::optional<int32_t> local_id = sent_id ? ParseDecimal32(*sent_id) : std::nullopt;
    // The rate must be a number, but its value is not kept.
    if (!rate || !rate->IsNumber() || !local_id) {
      entries.clear();
      return ILLEGAL_DATA_ERROR;
    }
    entries.push_back(IndexedEntry{StringMember(item, "lib_id").value_or(""), *local_id});
  }
  return 0;
}

bool SentReplyMayBeCut(const char16_t* reply, size_t units) {
  constexpr char kLongestItem[] =
      R"(,{"sent_id":"-2147483648","lib_id":"-2147483648","rate":100})";
  // The longest item, comma included, is 60 units: in a 1000-unit buffer, 939 written units count
  // as complete and 940 as possibly cut.
  const size_t written = std::u16string_view(reply, units).find(u'\0');
  if (written == std::u16string_view::npos) return true;
  // The matcher keeps one unit for the NUL.
  return written + (sizeof kLongestItem - 1) + 1 > units;
}

}  // namespace tessarin
