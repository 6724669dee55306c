#include "morbith/json_obj.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <strings.h>

namespace {

// The whole of `text` as a number of type T, a '+' allowed before it;
// false when it is not one or does not fit.
template <class T>
bool ParseWhole(std::string_view text, T* out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, *out);
  return error == std::errc() && stop == end && !text.empty();
}

// A number's integer part when it fits in T.
template <class T>
bool IntegerOf(const rapidjson::Value& v, T* out) {
  if (v.IsInt64()) {
    const int64_t i = v.GetInt64();
    if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) return false;
    *out = static_cast<T>(i);
    return true;
  }
  if (!v.IsDouble()) return false;  // a uint64 above every int64
  const double d = std::trunc(v.GetDouble());
  // The bounds are powers of two, exact as doubles.
  if (!(d >= static_cast<double>(std::numeric_limits<T>::min()) &&
        d < -static_cast<double>(std::numeric_limits<T>::min())))
    return false;
  *out = static_cast<T>(d);
  return true;
}

template <class T>
T IntegerValue(const rapidjson::Value* v) {
  T result = 0;
  if (!v) return 0;
  if (v->IsNumber()) return IntegerOf(*v, &result) ? result : 0;
  if (v->IsString()) {
    const std::string_view text(v->GetString(), v->GetStringLength());
    return text.empty() || !ParseWhole(text, &result) ? 0 : result;
  }
  return v->IsTrue() ? 1 : 0;
}

QDateTime DateOfText(const QString& text) {
  if (text.contains('T')) {
    QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (iso.isValid()) {
      if (iso.timeSpec() == Qt::LocalTime) {
        iso.setTimeSpec(Qt::UTC);  // no offset given: the text is UTC
        return iso;
      }
      return iso.toUTC();
    }
  }
  // One-letter fields read one or two digits.
  for (const char* format : {"yyyy-M-d h:m:s", "yyyy/M/d h:m:s", "yyyy.M.d h:m:s"}) {
    const QDateTime at = QDateTime::fromString(text, QString::fromLatin1(format));
    if (at.isValid()) return at;
  }
  const QLocale locale = QLocale::system();
  for (QLocale::FormatType form : {QLocale::ShortFormat, QLocale::LongFormat}) {
    const QDateTime at = locale.toDateTime(text, form);
    if (at.isValid()) return at;
  }
  return QDateTime::currentDateTime();
}

}  // namespace

const rapidjson::Value* TJsonObj::Find(const rapidjson::Value* obj, std::string_view key) {
  if (!obj || !obj->IsObject()) return nullptr;
  for (auto it = obj->MemberBegin(); it != obj->MemberEnd(); ++it) {
    if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == key)
      return &it->value;
  }
  return nullptr;
}

std::string TJsonObj::OptAsString(const rapidjson::Value* aValue) const {
  if (!aValue || aValue->IsNull()) return std::string();
  if (aValue->IsString()) return std::string(aValue->GetString(), aValue->GetStringLength());
  return JSONText(*aValue);
}

std::string TJsonObj::OptString(const rapidjson::Value* aObj, std::string_view aKey) const {
  return OptAsString(Find(aObj, aKey));
}

const rapidjson::Value* TJsonObj::OptArray(const rapidjson::Value* aObj,
                                           std::string_view aKey) const {
  const rapidjson::Value* v = Find(aObj, aKey);
  return v && v->IsArray() ? v : nullptr;
}

bool TJsonObj::OptBoolean(const rapidjson::Value* aObj, std::string_view aKey) const {
  const rapidjson::Value* v = Find(aObj, aKey);
  if (!v) return false;
  if (v->IsBool()) return v->GetBool();
  if (v->IsNumber()) return std::trunc(v->GetDouble()) != 0;
  if (v->IsString()) return v->GetStringLength() == 4 && ::strncasecmp(v->GetString(), "true", 4) == 0;
  return false;
}

int32_t TJsonObj::OptInt(const rapidjson::Value* aObj, std::string_view aKey) const {
  return IntegerValue<int32_t>(Find(aObj, aKey));
}

int64_t TJsonObj::OptInt64(const rapidjson::Value* aObj, std::string_view aKey) const {
  return IntegerValue<int64_t>(Find(aObj, aKey));
}

double TJsonObj::OptDouble(const rapidjson::Value* aObj, std::string_view aKey) const {
  const rapidjson::Value* v = Find(aObj, aKey);
  if (!v) return 0;
  if (v->IsNumber()) return v->GetDouble();
  double d = 0;
  if (v->IsString())
    return ParseWhole(std::string_view(v->GetString(), v->GetStringLength()), &d) ? d : 0;
  return v->IsTrue() ? 1 : 0;
}

QDateTime TJsonObj::OptDate(const rapidjson::Value* aObj, std::string_view aKey) const {
  const rapidjson::Value* v = Find(aObj, aKey);
  if (!v) return QDateTime();
  if (v->IsNumber()) {
    const double seconds = v->GetDouble();
    // About the years 1 to 9999 either side of 1970: what QDateTime holds.
    if (!(std::fabs(seconds) < 2.5e11)) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
  }
  if (v->IsString())
    return DateOfText(QString::fromUtf8(v->GetString(), static_cast<int>(v->GetStringLength())));
  return QDateTime();
}

IArcWarpper<std::vector<std::string>> TJsonObj::OptStrings(const rapidjson::Value* aObj,
                                                           std::string_view aKey) const {
  const rapidjson::Value* array = OptArray(aObj, aKey);
  if (!array) return nullptr;
  auto list = TArcMake::MakeListString(array->Size());
  for (const rapidjson::Value& element : array->GetArray()) list->push_back(OptAsString(&element));
  return list;
}

bool TJsonObj::OptObjectArray(const rapidjson::Value* aObj, std::string_view aKey,
                              const TJsonObjectArrayProc& aProc) const {
  const rapidjson::Value* array = OptArray(aObj, aKey);
  if (!array) return false;
  for (const rapidjson::Value& element : array->GetArray()) {
    if (!element.IsObject()) return false;
    if (aProc) aProc(element);
  }
  return true;
}

bool TJsonObj::OptStringArray(const rapidjson::Value* aObj, std::string_view aKey,
                              const TStringArrayProc& aProc) const {
  const rapidjson::Value* array = OptArray(aObj, aKey);
  if (!array) return false;
  for (const rapidjson::Value& element : array->GetArray())
    if (aProc) aProc(OptAsString(&element));
  return true;
}
