// Reference-counted ownership for the desktop programs.
//
// Every object that more than one piece of code holds, or that crosses a
// thread, lives in a std::shared_ptr: the last holder frees it, and nothing
// frees a held object by hand. IArcWarpper<T> is that holder for a plain
// library object (a list, a JSON document, a stream, a string builder);
// the framework's own classes derive from TArcObject and are made by their
// factories.
//
//   IArcWarpper<TJSONObject> reply = TArcMake::MakeJSONObject(body);
//   if (!reply) return false;               // not a JSON object
//   auto it = reply->FindMember("result");
//
// Counts change atomically, so holders may be copied and released on any
// thread; the objects themselves are used by one thread at a time.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The base of the framework's reference-counted classes. Not copyable: an
// object is shared by sharing its pointer.
class TArcObject {
 public:
  virtual ~TArcObject() = default;
  TArcObject(const TArcObject&) = delete;
  TArcObject& operator=(const TArcObject&) = delete;

 protected:
  TArcObject() = default;
};

// The holder of an owned object. A null holder stands for "no object".
template <class T>
using IArcWarpper = std::shared_ptr<T>;

// JSON values are RapidJSON documents: each owns its allocator, so whoever
// holds one can add members to it. The names say what the root holds.
using TJSONValue = rapidjson::Document;   // any kind
using TJSONObject = rapidjson::Document;  // an object
using TJSONArray = rapidjson::Document;   // an array

// Factories of holders. A static class: it cannot be made.
class TArc {
 public:
  TArc() = delete;

  // Takes `object` over; the holder frees it with its last reference.
  // Throws std::invalid_argument("被包装对象不能是 nil") for a null object.
  template <class T>
  static IArcWarpper<T> Warp(std::unique_ptr<T> object) {
    static_assert(!std::is_base_of_v<TArcObject, T>,
                  "framework classes are made by their own factories");
    if (!object) ThrowNil();
    return IArcWarpper<T>(std::move(object));
  }

  // `source` seen as a JSON object. The view shares the source's count, so
  // the document lives while either is held. Throws std::bad_cast when the
  // root is no object, std::invalid_argument when `source` is null.
  static IArcWarpper<TJSONObject> WarpForCast(const IArcWarpper<TJSONValue>& source);

 private:
  [[noreturn]] static void ThrowNil();
};

// Ready-made holders, each of a new object. A static class.
class TArcMake {
 public:
  TArcMake() = delete;

  // Empty lists and an empty string, with room for `capacity` items or bytes.
  static IArcWarpper<std::vector<std::string>> MakeListString(size_t capacity);
  static IArcWarpper<std::vector<int32_t>> MakeListInteger(size_t capacity);
  static IArcWarpper<std::vector<std::shared_ptr<TArcObject>>> MakeListObject(size_t capacity);
  static IArcWarpper<std::string> MakeStringBuilder(size_t capacity);

  // An empty JSON object.
  static IArcWarpper<TJSONObject> MakeJSONObject();
  // `text` parsed as JSON (platform/json_parse.h) when it is an object;
  // null for text that does not parse or holds another kind of value.
  static IArcWarpper<TJSONObject> MakeJSONObject(std::string_view text);
};

// The compact JSON text of a value, the text form of a held JSON object.
std::string JSONText(const rapidjson::Value& value);
