#include "client/quillon/biz/variant_path.h"

#include <strings.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace quillon {

CVariant VarPath(const CVariant& map, std::initializer_list<std::string_view> keys) {
  CVariant level = map;
  for (std::string_view key : keys) {
    CVariant::Map* m = level.map();
    if (!m) throw EVariantPath();
    CVariant* next = m->Find(key);
    if (!next) {
      m->Set(key, CVariant::NewMap());
      next = m->Find(key);
    }
    level = *next;
  }
  if (!level.IsMap()) throw EVariantPath();
  return level;
}

CVariant VarItem(const CVariant& map, std::string_view key) {
  const CVariant::Map* m = map.map();
  const CVariant* v = m ? m->Find(key) : nullptr;
  return v ? *v : CVariant();
}

CVariant VarItem(const CVariant& map, std::initializer_list<std::string_view> keys) {
  CVariant level = map;
  for (std::string_view key : keys) level = VarItem(level, key);
  return level;
}

void VarSetItem(const CVariant& map, std::string_view key, CVariant value) {
  CVariant::Map* m = map.map();
  if (!m) throw EVariantPath();
  m->Set(key, std::move(value));
}

void VarMergeMap(const CVariant& target, const CVariant& source) {
  CVariant::Map* into = target.map();
  const CVariant::Map* from = source.map();
  if (!into || !from || into == from) return;
  for (const auto& [key, value] : *from) {
    CVariant* old = into->Find(key);
    if (old && old->IsMap() && value.IsMap())
      VarMergeMap(*old, value);
    else
      into->Set(key, value);
  }
}

bool VarAsBool(const CVariant& v) {
  switch (v.kind()) {
    case CVariant::Kind::kBool:
      return v.AsBool();
    case CVariant::Kind::kInt:
      return v.AsInt() != 0;
    case CVariant::Kind::kFloat:
      return v.AsFloat() != 0;
    case CVariant::Kind::kText:
      return ::strcasecmp(v.AsText().c_str(), "true") == 0 || VarAsInt(v) != 0;
    default:
      return false;
  }
}

int64_t VarAsInt(const CVariant& v) {
  switch (v.kind()) {
    case CVariant::Kind::kBool:
      return v.AsBool() ? 1 : 0;
    case CVariant::Kind::kInt:
      return v.AsInt();
    case CVariant::Kind::kFloat: {
      const double d = v.AsFloat();
      // Outside the range (or NaN) a cast would be undefined.
      if (!(d > -9.2e18 && d < 9.2e18)) return 0;
      return static_cast<int64_t>(d);
    }
    case CVariant::Kind::kText: {
      const std::string& t = v.AsText();
      int64_t n = 0;
      const char* end = t.data() + t.size();
      const auto [stop, ec] = std::from_chars(t.data(), end, n);
      return ec == std::errc() && stop == end ? n : 0;
    }
    default:
      return 0;
  }
}

int32_t VarAsInt32(const CVariant& v, int32_t fallback) {
  const int64_t n = VarAsInt(v);
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    return fallback;
  return static_cast<int32_t>(n);
}

std::string VarAsText(const CVariant& v) {
  switch (v.kind()) {
    case CVariant::Kind::kBool:
      return v.AsBool() ? "true" : "false";
    case CVariant::Kind::kInt:
      return std::to_string(v.AsInt());
    case CVariant::Kind::kFloat: {
      char text[32];
      const auto [end, ec] = std::to_chars(text, text + sizeof(text), v.AsFloat());
      return ec == std::errc() ? std::string(text, end) : std::string();
    }
    case CVariant::Kind::kText:
      return v.AsText();
    default:
      return std::string();
  }
}

void VarForEach(const CVariant& list, const std::function<void(const CVariant&)>& proc) {
  const CVariant::List* l = list.list();
  if (!l) return;
  // Indexes, not iterators: `proc` may append to the list it walks.
  for (size_t i = 0; i < l->size(); ++i) {
    const CVariant item = (*l)[i];
    proc(item);
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) throw std::runtime_error("Cannot read " + path);
  return bytes.str();
}

int IndexOfString(const std::vector<std::string>& strings,
                  const std::function<bool(const std::string&)>& accept) {
  for (size_t i = 0; i < strings.size(); ++i)
    if (accept(strings[i])) return static_cast<int>(i);
  return -1;
}

}  // namespace quillon
