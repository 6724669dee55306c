/*
 * Turns a project record into the JSON texts and the corpus address that the two builds pass on.
 * The private writers each put one key and its value into a rapidjson Writer over a string buffer,
 * which leaves quoting and escaping to rapidjson. PathsJson does the work of both file lists, with
 * a callback choosing the folder for a name, and WtdBuildOptions takes its default_corpus from
 * DefaultCorpus. Nothing is kept between calls.
 */
#include "client/quillon/biz/build_options.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"

namespace quillon {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void Text(JsonWriter& w, const char* key, const std::string& value) {
  w.Key(key);
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void Int(JsonWriter& w, const char* key, int32_t value) {
  w.Key(key);
  w.Int(value);
}

void Bool(JsonWriter& w, const char* key, bool value) {
  w.Key(key);
  w.Bool(value);
}

std::string Field(const CVariant& project, std::string_view key) {
  return VarAsText(VarItem(project, key));
}

// A JSON array of each plain name joined with the folder `folder_of` gives it.
std::string PathsJson(const std::vector<std::string>& names,
                      const std::function<std::string(const std::string&)>& folder_of) {
  rapidjson::StringBuffer text;
  JsonWriter w(text);
  w.StartArray();
  for (const std::string& name : names) {
    // The check comes before folder_of, so the callback and its zjtds lookup see plain names only.
    // When no name passes, the result is the empty array [].
    if (!IsPlainFileName(name)) continue;
    const std::string path = folder_of(name) + "/" + name;
    w.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
  }
  w.EndArray();
  return std::string(text.GetString(), text.GetSize());
}

// The zjtds entry of a translation counts when it is a map holding "state".
bool HasCheckedCopy(const CVariant& project, const std::string& name) {
  // The lower-case name serves the lookup alone; the path keeps the name as tds lists it. A.docx
  // is sought as a.docx but joined as A.docx.
  const CVariant entry = VarItem(VarItem(project, "zjtds"), LowerName(name));
  return entry.IsMap() && entry.map()->Find("state") != nullptr;
}

}  // namespace

int32_t BuildSourceLang(const CVariant& aProject) {
  const int32_t lang = VarAsInt32(VarItem(aProject, "orginLang"));
  return lang == 0 ? 1033 : lang;
}

std::string PercentEncode(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    // Through unsigned char, a byte above 0x7F gives table indexes from 0 to 15; a negative char
    // shifted right would index before kHex. The UTF-8 bytes E5 90 88 of 合 become %E5%90%88.
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string DefaultCorpus(const CVariant& aProject) {
  std::string query;
  if (VarAsBool(VarItem(aProject, "termLibsSelected")))
    query = "term_lib_id=" + PercentEncode(Field(aProject, "termLibs"));
  if (VarAsBool(VarItem(aProject, "corpusLibsSelected")))
    query += (query.empty() ? "" : "&") + std::string("corpus_lib_id=") +
             PercentEncode(Field(aProject, "corpusLibs"));
  return "corpus://Tarmek" + (query.empty() ? "" : "?" + query);
}

std::string DraftPathsJson(const std::string& aFolder, const std::vector<std::string>& aNames) {
  return PathsJson(aNames, [&](const std::string&) { return aFolder; });
}

std::string TranslationPathsJson(const CVariant& aProject, const TProjectManager& aProjects) {
  const std::string translated = aProjects.GetProjectDir(aProject, "tds");
  const std::string checked = aProjects.GetProjectDir(aProject, "zjtds");
  // Both folders are looked up once and each name then picks one, so a single array can mix
  // checked and unchecked translations.
  return PathsJson(aProjects.GetProjectFiles(aProject, "tds"), [&](const std::string& name) {
    return HasCheckedCopy(aProject, name) ? checked : translated;
  });
}

std::string WtdBuildOptions(const CVariant& aProject, const TProjectManager& aProjects) {
  rapidjson::StringBuffer text;
  JsonWriter w(text);
  w.StartObject();
  Int(w, "od_lang", BuildSourceLang(aProject));
  Int(w, "wtd_lang", VarAsInt32(VarItem(aProject, "transLang")));
  Text(w, "default_corpus", DefaultCorpus(aProject));
  Text(w, "analyze_save_dir", aProjects.GetProjectDir(aProject, "analyze"));
  Text(w, "wtd_type", "word");
  Bool(w, "wtd_merge", VarAsBool(VarItem(aProject, "wtd_merge")));
  Text(w, "wtd_merge_filename", "合并");
  Bool(w, "wtd_split", false);
  Int(w, "wtd_split_number", 100);
  Text(w, "wtd_save_dir", aProjects.GetProjectDir(aProject, "wtds"));
  Text(w, "async_mode", "onlyDraft");
  w.EndObject();
  return std::string(text.GetString(), text.GetSize());
}

std::string FdBuildOptions(const CVariant& aProject, const TProjectManager& aProjects) {
  rapidjson::StringBuffer text;
  JsonWriter w(text);
  w.StartObject();
  Int(w, "od_lang", BuildSourceLang(aProject));
  Text(w, "analyze_save_dir", aProjects.GetProjectDir(aProject, "analyze"));
  Text(w, "fd_save_dir", aProjects.GetProjectDir(aProject, "fds"));
  Text(w, "fd_mode", Field(aProject, "fd_mode"));
  Bool(w, "fd_save_filename_no_suffix", true);
  Text(w, "fd_trans_font_name", Field(aProject, "fdTransFontName"));
  Text(w, "td_space_trans_mode", Field(aProject, "tdSpaceTransMode"));
  Text(w, "async_mode", "onlyDraft");
  w.EndObject();
  return std::string(text.GetString(), text.GetSize());
}

}  // namespace quillon
