#include "client/framework/cvariant_yaml.h"

#include <yaml.h>

#include <charconv>
#include <climits>
#include <vector>

#include "client/framework/bounded_read.h"
#include "client/framework/yaml_scalar.h"
#include "platform/durable_file.h"

namespace ts_client {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr char kStrTag[] = "tag:yaml.org,2002:str";

std::string At(const yaml_mark_t& mark) {
  return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

// Builds a CVariant from the parser's events, with an explicit stack of
// open lists and maps rather than recursion.
class YamlReader {
 public:
  bool Read(std::string_view bytes, CVariant* out, std::string* error);

 private:
  struct Open {
    CVariant container;
    std::string key;
    bool have_key = false;
  };

  bool OnEvent(const yaml_event_t& event);
  bool OnScalar(const yaml_event_t& event);
  bool OnStart(CVariant container, const yaml_event_t& event);
  void Place(CVariant value);
  bool Refuse(const std::string& why, const yaml_mark_t& mark);
  bool ExpectsKey() const {
    return !open_.empty() && open_.back().container.IsMap() && !open_.back().have_key;
  }

  std::vector<Open> open_;
  CVariant root_;
  int documents_ = 0;
  bool done_ = false;
  std::string error_;
};

bool YamlReader::Read(std::string_view bytes, CVariant* out, std::string* error) {
  *out = CVariant();
  if (bytes.size() > kMaxYamlBytes) {
    *error = "larger than " + std::to_string(kMaxYamlBytes) + " bytes";
    return false;
  }
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) {
    *error = "out of memory";
    return false;
  }
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes.data()),
                               bytes.size());
  bool ok = true;
  while (ok && !done_) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      error_ = At(parser.problem_mark) + ": " + (parser.problem ? parser.problem : "malformed");
      if (parser.context) error_ += std::string(" ") + parser.context;
      ok = false;
      break;
    }
    ok = OnEvent(event);
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  if (!ok) {
    *error = error_;
    return false;
  }
  *out = std::move(root_);
  return true;
}

bool YamlReader::OnEvent(const yaml_event_t& event) {
  switch (event.type) {
    case YAML_STREAM_END_EVENT:
      done_ = true;
      return true;
    case YAML_DOCUMENT_START_EVENT:
      return ++documents_ == 1 || Refuse("more than one document", event.start_mark);
    case YAML_ALIAS_EVENT:
      return Refuse("aliases are not supported", event.start_mark);
    case YAML_SCALAR_EVENT:
      return OnScalar(event);
    case YAML_SEQUENCE_START_EVENT:
      return OnStart(CVariant::NewList(), event);
    case YAML_MAPPING_START_EVENT:
      return OnStart(CVariant::NewMap(), event);
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: {
      CVariant done = std::move(open_.back().container);
      open_.pop_back();
      Place(std::move(done));
      return true;
    }
    default:
      return true;
  }
}

bool YamlReader::OnScalar(const yaml_event_t& event) {
  const auto& s = event.data.scalar;
  std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
  if (ExpectsKey()) {
    open_.back().key.assign(text);
    open_.back().have_key = true;
    return true;
  }
  // A tag decides over the style: "!!int '12'" reads as 12, "!!str 12" and
  // the non-specific "! 12" as texts.
  bool resolve = s.style == YAML_PLAIN_SCALAR_STYLE;
  if (s.tag) {
    const std::string_view tag(reinterpret_cast<const char*>(s.tag));
    resolve = tag != kStrTag && tag != "!";
  }
  Place(resolve ? ResolvePlainScalar(text) : CVariant(text));
  return true;
}

bool YamlReader::OnStart(CVariant container, const yaml_event_t& event) {
  if (ExpectsKey()) return Refuse("a key must be a text, not a list or map", event.start_mark);
  if (open_.size() >= static_cast<size_t>(kMaxYamlDepth))
    return Refuse("nested deeper than " + std::to_string(kMaxYamlDepth) + " levels",
                  event.start_mark);
  open_.push_back(Open{std::move(container), std::string(), false});
  return true;
}

void YamlReader::Place(CVariant value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return;
  }
  Open& top = open_.back();
  if (CVariant::List* list = top.container.list()) {
    list->push_back(std::move(value));
    return;
  }
  top.container.map()->Set(top.key, std::move(value));
  top.have_key = false;
}

bool YamlReader::Refuse(const std::string& why, const yaml_mark_t& mark) {
  error_ = At(mark) + ": " + why;
  return false;
}

int AppendOutput(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

// Emits a CVariant as events. Recursion is bounded by kMaxYamlDepth.
class YamlWriter {
 public:
  explicit YamlWriter(std::string* out);
  ~YamlWriter() { yaml_emitter_delete(&emitter_); }
  YamlWriter(const YamlWriter&) = delete;
  YamlWriter& operator=(const YamlWriter&) = delete;

  bool Write(const CVariant& value, std::string* error);

 private:
  bool Value(const CVariant& value, int depth);
  bool Text(std::string_view text);
  bool Scalar(std::string_view text, bool plain, yaml_scalar_style_t style);
  bool Emit(yaml_event_t* event, bool made);

  yaml_emitter_t emitter_;
  std::string error_;
};

YamlWriter::YamlWriter(std::string* out) {
  yaml_emitter_initialize(&emitter_);
  yaml_emitter_set_output(&emitter_, AppendOutput, out);
  yaml_emitter_set_unicode(&emitter_, 1);
  yaml_emitter_set_width(&emitter_, -1);
}

bool YamlWriter::Write(const CVariant& value, std::string* error) {
  yaml_event_t event;
  const bool ok =
      Emit(&event, yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING)) &&
      Emit(&event, yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1)) &&
      Value(value, 0) && Emit(&event, yaml_document_end_event_initialize(&event, 1)) &&
      Emit(&event, yaml_stream_end_event_initialize(&event)) && yaml_emitter_flush(&emitter_);
  if (!ok) *error = error_.empty() ? "the YAML emitter failed" : error_;
  return ok;
}

bool YamlWriter::Value(const CVariant& value, int depth) {
  yaml_event_t event;
  if (value.IsList() || value.IsMap()) {
    if (depth >= kMaxYamlDepth) {
      error_ = "nested deeper than " + std::to_string(kMaxYamlDepth) + " levels";
      return false;
    }
    if (const CVariant::List* list = value.list()) {
      if (!Emit(&event, yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1,
                                                             YAML_BLOCK_SEQUENCE_STYLE)))
        return false;
      for (const CVariant& item : *list)
        if (!Value(item, depth + 1)) return false;
      return Emit(&event, yaml_sequence_end_event_initialize(&event));
    }
    if (!Emit(&event, yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1,
                                                          YAML_BLOCK_MAPPING_STYLE)))
      return false;
    for (const auto& [key, item] : *value.map())
      if (!Text(key) || !Value(item, depth + 1)) return false;
    return Emit(&event, yaml_mapping_end_event_initialize(&event));
  }
  char digits[32];
  switch (value.kind()) {
    case CVariant::Kind::kNull:
      return Scalar("null", true, YAML_PLAIN_SCALAR_STYLE);
    case CVariant::Kind::kBool:
      return Scalar(value.AsBool() ? "true" : "false", true, YAML_PLAIN_SCALAR_STYLE);
    case CVariant::Kind::kInt: {
      const auto end = std::to_chars(digits, digits + sizeof(digits), value.AsInt()).ptr;
      return Scalar(std::string_view(digits, static_cast<size_t>(end - digits)), true,
                    YAML_PLAIN_SCALAR_STYLE);
    }
    case CVariant::Kind::kFloat:
      return Scalar(FloatText(value.AsFloat()), true, YAML_PLAIN_SCALAR_STYLE);
    default:
      return Text(value.AsText());
  }
}

// Plain where it reads back as the same text, double-quoted where it holds
// line breaks or control characters, else as the emitter finds it can stand
// (it quotes what plain style cannot hold).
bool YamlWriter::Text(std::string_view text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      return Scalar(text, false, YAML_DOUBLE_QUOTED_SCALAR_STYLE);
  return Scalar(text, PlainKeepsText(text), YAML_ANY_SCALAR_STYLE);
}

bool YamlWriter::Scalar(std::string_view text, bool plain, yaml_scalar_style_t style) {
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    error_ = "a text too long for YAML";
    return false;
  }
  yaml_event_t event;
  const int made = yaml_scalar_event_initialize(
      &event, nullptr, nullptr, reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
      static_cast<int>(text.size()), plain ? 1 : 0, 1, style);
  if (!made) {
    error_ = "a text that is not UTF-8";
    return false;
  }
  return Emit(&event, true);
}

bool YamlWriter::Emit(yaml_event_t* event, bool made) {
  if (!made) return false;
  if (yaml_emitter_emit(&emitter_, event)) return true;
  error_ = emitter_.problem ? emitter_.problem : "the YAML emitter failed";
  return false;
}

}  // namespace

bool ParseYaml(std::string_view bytes, CVariant* out, std::string* error) {
  return YamlReader().Read(bytes, out, error);
}

YamlLoad LoadYamlFile(const std::string& path, CVariant* out, std::string* error) {
  *out = CVariant();
  std::string bytes;
  switch (ts_ini::ReadBoundedFile(path, kMaxYamlBytes, &bytes, error)) {
    case ts_ini::ReadResult::kMissing:
      return YamlLoad::kNoFile;
    case ts_ini::ReadResult::kFailed:
      return YamlLoad::kFailed;
    case ts_ini::ReadResult::kOk:
      break;
  }
  if (ParseYaml(bytes, out, error)) return YamlLoad::kOk;
  *error = path + ": " + *error;
  return YamlLoad::kFailed;
}

bool DumpYaml(const CVariant& value, std::string* out, std::string* error) {
  out->assign(kUtf8Bom);
  if (YamlWriter(out).Write(value, error)) return true;
  out->clear();
  return false;
}

bool SaveYamlFile(const std::string& path, const CVariant& value, mode_t mode, std::string* error) {
  std::string text;
  if (!DumpYaml(value, &text, error)) return false;
  return ts_platform::ReplaceFile(path, text, mode, error) != ts_platform::ReplaceStatus::kFailed;
}

}  // namespace ts_client
