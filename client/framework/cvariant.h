// The value that the client's settings and project records are made of:
// null, Boolean, 64-bit integer, float, text, list or map.
//
// Lists and maps are shared by reference: a copy of a CVariant that holds
// one refers to the same list or map, so an edit through any copy is seen
// through all of them (a form edits the project map it was handed). Clone
// gives a deep copy for code that must work on its own. Maps keep their
// keys in the order they were first set. Nothing stops a list or map from
// being put inside itself; such a value cannot be cloned or saved.
//
//   CVariant project = CVariant::NewMap();
//   project.map()->Set("name", "Alpha");
//   CVariant same = project;            // the same map
//   same.map()->Set("state", "inTrans");
//   project.map()->Find("state")->AsText();   // "inTrans"
//
// YAML files: client/framework/cvariant_yaml.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

class CVariant {
 public:
  enum class Kind { kNull, kBool, kInt, kFloat, kText, kList, kMap };
  using List = std::vector<CVariant>;
  class Map;

  CVariant() = default;
  CVariant(std::nullptr_t) {}
  CVariant(bool value) : value_(value) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  CVariant(I value) : value_(static_cast<int64_t>(value)) {}
  CVariant(double value) : value_(value) {}
  CVariant(std::string value) : value_(std::move(value)) {}
  CVariant(std::string_view value) : value_(std::string(value)) {}
  CVariant(const char* value) : value_(std::string(value)) {}

  // A new, empty list or map.
  static CVariant NewList();
  static CVariant NewMap();

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }
  bool IsList() const { return kind() == Kind::kList; }
  bool IsMap() const { return kind() == Kind::kMap; }

  // The value when it is of that kind, else false, 0, 0.0 or "". No
  // conversion between kinds happens here.
  bool AsBool() const;
  int64_t AsInt() const;
  double AsFloat() const;
  const std::string& AsText() const;

  // The shared list or map; null when the value is of another kind.
  List* list() const;
  Map* map() const;

  // True when both hold the same list or the same map (not equal copies).
  bool SameObject(const CVariant& other) const;

  // A deep copy: lists and maps of its own all the way down.
  CVariant Clone() const;

  // Equal kinds and values, lists and maps compared item by item (maps in
  // order).
  friend bool operator==(const CVariant& a, const CVariant& b);

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, std::shared_ptr<List>,
               std::shared_ptr<Map>>
      value_;
};

// Keys in insertion order; lookups stay quick in large maps.
class CVariant::Map {
 public:
  using Entry = std::pair<std::string, CVariant>;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }

  // The value under `key`; null when there is none.
  CVariant* Find(std::string_view key);
  const CVariant* Find(std::string_view key) const;
  // Sets the value under `key`; a key already there keeps its place.
  void Set(std::string_view key, CVariant value);
  // False when there was no such key.
  bool Erase(std::string_view key);

 private:
  // Past this many keys, lookups go through an index.
  static constexpr size_t kIndexFrom = 12;
  size_t IndexOf(std::string_view key) const;  // size() when missing
  void Reindex();

  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };

  std::vector<Entry> entries_;
  // Empty below kIndexFrom keys.
  std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;
};
