/*
 * Carries library lists between the library's JSON text, TTarmekLib vectors and the
 * configuration's variant maps. A refresh fetches and parses on the worker, then Stored writes the
 * cache on the UI thread and calls the refill, which can read it back through CachedTarmekLibs.
 * Writer and reader build the key with the same function from the same language pair, so a change
 * to the key's form leaves lists stored earlier unread.
 */
#include "client/quillon/ui/tarmek_lib_list.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "client/framework/progress_queue.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/lang_utils.h"
#include "client/quillon/biz/usage_log.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "platform/json_parse.h"

namespace quillon {

namespace {

const char kStoreFailed[] = "Tarmek库列表缓存 保存失败：";

// On false the output is untouched. The length is passed on, so a text with a NUL inside is kept
// whole.
bool TextMember(const rapidjson::Value& object, const char* name, std::string* text) {
  const auto it = object.FindMember(name);
  if (it == object.MemberEnd() || !it->value.IsString()) return false;
  text->assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

CVariant CacheList(const std::vector<TTarmekLib>& libs) {
  CVariant list = CVariant::NewList();
  for (const TTarmekLib& lib : libs) {
    CVariant entry = CVariant::NewMap();
    entry.map()->Set("id", lib.id);
    entry.map()->Set("name", lib.name);
    list.list()->push_back(entry);
  }
  return list;
}

// The completion of a refresh: the cache first, whatever became of the window.
void Stored(TLangPair pair, const TTarmekLibLists& lists, const IFormGoodFlag& flag,
            const std::function<void()>& refill) {
  // An exception from the store is only logged, and the refill still runs: when just the file
  // write fails, the new lists are already in memory for the window to read.
  try {
    StoreTarmekLibs(pair, lists);
  } catch (const std::exception& e) {
    TLogOpertion::DLog(std::string(kStoreFailed) + e.what());
  }
  // A null flag counts as a window that still stands, and an empty refill is allowed.
  if (refill && !(flag && flag->IsFormDestroyed())) refill();
}

}  // namespace

TLangPair ProjectLangPair(const CVariant& aProject) {
  return {TLangUtils::BrenuxLangFromLcid(VarAsInt32(VarItem(aProject, "orginLang"))),
          TLangUtils::BrenuxLangFromLcid(VarAsInt32(VarItem(aProject, "transLang")))};
}

std::string TarmekLibCacheKey(bool aTerm, TLangPair aPair) {
  // The longest key is "corpus_", two numbers of up to 11 characters, one "_" and the NUL: 31
  // bytes, so nothing is cut off.
  char key[48];
  std::snprintf(key, sizeof(key), "%s_%d_%d", aTerm ? "term" : "corpus", aPair.source,
                aPair.target);
  return key;
}

std::vector<TTarmekLib> CachedTarmekLibs(const CVariant& aProject, bool aTerm) {
  const CVariant list =
      VarItem(AppConfig().AppDataConfig(),
              {"app", "libs", TarmekLibCacheKey(aTerm, ProjectLangPair(aProject))});
  std::vector<TTarmekLib> libs;
  VarForEach(list, [&](const CVariant& entry) {
    if (!entry.IsMap()) return;
    TTarmekLib lib{VarAsText(VarItem(entry, "id")), VarAsText(VarItem(entry, "name"))};
    if (!lib.id.empty()) libs.push_back(std::move(lib));
  });
  return libs;
}

std::optional<TTarmekLibLists> ParseTarmekLibList(std::string_view aText) {
  rapidjson::Document doc;
  if (ts_platform::ParseJson(aText.data(), aText.size(), &doc) != ts_platform::JsonParse::kOk ||
      !doc.IsArray())
    return std::nullopt;
  TTarmekLibLists lists;
  for (const rapidjson::Value& element : doc.GetArray()) {
    if (!element.IsObject()) continue;
    TTarmekLib lib;
    const auto is_term = element.FindMember("isTerm");
    if (!TextMember(element, "id", &lib.id) || !TextMember(element, "name", &lib.name) ||
        is_term == element.MemberEnd() || !is_term->value.IsBool())
      continue;
    (is_term->value.GetBool() ? lists.terms : lists.corpora).push_back(std::move(lib));
  }
  return lists;
}

void StoreTarmekLibs(TLangPair aPair, const TTarmekLibLists& aLists) {
  // The path is resolved before either list is set, so a throw here leaves both old lists in
  // place.
  const CVariant libs = VarPath(AppConfig().AppDataConfig(), {"app", "libs"});
  VarSetItem(libs, TarmekLibCacheKey(true, aPair), CacheList(aLists.terms));
  VarSetItem(libs, TarmekLibCacheKey(false, aPair), CacheList(aLists.corpora));
  AppConfig().SaveAppData();
}

void BackgrondQueryTarmekLibList(const CVariant& aProject, IFormGoodFlag aFlag,
                                 std::function<void()> aRefill) {
  // The pair is read on the calling thread and captured by value; the worker never touches the
  // project's map.
  const TLangPair pair = ProjectLangPair(aProject);
  if (pair.source == 0 || pair.target == 0) return;
  // Shared by the job, which fills it, and the completion, which reads it afterwards. Empty means
  // no usable answer and leaves the cache alone, whereas the text "[]" gives two empty lists that
  // replace the cached ones.
  auto kept = std::make_shared<std::optional<TTarmekLibLists>>();
  TProgressUtils::Progress(
      nullptr,
      [pair, kept](const IUiQueue&) {
        try {
          const std::string text = WyvrelLib().GetLibList(pair.source, pair.target);
          if (!text.empty()) *kept = ParseTarmekLibList(text);
        } catch (...) {
          // Any failure keeps nothing: the cache stays as it was.
        }
      },
      [pair, kept, flag = std::move(aFlag), refill = std::move(aRefill)] {
        if (*kept) Stored(pair, **kept, flag, refill);
      });
}

std::vector<std::string> SplitLibIds(std::string_view aJoined) {
  std::vector<std::string> ids;
  size_t start = 0;
  // With "13, ,abc" the pieces are "13", " " and "abc", and the blank one is dropped. At the last
  // piece end is the size, so start becomes size + 1 and the loop ends; start equal to the size,
  // as after "13,", is still a valid substr position.
  while (start <= aJoined.size()) {
    size_t end = aJoined.find(',', start);
    if (end == std::string_view::npos) end = aJoined.size();
    std::string_view id = aJoined.substr(start, end - start);
    while (!id.empty() && static_cast<unsigned char>(id.front()) <= ' ') id.remove_prefix(1);
    while (!id.empty() && static_cast<unsigned char>(id.back()) <= ' ') id.remove_suffix(1);
    if (!id.empty()) ids.emplace_back(id);
    start = end + 1;
  }
  return ids;
}

}  // namespace quillon
