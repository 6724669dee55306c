// Parsing of JSON that comes from outside the process: files, platform
// replies, RPC arguments.
//
// RapidJSON's default parser recurses once per nesting level, so a few
// megabytes of "[" overflow the stack. This parse is iterative, and it
// refuses a document larger or more deeply nested than its limits, so that
// whatever walks the result recursively afterwards (a writer, a copy) stays
// within its stack as well. The text must be exactly one JSON value, with
// nothing but whitespace after it.
//
//   rapidjson::Document doc;
//   if (ts_platform::ParseJson(body.data(), body.size(), &doc) != ts_platform::JsonParse::kOk)
//     return kMalformedInput;
//
// Header-only, so that the libraries that link nothing of the others can
// include it too.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>

namespace ts_platform {

struct JsonLimits {
  size_t max_bytes = size_t{64} << 20;
  unsigned max_depth = 64;  // arrays and objects open at once
};

enum class JsonParse { kOk, kTooLarge, kTooDeep, kMalformed };

namespace json_internal {

// Hands the reader's events on to the document, refusing the array or
// object that would open one level too many.
class DepthBound {
 public:
  DepthBound(rapidjson::Document* doc, unsigned max_depth) : doc_(*doc), max_depth_(max_depth) {}

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(int64_t i) { return doc_.Int64(i); }
  bool Uint64(uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
    return doc_.RawNumber(s, n, copy);
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool StartObject() { return Open() && doc_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return doc_.EndObject(members);
  }
  bool StartArray() { return Open() && doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return doc_.EndArray(elements);
  }

  bool too_deep() const { return too_deep_; }

 private:
  bool Open() {
    if (depth_ >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  rapidjson::Document& doc_;
  const unsigned max_depth_;
  unsigned depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace json_internal

// Parses exactly size bytes of UTF-8 text into *doc. On anything but kOk,
// *doc is null.
inline JsonParse ParseJson(const char* text, size_t size, rapidjson::Document* doc,
                           const JsonLimits& limits = JsonLimits()) {
  doc->SetNull();
  if (size > limits.max_bytes) return JsonParse::kTooLarge;
  json_internal::DepthBound handler(doc, limits.max_depth);
  bool parsed = false;
  auto generate = [&](rapidjson::Document&) {
    rapidjson::MemoryStream bytes(text, size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
    rapidjson::Reader reader;
    parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(in, handler).IsError();
    return parsed;
  };
  doc->Populate(generate);
  if (parsed) return JsonParse::kOk;
  doc->SetNull();
  return handler.too_deep() ? JsonParse::kTooDeep : JsonParse::kMalformed;
}

}  // namespace ts_platform
