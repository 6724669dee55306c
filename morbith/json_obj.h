// TJsonObj: reads one value of a JSON object without ever throwing. Every
// getter takes the object (null, or a value that is no object, counts as
// an empty one) and a key, and gives a neutral value when the key is
// missing or its value does not convert: "", false, 0, a null QDateTime,
// a null list.
//
// "As text" (OptString, OptAsString, the string lists): a string gives its
// value; an array or an object its compact JSON text; a number, true or
// false their JSON text; null gives "".
//
// Where a key is written twice, the first one counts.
//
//   IJsonObj json = std::make_shared<TJsonObj>();
//   params.SetUpUrl = json->OptString(&doc, "Url");
#pragma once

#include <QDateTime>
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/framework/arc.h"

class TJsonObj : public TArcObject {
 public:
  using TJsonObjectArrayProc = std::function<void(const rapidjson::Value& aObject)>;
  using TStringArrayProc = std::function<void(const std::string& aText)>;

  TJsonObj() = default;

  std::string OptString(const rapidjson::Value* aObj, std::string_view aKey) const;
  std::string OptAsString(const rapidjson::Value* aValue) const;
  // The array itself (owned by the object), or null.
  const rapidjson::Value* OptArray(const rapidjson::Value* aObj, std::string_view aKey) const;
  // true and false; a number whose integer part is not 0; a string equal
  // to "true" in any case.
  bool OptBoolean(const rapidjson::Value* aObj, std::string_view aKey) const;
  // A number's integer part, or a string of an integer ("" gives 0), when
  // it fits; true gives 1.
  int32_t OptInt(const rapidjson::Value* aObj, std::string_view aKey) const;
  int64_t OptInt64(const rapidjson::Value* aObj, std::string_view aKey) const;
  // A number, or a string of one; true gives 1.
  double OptDouble(const rapidjson::Value* aObj, std::string_view aKey) const;
  // A number: Unix seconds, in UTC. A string: ISO 8601 in UTC when it
  // holds a "T"; else "yyyy-MM-dd hh:mm:ss", then the same with '/' and
  // with '.' between the date's parts, then the system locale's short and
  // long forms, all as local times; a string that none of these reads
  // gives the current local time.
  QDateTime OptDate(const rapidjson::Value* aObj, std::string_view aKey) const;
  // Every element of the array as text; null when the value is no array.
  IArcWarpper<std::vector<std::string>> OptStrings(const rapidjson::Value* aObj,
                                                   std::string_view aKey) const;
  // Calls `aProc` with each element in turn. False when the value is no
  // array, or at the first element that is no object (the ones before it
  // have been passed). What `aProc` throws goes to the caller.
  bool OptObjectArray(const rapidjson::Value* aObj, std::string_view aKey,
                      const TJsonObjectArrayProc& aProc) const;
  // Calls `aProc` with each element as text. False when the value is no
  // array.
  bool OptStringArray(const rapidjson::Value* aObj, std::string_view aKey,
                      const TStringArrayProc& aProc) const;

 private:
  static const rapidjson::Value* Find(const rapidjson::Value* obj, std::string_view key);
};

using IJsonObj = std::shared_ptr<TJsonObj>;
