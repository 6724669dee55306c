#include "config_version.h"

#include <yaml.h>

#include <vector>

#include "client/framework/bounded_read.h"

namespace vantrel {

namespace {

// A map or list being read, with where it stands in its parent.
struct Frame {
  bool map = false;
  std::string name;       // its key in the parent map; "" elsewhere
  bool want_key = true;   // a map: the next node is a key
  std::string key;        // a map: the key of the value being read
};

// Walks the events of the first document until the value is found.
class VersionFinder {
 public:
  // True when the event ends the walk.
  bool Take(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_SCALAR_EVENT: {
        const std::string text(reinterpret_cast<const char*>(event.data.scalar.value),
                               event.data.scalar.length);
        if (InMap() && top().want_key) {
          top().key = text;
        } else if (AtVersion()) {
          version_ = text;
          found_ = true;
          return true;
        }
        NodeDone();
        return false;
      }
      case YAML_ALIAS_EVENT:
        if (InMap() && top().want_key) top().key.clear();
        NodeDone();
        return false;
      case YAML_MAPPING_START_EVENT:
      case YAML_SEQUENCE_START_EVENT:
        return Open(event.type == YAML_MAPPING_START_EVENT);
      case YAML_MAPPING_END_EVENT:
      case YAML_SEQUENCE_END_EVENT:
        stack_.pop_back();
        NodeDone();
        return false;
      case YAML_DOCUMENT_END_EVENT:
      case YAML_STREAM_END_EVENT:
        return true;  // only the first document counts
      default:
        return false;
    }
  }

  bool found() const { return found_; }
  const std::string& version() const { return version_; }

 private:
  Frame& top() { return stack_.back(); }
  bool InMap() const { return !stack_.empty() && stack_.back().map; }
  bool AtVersion() const {
    return stack_.size() == 2 && stack_[0].map && stack_[1].map && stack_[1].name == "setup" &&
           stack_[1].key == "version";
  }
  bool Open(bool map) {
    if (stack_.size() >= static_cast<size_t>(kMaxConfigDepth)) return true;  // refused
    std::string name;
    if (InMap()) {
      if (top().want_key)
        top().key.clear();  // a map or list as a key
      else
        name = top().key;
    }
    Frame frame;
    frame.map = map;
    frame.name = std::move(name);
    stack_.push_back(std::move(frame));
    return false;
  }
  // A key or a value has been read: a map expects the other one next.
  void NodeDone() {
    if (InMap()) top().want_key = !top().want_key;
  }

  std::vector<Frame> stack_;
  std::string version_;
  bool found_ = false;
};

}  // namespace

bool ReadSetupVersion(const std::string& path, std::string* version) {
  std::string bytes;
  if (ts_ini::ReadBoundedFile(path, kMaxConfigBytes, &bytes, nullptr) != ts_ini::ReadResult::kOk)
    return false;
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return false;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes.data()),
                               bytes.size());
  VersionFinder finder;
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) break;
    done = finder.Take(event);
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  if (!finder.found()) return false;
  *version = finder.version();
  return true;
}

}  // namespace vantrel
