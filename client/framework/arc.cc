/*
 * Builds the shared holders and converts between JSON text and held documents. Bad input is
 * reported in two ways: WarpForCast throws, while parsing text into an object returns a null
 * holder that the caller must test.
 */
#include "client/framework/arc.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>
#include <typeinfo>

#include "platform/json_parse.h"

// Kept out of the header so that the Warp template needs no exception header there.
void TArc::ThrowNil() { throw std::invalid_argument("被包装对象不能是 nil"); }

IArcWarpper<TJSONObject> TArc::WarpForCast(const IArcWarpper<TJSONValue>& source) {
  if (!source) ThrowNil();
  if (!source->IsObject()) throw std::bad_cast();
  // The aliasing constructor shares the source's count and copies no JSON, so changes through
  // either holder show in both.
  return IArcWarpper<TJSONObject>(source, source.get());
}

IArcWarpper<std::vector<std::string>> TArcMake::MakeListString(size_t capacity) {
  auto list = std::make_shared<std::vector<std::string>>();
  // Reserving sets capacity only; the list still has size 0.
  list->reserve(capacity);
  return list;
}

IArcWarpper<std::vector<int32_t>> TArcMake::MakeListInteger(size_t capacity) {
  auto list = std::make_shared<std::vector<int32_t>>();
  list->reserve(capacity);
  return list;
}

IArcWarpper<std::vector<std::shared_ptr<TArcObject>>> TArcMake::MakeListObject(size_t capacity) {
  auto list = std::make_shared<std::vector<std::shared_ptr<TArcObject>>>();
  list->reserve(capacity);
  return list;
}

IArcWarpper<std::string> TArcMake::MakeStringBuilder(size_t capacity) {
  auto text = std::make_shared<std::string>();
  text->reserve(capacity);
  return text;
}

IArcWarpper<TJSONObject> TArcMake::MakeJSONObject() {
  auto object = std::make_shared<TJSONObject>();
  // A new RapidJSON document is null, and members can be added only once it is an object.
  object->SetObject();
  return object;
}

IArcWarpper<TJSONObject> TArcMake::MakeJSONObject(std::string_view text) {
  auto value = std::make_shared<TJSONValue>();
  // The root's kind is checked only after a successful parse, so "[1]" parses and still gives
  // null.
  if (ts_platform::ParseJson(text.data(), text.size(), value.get()) !=
          ts_platform::JsonParse::kOk ||
      !value->IsObject())
    return nullptr;
  return value;
}

std::string JSONText(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  // Copies the text out, since the buffer dies with this call.
  return std::string(buffer.GetString(), buffer.GetSize());
}
