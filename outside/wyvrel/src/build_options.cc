/*
 * Turns the JSON texts that a build receives into a list of paths or a filled options struct, or
 * into a status that says what is wrong. Both option parsers take the same path: parse the object,
 * reset the struct to its defaults, let OptionReader overwrite the members that are present, then
 * check the values. The order matters, because a missing option simply leaves the default
 * standing. The to-translate options also carry a URL-like text, from whose query the library ids
 * are taken.
 */
#include "build_options.h"

#include <climits>

#include "platform/json_parse.h"

namespace wyvrel {

namespace {

WyvrelStatus Bad(const std::string& what) { return {kBadOptions, what}; }

// Reads the members this builder knows, checking each one's type.
class OptionReader {
 public:
  // Holds a reference only, so the parsed document must outlive the reader.
  explicit OptionReader(const rapidjson::Value& object) : object_(object) {}

  // True means "go on", also when the option is missing; `out` then keeps its value. False comes
  // only from a wrong type, such as 2147483648 or "5" here.
  bool Int(const char* name, int32_t* out) {
    const rapidjson::Value* v = Find(name);
    if (!v) return true;
    if (v->IsInt()) {
      *out = v->GetInt();
      return true;
    }
    return Fail(name, "a 32-bit integer");
  }
  bool Bool(const char* name, bool* out) {
    const rapidjson::Value* v = Find(name);
    if (!v) return true;
    if (v->IsBool()) {
      *out = v->GetBool();
      return true;
    }
    return Fail(name, "true or false");
  }
  bool String(const char* name, std::string* out) {
    const rapidjson::Value* v = Find(name);
    if (!v) return true;
    if (v->IsString()) {
      // The explicit length keeps a text whole even if it contains a zero character.
      out->assign(v->GetString(), v->GetStringLength());
      return true;
    }
    return Fail(name, "a string");
  }

  const std::string& error() const { return error_; }

 private:
  // A JSON null counts as a missing option, so it takes the default instead of failing the type
  // check.
  const rapidjson::Value* Find(const char* name) const {
    auto it = object_.FindMember(name);
    return it == object_.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
  }
  // Always answers false, so a caller can record the error and return in one step.
  bool Fail(const char* name, const char* want) {
    error_ = std::string("option ") + name + " must be " + want;
    return false;
  }

  const rapidjson::Value& object_;
  std::string error_;
};

WyvrelStatus ParseObject(const std::string& json, rapidjson::Document* doc) {
  if (ts_platform::ParseJson(json.data(), json.size(), doc) != ts_platform::JsonParse::kOk ||
      !doc->IsObject())
    return Bad("the options are no JSON object");
  return {};
}

// Answers -1 for a character that is no hex digit, which PercentDecode uses as its test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text. An incomplete or malformed escape is no error: "5%"
    // and "%zz" come out unchanged, while "1%2C2" becomes "1,2".
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i] == '+' ? ' ' : s[i]);
    }
  }
  return out;
}

}  // namespace

// An empty array is accepted and gives an empty list; an empty path is refused.
WyvrelStatus ParseFileList(const std::string& json, std::vector<std::string>* files) {
  rapidjson::Document doc;
  files->clear();
  if (ts_platform::ParseJson(json.data(), json.size(), &doc) != ts_platform::JsonParse::kOk ||
      !doc.IsArray())
    return {kBadFileList, "the file list is no JSON array"};
  for (const auto& v : doc.GetArray()) {
    if (!v.IsString() || v.GetStringLength() == 0)
      return {kBadFileList, "the file list holds something other than a path"};
    files->emplace_back(v.GetString(), v.GetStringLength());
  }
  return {};
}

// Both outputs are cleared first, so a text without a query, or without one of the names, leaves
// that list empty. If a name occurs twice, the last value wins.
void ParseDefaultCorpus(const std::string& url, std::string* term_lib_ids,
                        std::string* corpus_lib_ids) {
  term_lib_ids->clear();
  corpus_lib_ids->clear();
  const size_t q = url.find('?');
  if (q == std::string::npos) return;
  size_t start = q + 1;
  while (start <= url.size()) {
    size_t end = url.find('&', start);
    if (end == std::string::npos) end = url.size();
    // The text is split before it is decoded, so an escaped & or = inside a value does not cut it.
    const std::string pair = url.substr(start, end - start);
    const size_t eq = pair.find('=');
    // Without a '=' `eq` is npos, and the whole piece becomes the name with an empty value.
    const std::string name = pair.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
    if (name == "term_lib_id") *term_lib_ids = value;
    else if (name == "corpus_lib_id") *corpus_lib_ids = value;
    start = end + 1;
  }
}

WyvrelStatus ParseWtdOptions(const std::string& json, WtdOptions* options) {
  rapidjson::Document doc;
  WyvrelStatus s = ParseObject(json, &doc);
  if (!s.ok()) return s;
  *options = WtdOptions();
  OptionReader r(doc);
  std::string corpus, type = "word";
  // The chain stops at the first option of a wrong type, so the error names that one.
  if (!r.Int("od_lang", &options->od_lang) || !r.Int("wtd_lang", &options->wtd_lang) ||
      !r.String("default_corpus", &corpus) ||
      !r.String("analyze_save_dir", &options->analyze_save_dir) ||
      !r.String("wtd_type", &type) || !r.Bool("wtd_merge", &options->merge) ||
      !r.String("wtd_merge_filename", &options->merge_filename) ||
      !r.String("wtd_save_dir", &options->save_dir))
    return Bad(r.error());
  // An explicit 0 is treated like a missing language. wtd_lang gets no such default, since 0 has a
  // meaning there.
  if (options->od_lang == 0) options->od_lang = 1033;
  if (type != "word") return Bad("wtd_type \"" + type + "\" is not \"word\"");
  if (options->save_dir.empty()) return Bad("no wtd_save_dir");
  // The name must not lead out of the save folder, so a slash, "." and ".." are refused. This is
  // checked even when merging is off, where the default name passes.
  if (options->merge_filename.empty() ||
      options->merge_filename.find('/') != std::string::npos || options->merge_filename == "." ||
      options->merge_filename == "..")
    return Bad("wtd_merge_filename must be a plain file name");
  ParseDefaultCorpus(corpus, &options->term_lib_ids, &options->corpus_lib_ids);
  return {};
}

WyvrelStatus ParseFdOptions(const std::string& json, FdOptions* options) {
  rapidjson::Document doc;
  WyvrelStatus s = ParseObject(json, &doc);
  if (!s.ok()) return s;
  *options = FdOptions();
  OptionReader r(doc);
  std::string mode, empty_mode;
  if (!r.Int("od_lang", &options->od_lang) ||
      !r.String("analyze_save_dir", &options->analyze_save_dir) ||
      !r.String("fd_save_dir", &options->save_dir) || !r.String("fd_mode", &mode) ||
      !r.String("fd_trans_font_name", &options->font) ||
      !r.String("td_space_trans_mode", &empty_mode))
    return Bad(r.error());
  if (options->od_lang == 0) options->od_lang = 1033;
  if (options->save_dir.empty()) return Bad("no fd_save_dir");
  // An unknown fd_mode fails the build input, unlike an unknown td_space_trans_mode below, which
  // leaves kSource in place.
  if (mode == "contrast") options->contrast = true;
  else if (!mode.empty() && mode != "replace") return Bad("fd_mode \"" + mode + "\" is unknown");
  // As the options window does, an unknown mode means the first one.
  if (empty_mode == "spaceToEmpty") options->empty_mode = EmptyCellMode::kEmpty;
  else if (empty_mode == "minusToEmpty") options->empty_mode = EmptyCellMode::kMinusEmpty;
  return {};
}

}  // namespace wyvrel
