#include "client/framework/cvariant.h"

namespace {

const std::string kNoText;

}  // namespace

CVariant CVariant::NewList() {
  CVariant v;
  v.value_ = std::make_shared<List>();
  return v;
}

CVariant CVariant::NewMap() {
  CVariant v;
  v.value_ = std::make_shared<Map>();
  return v;
}

bool CVariant::AsBool() const {
  const bool* b = std::get_if<bool>(&value_);
  return b && *b;
}

int64_t CVariant::AsInt() const {
  const int64_t* i = std::get_if<int64_t>(&value_);
  return i ? *i : 0;
}

double CVariant::AsFloat() const {
  const double* d = std::get_if<double>(&value_);
  return d ? *d : 0.0;
}

const std::string& CVariant::AsText() const {
  const std::string* s = std::get_if<std::string>(&value_);
  return s ? *s : kNoText;
}

CVariant::List* CVariant::list() const {
  const auto* p = std::get_if<std::shared_ptr<List>>(&value_);
  return p ? p->get() : nullptr;
}

CVariant::Map* CVariant::map() const {
  const auto* p = std::get_if<std::shared_ptr<Map>>(&value_);
  return p ? p->get() : nullptr;
}

bool CVariant::SameObject(const CVariant& other) const {
  if (List* l = list()) return l == other.list();
  if (Map* m = map()) return m == other.map();
  return false;
}

CVariant CVariant::Clone() const {
  if (const List* l = list()) {
    CVariant copy = NewList();
    copy.list()->reserve(l->size());
    for (const CVariant& item : *l) copy.list()->push_back(item.Clone());
    return copy;
  }
  if (const Map* m = map()) {
    CVariant copy = NewMap();
    for (const auto& [key, item] : *m) copy.map()->Set(key, item.Clone());
    return copy;
  }
  return *this;
}

bool operator==(const CVariant& a, const CVariant& b) {
  if (a.kind() != b.kind()) return false;
  if (const CVariant::List* l = a.list()) return *l == *b.list();
  if (const CVariant::Map* m = a.map()) return m->entries() == b.map()->entries();
  return a.value_ == b.value_;
}

size_t CVariant::Map::IndexOf(std::string_view key) const {
  if (!index_.empty()) {
    auto it = index_.find(key);
    return it == index_.end() ? entries_.size() : it->second;
  }
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return i;
  return entries_.size();
}

CVariant* CVariant::Map::Find(std::string_view key) {
  const size_t i = IndexOf(key);
  return i < entries_.size() ? &entries_[i].second : nullptr;
}

const CVariant* CVariant::Map::Find(std::string_view key) const {
  const size_t i = IndexOf(key);
  return i < entries_.size() ? &entries_[i].second : nullptr;
}

void CVariant::Map::Set(std::string_view key, CVariant value) {
  const size_t i = IndexOf(key);
  if (i < entries_.size()) {
    entries_[i].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::string(key), std::move(value));
  if (!index_.empty())
    index_.emplace(entries_.back().first, i);
  else if (entries_.size() >= kIndexFrom)
    Reindex();
}

bool CVariant::Map::Erase(std::string_view key) {
  const size_t i = IndexOf(key);
  if (i == entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  Reindex();
  return true;
}

void CVariant::Map::Reindex() {
  index_.clear();
  if (entries_.size() < kIndexFrom) return;
  index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}
