// The extra-information store: any number of strings per term id, kept in
// memory and saved as the text file ext.txt.
//
// ext.txt holds one line per (id, string) pair: the id in decimal, one
// blank, the string, CR LF. Readers also accept a bare LF.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dorvane {

class ExtStore {
 public:
  using Strings = std::vector<std::string>;

  // Adds s to id unless id already carries an equal string.
  void add_unique(int id, std::string_view s);
  // Adds s to id without looking for an equal one.
  void add(int id, std::string_view s);
  // Removes every string of id equal to s.
  void remove(int id, std::string_view s);
  // Makes s the only string of id.
  void replace(int id, std::string_view s);

  // The id's only string when it has exactly one of at most kHeadBytes
  // bytes. It is read from one small record per id, so that the library
  // filter and a hit's ext text take one cache miss instead of two (the
  // list, then its string). False otherwise; strings() has them all.
  bool only_string(int id, std::string_view* s) const {
    if (id < 0 || static_cast<size_t>(id) >= heads_.size()) {
      const Strings* far = strings(id);  // ids a file placed far off: rare
      if (far == nullptr || far->size() != 1 || far->front().size() > kHeadBytes) return false;
      *s = far->front();
      return true;
    }
    const Head& h = heads_[id];
    if (h.len > kHeadBytes) return false;
    *s = std::string_view(h.text, h.len);
    return true;
  }

  // The strings of id in store order, or null when it has none.
  const Strings* strings(int id) const {
    if (id >= 0 && static_cast<size_t>(id) < dense_.size()) {
      return dense_[id].empty() ? nullptr : &dense_[id];
    }
    auto it = sparse_.find(id);
    return it == sparse_.end() || it->second.empty() ? nullptr : &it->second;
  }

  // Adds the pairs of the file; a missing file adds nothing. Lines without
  // a blank, or whose id is not a number, are skipped.
  void read_file(const std::string& path);

  // Rewrites the file from the store, ids ascending, replacing it whole
  // and durably. False (with *error saying why, when given) when it cannot
  // be written; the old file then stays.
  bool write_file(const std::string& path, std::string* error = nullptr) const;

 private:
  // The list of id, made when absent.
  Strings& slot(int id);
  // Brings the id's head in line with its list.
  void update_head(int id);

  static constexpr uint8_t kHeadBytes = 15;
  static constexpr uint8_t kNoHead = 0xFF;
  struct Head {
    char text[kHeadBytes];
    uint8_t len = kNoHead;  // kNoHead: none, or more than one string, or a long one
  };
  static_assert(sizeof(Head) == 16);

  // Ids are handed out from 1 upwards, so most live in a vector indexed by
  // id; an id far beyond its end (or negative), as a file may hold, goes to
  // the map, which never holds an id below dense_.size().
  std::vector<Strings> dense_;
  std::vector<Head> heads_;  // one per id of dense_
  std::unordered_map<int, Strings> sparse_;
  size_t stored_ = 0;  // strings ever added, the bound of the vector's growth
};

// True when s would break a line of ext.txt.
bool HasLineBreak(const char* s);

}  // namespace dorvane
