// Process-wide language data: which languages each code unit belongs to,
// the languages' weights, and the detection built on them.
#include <sys/stat.h>
#include <algorithm>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "corvasse.h"
#include "corvasse/src/lang_file.h"
#include "corvasse/textrules/utf_convert.h"

namespace {

constexpr int kSlots = 64;  // languages listed per code unit
constexpr int kCountedIds = 64;
constexpr char16_t kFileName[] = u"lang_info.cfg";

// A full list has no closing 0, so readers must also stop after kSlots entries.
struct UnitLangs {
  uint16_t ids[kSlots];  // from the front, without repeats, ended by 0
};

std::u16string g_config_path;
// Null until a load succeeds; until then IsLangOfChar answers 0 and DetectLang finds no languages.
std::unique_ptr<UnitLangs[]> g_table;  // 65536 entries once loaded
// Indexed by language id. Only ranges with sets_weight may write here, which keeps the index below
// 64.
uint16_t g_weights[kCountedIds];

// Overlapping ranges of one language leave a single entry, so DetectLang counts a unit once per
// language. When all slots are taken by other ids, the new one is dropped.
void AddLang(UnitLangs* unit, uint16_t id) {
  for (uint16_t& slot : unit->ids) {
    if (slot == id) return;
    if (slot == 0) {
      slot = id;
      return;
    }
  }
}

// Reads the whole file: 0, -2 cannot open, -3 empty, -4 no memory.
int ReadFile(const std::u16string& path, std::vector<char>* data) {
  std::string narrow;
  if (!corvasse_text::Utf16ToUtf8(path, &narrow) || narrow.empty()) return -2;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(narrow.c_str(), "rb"), &std::fclose);
  if (!f) return -2;
  struct stat st;
  // fopen can succeed on a directory, and a pipe has no size to seek to, so only regular files go
  // on.
  if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return -2;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return -2;
  const long size = std::ftell(f.get());
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return -2;
  if (size == 0) return -3;
  try {
    data->resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return -4;
  }
  // A short read fails as a whole, so a partly read text is never parsed.
  if (std::fread(data->data(), 1, data->size(), f.get()) != data->size()) return -2;
  return 0;
}

struct Tally {
  int id, count, weight;
};

}  // namespace

extern "C" {

// Only stores the path; the file is read when LoadLangData is called.
int SetConfigPath(const char16_t* dir) {
  if (dir == nullptr) return -1;
  g_config_path = std::u16string(dir) + u'/' + kFileName;
  return 0;
}

int LoadLangData(void) {
  std::vector<char> data;
  const int rc = ReadFile(g_config_path, &data);
  if (rc != 0) return rc;
  std::vector<corvasse::LangRange> ranges;
  try {
    if (corvasse::ParseLangFile(data.data(), data.size(), &ranges) != 0) return -5;
  } catch (const std::bad_alloc&) {
    return -4;
  }

  // The trailing () zeroes the table, so each list starts out empty. It is filled aside and takes
  // the place of g_table only at the end, so a failed allocation leaves the old table in use.
  std::unique_ptr<UnitLangs[]> table(new (std::nothrow) UnitLangs[65536]());
  if (!table) return -1;
  for (const corvasse::LangRange& r : ranges) {
    if (r.sets_weight) g_weights[r.lang_id] = r.weight;
    // Id 0 marks the end of a list and cannot be stored as a language.
    if (r.lang_id == 0) continue;
    // c is wider than 16 bits on purpose: with an end of 65535 a 16-bit counter would wrap to 0
    // and never leave the loop.
    for (int32_t c = r.start; c <= r.end; ++c) AddLang(&table[c], r.lang_id);
  }
  g_table = std::move(table);
  return 0;
}

int IsLangOfChar(int langId, int ch) {
  if (!g_table || langId == 0) return 0;
  const UnitLangs& unit = g_table[ch & 0xFFFF];
  for (uint16_t id : unit.ids) {
    if (id == 0) return 0;
    if (id == langId) return 1;
  }
  return 0;
}

int DetectLang(const char16_t* text, int maxLen, LangCount* out, int outCount) {
  if (text == nullptr || out == nullptr || maxLen < 1 || outCount < 1) return -1;
  int counts[kCountedIds] = {};
  if (g_table) {
    for (int i = 0; i < maxLen && text[i]; ++i) {
      // A unit shared by several languages counts for each of them, so the counts can add up to
      // more than the text's length.
      for (uint16_t id : g_table[text[i]].ids) {
        if (id == 0 || id > kCountedIds) break;
        if (id < kCountedIds) ++counts[id];
      }
    }
  }
  Tally tallies[kCountedIds];
  int found = 0;
  for (int id = 1; id < kCountedIds; ++id) {
    if (counts[id] > 0) tallies[found++] = Tally{id, counts[id], g_weights[id]};
  }
  // Stable, so languages alike in count and weight stay in order of id.
  std::stable_sort(tallies, tallies + found, [](const Tally& x, const Tally& y) {
    // The higher count goes first, and on a tie the lower weight: with 5 units each, weight 1
    // comes before weight 2.
    return x.count != y.count ? x.count > y.count : x.weight < y.weight;
  });
  const int n = std::min(outCount, found);
  for (int i = 0; i < n; ++i) out[i] = LangCount{tallies[i].id, tallies[i].count};
  return n;
}

}  // extern "C"
