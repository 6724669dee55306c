#include "outside/wyvrel/agent/agent_replies.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cstdlib>

#include "outside/wyvrel/agent/lib_ids.h"
#include "platform/json_parse.h"

namespace wyvrel {

namespace {

using Value = rapidjson::Value;

bool Parse(const std::string& json, rapidjson::Document* doc) {
  return ts_platform::ParseJson(json.data(), json.size(), doc) == ts_platform::JsonParse::kOk &&
         doc->IsObject();
}

const Value* Member(const Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

bool String(const Value& object, const char* name, std::string* out) {
  const Value* v = Member(object, name);
  if (!v || !v->IsString()) return false;
  out->assign(v->GetString(), v->GetStringLength());
  return true;
}

// A 32-bit integer, as a JSON number or as decimal text (the agent writes
// a library's numbers as texts).
bool Int32(const Value& object, const char* name, int32_t* out) {
  const Value* v = Member(object, name);
  if (!v) return false;
  if (v->IsInt()) {
    *out = v->GetInt();
    return true;
  }
  if (!v->IsString() || v->GetStringLength() == 0) return false;
  const std::string text(v->GetString(), v->GetStringLength());
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool ReadLibrary(const Value& item, ListedLibrary* lib) {
  std::string id;
  if (!String(item, "library_local_id", &id) || !String(item, "library_name", &lib->name) ||
      !Int32(item, "type", &lib->type) || !Int32(item, "source_language_id", &lib->source_lang) ||
      !Int32(item, "target_language_id", &lib->target_lang))
    return false;
  lib->local_id = ParseLibId(id);
  return lib->local_id > 0;
}

// Names the entry of a term hit: its local id, else its platform id.
std::string EntryOf(int32_t lib_id, int32_t local_id, const std::string& server_id) {
  if (local_id > 0) return "L" + std::to_string(lib_id) + ":" + std::to_string(local_id);
  if (!server_id.empty()) return "S" + std::to_string(lib_id) + ":" + server_id;
  return std::string();
}

bool ReadTerm(const Value& item, TermHit* hit) {
  int32_t lib_id = 0, local_id = 0;
  std::string server_id;
  if (!String(item, "source", &hit->source) || !String(item, "target", &hit->target)) return false;
  // Without ids the entry is known by its texts.
  if (Int32(item, "lib_id", &lib_id) && Int32(item, "local_id", &local_id))
    String(item, "id", &server_id);
  else
    lib_id = local_id = 0;
  hit->entry = EntryOf(lib_id, local_id, server_id);
  return true;
}

bool ReadSentence(const Value& item, CorpusHit* hit) {
  return String(item, "source", &hit->source) && String(item, "target", &hit->target) &&
         Int32(item, "match_rate", &hit->rate);
}

}  // namespace

bool ParseLibraryList(const std::string& json, std::vector<ListedLibrary>* libraries) {
  libraries->clear();
  rapidjson::Document doc;
  if (!Parse(json, &doc)) return false;
  const Value* data = Member(doc, "data");
  if (!data || !data->IsArray()) return false;
  for (const Value& item : data->GetArray()) {
    ListedLibrary lib;
    if (ReadLibrary(item, &lib)) libraries->push_back(std::move(lib));
  }
  return true;
}

bool ParseMatchReply(const std::string& json, SentenceHits* hits) {
  *hits = SentenceHits();
  rapidjson::Document doc;
  if (!Parse(json, &doc)) return false;
  const Value* data = Member(doc, "data");
  const Value* terms = data ? Member(*data, "match_term") : nullptr;
  const Value* sentences = data ? Member(*data, "match_sent") : nullptr;
  if (!terms || !terms->IsArray() || !sentences || !sentences->IsArray()) return false;
  for (const Value& item : terms->GetArray()) {
    TermHit hit;
    if (ReadTerm(item, &hit)) hits->terms.push_back(std::move(hit));
  }
  for (const Value& item : sentences->GetArray()) {
    CorpusHit hit;
    if (ReadSentence(item, &hit)) hits->corpus.push_back(std::move(hit));
  }
  return true;
}

std::string LibListJson(const std::vector<ListedLibrary>& libraries) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartArray();
  for (const ListedLibrary& lib : libraries) {
    if (lib.type != 1 && lib.type != 2) continue;
    const std::string id = std::to_string(lib.local_id);
    w.StartObject();
    w.Key("id"), w.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
    w.Key("name"), w.String(lib.name.c_str(), static_cast<rapidjson::SizeType>(lib.name.size()));
    w.Key("isTerm"), w.Bool(lib.type == 1);
    w.EndObject();
  }
  w.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace wyvrel
