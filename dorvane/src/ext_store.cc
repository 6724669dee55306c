#include "ext_store.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "line_reader.h"

namespace dorvane {
namespace {

// A decimal int, nothing else.
bool ParseId(std::string_view s, int* id) {
  if (s.empty() || s.size() > 11) return false;
  std::string text(s);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || end == text.c_str() || v < INT_MIN || v > INT_MAX) return false;
  if (text[0] != '-' && (text[0] < '0' || text[0] > '9')) return false;
  *id = static_cast<int>(v);
  return true;
}

}  // namespace

bool HasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

void ExtStore::add_unique(int id, std::string_view s) {
  Strings& list = map_[id];
  for (const std::string& have : list) {
    if (have == s) return;
  }
  list.emplace_back(s);
}

void ExtStore::add(int id, std::string_view s) { map_[id].emplace_back(s); }

void ExtStore::remove(int id, std::string_view s) {
  auto it = map_.find(id);
  if (it == map_.end()) return;
  Strings& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), s), list.end());
  if (list.empty()) map_.erase(it);
}

void ExtStore::replace(int id, std::string_view s) {
  Strings& list = map_[id];
  list.clear();
  list.emplace_back(s);
}

void ExtStore::read_file(const std::string& path) {
  ForEachLine(path, [this](std::string_view s) {
    const size_t blank = s.find(' ');
    int id;
    if (blank != std::string_view::npos && ParseId(s.substr(0, blank), &id)) add(id, s.substr(blank + 1));
    return true;
  });
}

bool ExtStore::write_file(const std::string& path) const {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  std::vector<int> ids;
  ids.reserve(map_.size());
  for (const auto& entry : map_) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  bool ok = true;
  for (int id : ids) {
    for (const std::string& s : map_.at(id)) {
      if (std::fprintf(f, "%d %s\r\n", id, s.c_str()) < 0) ok = false;
    }
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace dorvane
