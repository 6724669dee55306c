// The path helpers over CVariant maps: how settings and project records
// are read and written everywhere in the client.
//
// A path is a list of keys into nested maps ("login", "user"). Walking one
// for writing makes each missing map on the way; a level that holds
// something other than a map throws EVariantPath("Not an array being
// indexed"), so a setting of the wrong kind is never silently replaced.
// Readers never throw: what is missing reads as the kind's empty value.
//
//   CVariant login = VarPath(config, {"login"});   // the same map, shared
//   VarSetItem(login, "user", "alice");
//   std::string user = VarAsText(VarItem(login, "user"));
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "client/framework/cvariant.h"

namespace quillon {

class EVariantPath : public std::runtime_error {
 public:
  EVariantPath() : std::runtime_error("Not an array being indexed") {}
};

// The map at the end of `keys`, starting at `map` (itself when there are
// no keys), each missing key made an empty map. The result shares that map:
// what is set through it is set in `map`. Throws EVariantPath when `map` or
// a level on the way holds something else.
CVariant VarPath(const CVariant& map, std::initializer_list<std::string_view> keys);

// The value under `key`; null when `map` is no map or has no such key.
CVariant VarItem(const CVariant& map, std::string_view key);
// The value at the end of a path of keys; null when a level is missing.
CVariant VarItem(const CVariant& map, std::initializer_list<std::string_view> keys);
// Sets the value under `key`. Throws EVariantPath when `map` is no map.
void VarSetItem(const CVariant& map, std::string_view key, CVariant value);

inline bool VarIsNull(const CVariant& v) { return v.IsNull(); }
inline bool VarIsList(const CVariant& v) { return v.IsList(); }
inline bool VarIsMap(const CVariant& v) { return v.IsMap(); }

// The value converted: texts "true"/"false" (any case) and numbers read as
// Booleans and numbers, numbers and Booleans written as texts. Null, lists,
// maps and texts that say nothing of the kind give false, 0 or "".
bool VarAsBool(const CVariant& v);
int64_t VarAsInt(const CVariant& v);
// VarAsInt within the 32-bit range (values beyond it give `fallback`).
int32_t VarAsInt32(const CVariant& v, int32_t fallback = 0);
std::string VarAsText(const CVariant& v);

// Merges `source` into `target`, both maps: each key of `source` replaces
// or adds its value, but where both hold a map under a key those two maps
// are merged the same way. Nothing when either is no map.
void VarMergeMap(const CVariant& target, const CVariant& source);

// Calls `proc` with each item of a list, in order; a value that is no list
// gives no call.
void VarForEach(const CVariant& list, const std::function<void(const CVariant&)>& proc);

// The whole file as bytes. Throws std::runtime_error naming the file when
// it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The index of the first string that `accept` takes; -1 when none does.
int IndexOfString(const std::vector<std::string>& strings,
                  const std::function<bool(const std::string&)>& accept);

}  // namespace quillon
