#include "dorvane/src/ext_store.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dorvane/src/line_reader.h"
#include "platform/durable_file.h"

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

ExtStore::Strings& ExtStore::slot(int id) {
  // The vector grows only near its end and never beyond twice the strings
  // stored (plus a little), so no file of ids can make it huge.
  constexpr size_t kSlack = 4096;
  if (id >= 0) {
    const size_t at = static_cast<size_t>(id);
    if (at < dense_.size()) return dense_[at];
    const size_t cap = 2 * stored_ + kSlack;
    if (at <= dense_.size() + kSlack && at <= cap) {
      dense_.resize(std::max(at + 1, std::min(dense_.size() * 2, cap)));
      heads_.resize(dense_.size());
      // Ids that the map held now fall inside the vector: move them over.
      for (auto it = sparse_.begin(); it != sparse_.end();) {
        if (it->first >= 0 && static_cast<size_t>(it->first) < dense_.size()) {
          dense_[it->first] = std::move(it->second);
          update_head(it->first);
          it = sparse_.erase(it);
        } else {
          ++it;
        }
      }
      return dense_[at];
    }
  }
  return sparse_[id];
}

void ExtStore::update_head(int id) {
  if (id < 0 || static_cast<size_t>(id) >= heads_.size()) return;
  const Strings& list = dense_[id];
  Head& h = heads_[id];
  h.len = kNoHead;
  if (list.size() == 1 && list[0].size() <= kHeadBytes) {
    std::memcpy(h.text, list[0].data(), list[0].size());
    h.len = static_cast<uint8_t>(list[0].size());
  }
}

void ExtStore::add_unique(int id, std::string_view s) {
  Strings& list = slot(id);
  for (const std::string& have : list) {
    if (have == s) return;
  }
  list.emplace_back(s);
  ++stored_;
  update_head(id);
}

void ExtStore::add(int id, std::string_view s) {
  slot(id).emplace_back(s);
  ++stored_;
  update_head(id);
}

void ExtStore::remove(int id, std::string_view s) {
  if (strings(id) == nullptr) return;
  Strings& list = slot(id);
  list.erase(std::remove(list.begin(), list.end(), s), list.end());
  update_head(id);
}

void ExtStore::replace(int id, std::string_view s) {
  Strings& list = slot(id);
  list.clear();
  list.emplace_back(s);
  ++stored_;
  update_head(id);
}

void ExtStore::read_file(const std::string& path) {
  ForEachLine(path, [this](std::string_view s) {
    const size_t blank = s.find(' ');
    int id;
    if (blank != std::string_view::npos && ParseId(s.substr(0, blank), &id)) add(id, s.substr(blank + 1));
    return true;
  });
}

bool ExtStore::write_file(const std::string& path, std::string* error) const {
  dorvane_durable::FileReplacer out;
  if (!out.Begin(path, 0644, error)) return false;
  // Lines go out in chunks of this size, so that a large store needs no
  // second copy in memory; each line is put together in place.
  constexpr size_t kChunk = 1 << 16;
  std::string chunk(kChunk, '\0');
  size_t used = 0;
  bool ok = true;
  auto put = [&](const char* p, size_t n) {
    if (used + n > kChunk) {
      ok = ok && out.Write(std::string_view(chunk.data(), used), error);
      used = 0;
      if (n > kChunk) {
        ok = ok && out.Write(std::string_view(p, n), error);
        return;
      }
    }
    std::memcpy(chunk.data() + used, p, n);
    used += n;
  };
  auto write = [&](int id, const Strings& list) {
    if (list.empty()) return;
    char num[16];
    char* end = std::to_chars(num, num + sizeof num - 1, id).ptr;
    *end++ = ' ';
    const size_t num_len = static_cast<size_t>(end - num);
    for (const std::string& s : list) {
      // As far as a NUL, the end of a C string.
      const void* nul = std::memchr(s.data(), '\0', s.size());
      const size_t len = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - s.data()) : s.size();
      put(num, num_len);
      put(s.data(), len);
      put("\r\n", 2);
    }
  };
  std::vector<int> far;
  far.reserve(sparse_.size());
  for (const auto& entry : sparse_) far.push_back(entry.first);
  std::sort(far.begin(), far.end());
  // The map holds ids below 0 and beyond the vector, never inside it.
  auto next = far.begin();
  for (; next != far.end() && *next < 0; ++next) write(*next, sparse_.at(*next));
  for (size_t id = 0; id < dense_.size(); ++id) write(static_cast<int>(id), dense_[id]);
  for (; next != far.end(); ++next) write(*next, sparse_.at(*next));
  ok = ok && out.Write(std::string_view(chunk.data(), used), error);
  // A folder that could not be synced already holds the new file.
  return ok && out.Commit(error) != dorvane_durable::ReplaceStatus::kFailed;
}

}  // namespace dorvane
