// The corpus upload: sentence pairs into a corpus library of the user's
// cloud, stored by the agent and queued for its background sync.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "outside/wyvrel/agent/agent_backend.h"
#include "outside/wyvrel/agent/lib_ids.h"
#include "platform/json_parse.h"
#include "tessarin/common/result_codes.h"

namespace wyvrel {

namespace {

using Agent = QVCLIAGENT::QVTessarinPrx;

constexpr int32_t kCorpusType = 2;
// A part of the batch stays well below the agent's 1 MiB message size.
constexpr size_t kPartBytes = size_t{256} << 10;

// The flat texts [source, target, source, target, ...].
bool ParseTexts(const std::string& json, std::vector<std::string>* texts) {
  rapidjson::Document doc;
  if (ts_platform::ParseJson(json.data(), json.size(), &doc) != ts_platform::JsonParse::kOk ||
      !doc.IsArray())
    return false;
  for (const auto& v : doc.GetArray()) {
    if (!v.IsString()) return false;
    texts->emplace_back(v.GetString(), v.GetStringLength());
  }
  return true;
}

// [{"src", "tgt"}, ...] of the pairs from `*next` on, up to about
// kPartBytes (one pair at least); an odd last text has no pair.
std::string NextPart(const std::vector<std::string>& texts, size_t* next) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartArray();
  for (size_t first = *next; *next + 1 < texts.size(); *next += 2) {
    if (*next > first && buffer.GetSize() >= kPartBytes) break;
    w.StartObject();
    w.Key("src"),
        w.String(texts[*next].data(), static_cast<rapidjson::SizeType>(texts[*next].size()));
    w.Key("tgt"), w.String(texts[*next + 1].data(),
                           static_cast<rapidjson::SizeType>(texts[*next + 1].size()));
    w.EndObject();
  }
  w.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

WyvrelStatus AgentBackend::AddPairs(const std::string& user_id, int32_t lib_id,
                                    const std::vector<std::string>& texts, int* added) {
  *added = 0;
  for (size_t next = 0; next + 1 < texts.size();) {
    const std::string part = NextPart(texts, &next);
    int rc = 0;
    WyvrelStatus s = link_.Call("BatchAddSent", CallKind::kPlatform, [&](Agent& agent) {
      rc = agent.BatchAddSent(user_id, lib_id, part);
    });
    if (!s.ok()) return s;
    // Nothing new in this part: every pair is there already.
    if (rc == tessarin::kCorpusBatchFailed) continue;
    if (rc < 0) return AgentRefused("BatchAddSent", rc);
    *added += rc;
  }
  return {};
}

WyvrelStatus AgentBackend::SaveCorpusToCloud(const std::string& lib_id, const std::string&,
                                             const std::string&, const std::string&,
                                             int32_t source_lang, int32_t target_lang,
                                             const std::string& pairs, bool* saved) {
  std::vector<std::string> texts;
  if (!ParseTexts(pairs, &texts))
    return {kBadArgument, "the sentence pairs are no JSON array of texts"};
  const int32_t id = ParseLibId(lib_id);
  ListedLibrary lib;
  bool held = false;
  WyvrelStatus s = id == 0 ? WyvrelStatus() : Spec("BatchAddSent", id, &lib, &held);
  if (!s.ok()) return s;
  // A stale id must not put the pairs into a library of other languages or
  // into a term library.
  if (!held || lib.type != kCorpusType || !lib.HasPair(source_lang, target_lang)) {
    *saved = false;
    return {};
  }
  std::string user_id;
  int added = 0;
  s = User("BatchAddSent", &user_id);
  if (s.ok()) s = AddPairs(user_id, id, texts, &added);
  // BatchAddSent has asked for a sync already; Sync also puts the library
  // into the agent's list of libraries that the sync trigger at exit asks
  // for again. The pairs are stored either way.
  if (added > 0)
    link_.Call("Sync", CallKind::kPlatform, [&](Agent& agent) { agent.Sync(id, kCorpusType); });
  if (!s.ok()) return s;
  *saved = added > 0;
  return {};
}

}  // namespace wyvrel
