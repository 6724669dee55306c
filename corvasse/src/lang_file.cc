/*
 * Turns the language file's JSON into a list of ranges for the loader. Each object's members are
 * read as 64-bit integers, checked for type and range, and only then narrowed into a LangRange.
 * One bad object fails the whole parse, so the caller must drop whatever out holds by then.
 */
#include "corvasse/src/lang_file.h"

#include <rapidjson/document.h>

#include "platform/json_parse.h"

namespace corvasse {

namespace {

// Reads an optional integer member. False when it is present and not an
// integer that fits int64 (a large unsigned value counts as out of range).
bool OptionalInt(const rapidjson::Value& obj, const char* key, int64_t* value) {
  *value = 0;
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return true;
  if (!it->value.IsInt64()) return false;
  *value = it->value.GetInt64();
  return true;
}

bool InUnitRange(int64_t v) { return v >= 0 && v <= 0xFFFF; }

}  // namespace

int ParseLangFile(const char* data, size_t size, std::vector<LangRange>* out) {
  out->clear();
  rapidjson::Document doc;
  if (ts_platform::ParseJson(data, size, &doc) != ts_platform::JsonParse::kOk || !doc.IsArray()) {
    return kLangFileMalformed;
  }

  for (const rapidjson::Value& item : doc.GetArray()) {
    if (!item.IsObject()) continue;
    int64_t id, weight, start, end;
    // An object without start and end reads as 0 to 0 and so covers the one unit U+0000.
    if (!OptionalInt(item, "lang_id", &id) || !OptionalInt(item, "weight", &weight) ||
        !OptionalInt(item, "start", &start) || !OptionalInt(item, "end", &end)) {
      return kLangFileMalformed;
    }
    auto letter = item.FindMember("letter");
    // letter is checked for its type only; its text is not kept.
    if (letter != item.MemberEnd() && !letter->value.IsString()) return kLangFileMalformed;
    if (!InUnitRange(id) || !InUnitRange(start) || !InUnitRange(end)) return kLangFileMalformed;
    // The weight has no range check and is cut instead: 65537 becomes 1, and -1 becomes 65535.
    out->push_back(LangRange{static_cast<uint16_t>(id),
                             static_cast<uint16_t>(static_cast<uint64_t>(weight) & 0xFFFF), id < 64,
                             static_cast<int32_t>(start), static_cast<int32_t>(end)});
  }
  return 0;
}

}  // namespace corvasse
