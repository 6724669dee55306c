/*
 * Parses the request text as JSON and copies its integer members into the fields, failing on
 * anything that is not an object with an integer library id.
 */
#include "tessarin/sync/sync_request.h"

#include <rapidjson/document.h>

#include "platform/json_parse.h"

namespace tessarin {

namespace {

bool IntMember(const rapidjson::Document& doc, const char* key, int& value) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd() || !it->value.IsInt()) return false;
  value = it->value.GetInt();
  return true;
}

}  // namespace

bool ParseSyncRequest(const std::string& text, SyncRequestFields& fields) {
  rapidjson::Document doc;
  if (ts_platform::ParseJson(text.data(), text.size(), &doc) != ts_platform::JsonParse::kOk ||
      !doc.IsObject() || !IntMember(doc, "libid", fields.libid))
    return false;
  // The && stops at the first bad member, so lib_type may already be set while has_type is false.
  fields.has_type =
      IntMember(doc, "lib_type", fields.lib_type) && IntMember(doc, "sync_type", fields.sync_type);
  return true;
}

}  // namespace tessarin
