/*
 * Keeps a term dictionary in memory: a trie maps each key to an id, and ext_ maps that id to its
 * strings. load fills both from the folder, add and import extend them, and flush writes them
 * back. A search asks the trie for ids first and then gathers the text stored under each id. New
 * keys mark their shard in changed_, from which flush picks the tries to save. load comes before
 * the first add, because it replaces a shard's trie and its next id.
 */
#include "dorvane/src/datrie_wrapper_imp.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "dorvane/src/fold_split.h"
#include "dorvane/src/library_filter.h"
#include "dorvane/src/line_reader.h"
#include "dorvane/src/term_extractor.h"
#include "dorvane/src/text_fold.h"
#include "dorvane/src/trie_file.h"

namespace double_array_cedar {
namespace {

// One byte of each buffer is kept for the closing NUL.
constexpr size_t kTermBytes = sizeof(TermHit::term) - 1;
constexpr size_t kExtBytes = sizeof(TermHit::ext) - 1;

// "<file>:<line>", the place a message comes from.
#define DV_STR2(x) #x
// The extra macro level lets __LINE__ expand to its number before # turns it into text.
#define DV_STR(x) DV_STR2(x)
#define DV_WHERE __FILE_NAME__ ":" DV_STR(__LINE__)

std::string WithSlash(const char* folder) {
  std::string dir(folder);
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

// A file stem that names a shard: decimal digits, 0 to 65535.
bool ParseShard(const std::string& stem, uint16_t* shard) {
  // Five digits keep v at 99999 at most, so the sum cannot overflow. Leading zeros pass: "007" is
  // shard 7.
  if (stem.empty() || stem.size() > 5) return false;
  unsigned v = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 65535) return false;
  *shard = static_cast<uint16_t>(v);
  return true;
}

// Appends s and a line break to the ext text holding *used bytes when both
// fit; false when they do not.
bool AppendLine(char* ext, size_t* used, std::string_view s) {
  // The 1 is for the line break. kExtBytes already leaves out the NUL, so the caller can still
  // write ext[*used] when the text is full.
  if (*used + s.size() + 1 > kExtBytes) return false;
  if (!s.empty()) std::memcpy(ext + *used, s.data(), s.size());
  *used += s.size();
  ext[(*used)++] = '\n';
  return true;
}

// dst needs room for max + 1 bytes, as the NUL goes behind the copied ones. The limit counts
// bytes, not characters.
void CopyCut(char* dst, std::string_view s, size_t max) {
  const size_t n = s.size() < max ? s.size() : max;
  if (n > 0) std::memcpy(dst, s.data(), n);
  dst[n] = '\0';
}

}  // namespace

// folder must not be null, since both strings are built from it. Nothing is read from disk until
// load.
datrie_wrapper_imp::datrie_wrapper_imp(int max_bytes, const char* folder)
    : max_bytes_(max_bytes), folder_(folder), dir_(WithSlash(folder)) {}

// Uses find and not operator[], so that a search never creates a shard. A shard can also exist
// without a trie, with only records or a next id, and gives null too.
cedar::da* datrie_wrapper_imp::trie_of(uint16_t shard) const {
  auto it = shards_.find(shard);
  return it == shards_.end() ? nullptr : it->second.trie.get();
}

int datrie_wrapper_imp::find(const cedar::da& trie, const std::string& key) const {
  // The negative result sends add on to its own check for an empty key.
  if (key.empty()) {
    std::printf("error:term is empty!\n");
    return -1;
  }
  return trie.exactMatchSearch(key.data(), key.size());
}

// Sums the node arrays of all shards; the extra-information strings do not count. The test runs
// before the insertion, so the key that crosses the limit still goes in. A limit of 0 or less
// admits no new key.
bool datrie_wrapper_imp::size_allows_new_key() const {
  size_t total = 0;
  for (const auto& [n, s] : shards_) {
    if (s.trie) total += s.trie->size() * sizeof(cedar::da::node);
  }
  const size_t max = max_bytes_ < 0 ? 0 : static_cast<size_t>(max_bytes_);
  if (total < max) return true;
  std::printf("over largesize,totalsize:%zd, maxsize:%zd\n", static_cast<ssize_t>(total),
              static_cast<ssize_t>(max_bytes_));
  return false;
}

bool datrie_wrapper_imp::ensure_folder() const {
  struct stat st;
  if (::stat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  // Makes one level only: if the parent folder is missing, this fails.
  return ::mkdir(dir_.c_str(), 0755) == 0;
}

int datrie_wrapper_imp::load() {
  // Shard 0 stays in this set unless its trie is loaded; what is left gets its next id set to 1 at
  // the end.
  std::set<uint16_t> need_id{0};
  if (!folder_.empty() && !ensure_folder()) {
    std::printf("create_directory failed!\n");
    return -1;
  }
  std::error_code ec;
  // Errors go into ec instead of an exception. One ends the scan, and load goes on with the shards
  // found so far.
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code dec;
    if (it->is_directory(dec)) continue;
    const std::filesystem::path& path = it->path();
    uint16_t shard;
    // ext.txt lies in the same folder but drops out here, as its stem is not a number.
    if (!ParseShard(path.stem().string(), &shard)) continue;
    const std::string ext = path.extension().string();
    const std::string file = dir_ + path.filename().string();
    if (ext == ".ext") {
      auto records = std::make_unique<dorvane::DatExtInfo>();
      std::string error;
      if (!records->read(file, &error)) {
        std::printf("%s\n", error.c_str());
        continue;
      }
      shards_[shard].records = std::move(records);
    } else if (ext == ".trie") {
      auto trie = std::make_shared<cedar::da>();
      if (dorvane::OpenTrie(*trie, file) != 0) {
        std::printf("open_by_memmap %s failed!\n", file.c_str());
        continue;
      }
      Shard& s = shards_[shard];
      // add gives out 1, 2, 3 and so on, and nothing here erases a key, so a saved trie of 250
      // keys holds ids 1 to 250 and the next is 251.
      s.next_id = static_cast<int>(trie->num_keys()) + 1;
      s.laid_out_keys = trie->num_keys();
      s.keys_since_layout = 0;
      s.trie = std::move(trie);
      need_id.erase(shard);
    }
  }
  // Appends to what ext_ already holds, without a check for duplicates: a second load on the same
  // object would list each string twice.
  ext_.read_file(dir_ + "ext.txt");
  // operator[] creates shard 0 if the folder had nothing for it; its trie is made by the first
  // add.
  for (uint16_t shard : need_id) shards_[shard].next_id = 1;
  return 0;
}

int datrie_wrapper_imp::add(const char* term, const char* ext) {
  if (term == nullptr) return -1;
  if (ext != nullptr && dorvane::HasLineBreak(ext)) return -1;  // would forge a line of ext.txt
  const std::string key = dorvane::LowerAscii(term);
  const uint16_t shard = ShardOf(key);
  Shard& s = shards_[shard];
  if (!s.trie) s.trie = std::make_shared<cedar::da>();
  // A known key keeps its id and skips the size limit, the counters and the mark; only its strings
  // can change.
  int id = find(*s.trie, key);
  if (id < 0) {
    if (!size_allows_new_key()) {
      std::printf("error:over largesize!\n");
      return -1;
    }
    if (key.empty()) {
      std::printf("error:text is empty!@@@%s\n", DV_WHERE);
      return -1;
    }
    id = s.next_id++;
    s.trie->update(key.data(), key.size(), id);
    ++s.keys_since_layout;
    ++s.keys_since_save;
    // Makes the next flush save this trie. A new string for a known key needs no mark, because
    // flush writes ext.txt regardless of the marks.
    changed_[shard] = 1;
  }
  if (ext != nullptr) ext_.add_unique(id, ext);
  return id;
}

// Removes a string, not the term: the key and its id stay in the trie. An unknown term or string
// still gives 0; -1 means a null argument or no trie.
int datrie_wrapper_imp::del_extinfo(const char* term, const char* ext) {
  if (term == nullptr || ext == nullptr) {
    std::printf("error:invalid param @@@%s\n", DV_WHERE);
    return -1;
  }
  const std::string key = dorvane::LowerAscii(term);
  cedar::da* trie = trie_of(ShardOf(key));
  if (trie == nullptr) return -1;
  const int id = find(*trie, key);
  if (id >= 0) ext_.remove(id, ext);
  return 0;
}

int datrie_wrapper_imp::set_extinfo(const char* term, const char* ext) {
  if (term == nullptr || ext == nullptr) {
    std::printf("error:invalid param %s @@@%s\n", term != nullptr ? term : "", DV_WHERE);
    return -1;
  }
  if (dorvane::HasLineBreak(ext)) return -1;
  const std::string key = dorvane::LowerAscii(term);
  cedar::da* trie = trie_of(ShardOf(key));
  const int id = trie != nullptr ? find(*trie, key) : -1;
  // An unknown term is created here, under add's size limit, and the result is then its new id and
  // not 0.
  if (id < 0) return add(term, ext);
  ext_.replace(id, ext);
  return 0;
}

// The view points into the shard's loaded records, so it ends when load replaces them.
std::string_view datrie_wrapper_imp::record_text(uint16_t shard, int local_id) const {
  auto it = shards_.find(shard);
  if (it == shards_.end() || !it->second.records) return {};
  return it->second.records->record_text(local_id);
}

void datrie_wrapper_imp::fill_hit_ext(uint16_t shard, int local_id, char* ext) const {
  // The record text comes first, with no line break added behind it: record "ab" with the strings
  // "3_1" and "3_2" gives "ab3_1\n3_2\n".
  const std::string_view rec = record_text(shard, local_id);
  size_t used = rec.size() < kExtBytes ? rec.size() : kExtBytes;
  if (used > 0) std::memcpy(ext, rec.data(), used);
  // Whole strings only: a cut "3_123" would read as the entry "3_12".
  std::string_view only;
  if (ext_.only_string(local_id, &only)) {
    AppendLine(ext, &used, only);
  } else if (const dorvane::ExtStore::Strings* strings = ext_.strings(local_id)) {
    for (const std::string& s : *strings) {
      // Stops at the first string that does not fit, even if a later one is shorter, so the
      // strings written are the first ones of the list.
      if (!AppendLine(ext, &used, s)) break;
    }
  }
  ext[used] = '\0';
}

int datrie_wrapper_imp::exact_search(const char* term, TermLookup* lookup) {
  if (term == nullptr || lookup == nullptr) {
    std::printf("error:invalid param!@@@%s\n", DV_WHERE);
    return 0;
  }
  const std::string key = dorvane::LowerAscii(term);
  const uint16_t shard = ShardOf(key);
  cedar::da* trie = trie_of(shard);
  if (trie == nullptr) return 0;
  const int id = find(*trie, key);
  if (id < 0) return 0;
  // In shard 0 the id goes out unchanged; local id 15 of shard 2 would become 20000015.
  lookup->id = HitId(shard, id);
  std::memset(lookup->ext, 0, sizeof lookup->ext);
  const std::string_view rec = record_text(shard, id);
  CopyCut(lookup->ext, rec, kExtBytes);
  const dorvane::ExtStore::Strings* strings = ext_.strings(id);
  // Here the first string replaces the record text and gets no line break, unlike in fill_hit_ext.
  // One that is too long is skipped whole, and the record text stays.
  if (strings != nullptr && strings->front().size() <= kExtBytes) CopyCut(lookup->ext, strings->front(), kExtBytes);
  return 1;
}

int datrie_wrapper_imp::prefix_search(const char* prefix, TermHit* hits, int max) {
  if (prefix == nullptr || hits == nullptr || max < 1) return 0;
  const std::string key = dorvane::LowerAscii(prefix);
  if (key.empty()) return 0;
  const uint16_t shard = ShardOf(key);
  cedar::da* trie = trie_of(shard);
  if (trie == nullptr) return 0;
  std::vector<cedar::da::result_triple> found(static_cast<size_t>(max));
  const size_t n = trie->commonPrefixPredict(key.data(), key.size(), found.data(), found.size(), true);
  std::string suffix;
  for (size_t i = 0; i < n; ++i) {
    TermHit& hit = hits[i];
    std::memset(hit.term, 0, sizeof hit.term);
    // suffix writes a NUL behind the length bytes, hence one byte more, which the resize below
    // drops again.
    suffix.assign(found[i].length + 1, '\0');
    trie->suffix(suffix.data(), found[i].length, found[i].id);
    suffix.resize(found[i].length);
    // length counts only the bytes behind the prefix: for the prefix "ca", the key "cart" has
    // length 2 and the suffix "rt".
    CopyCut(hit.term, key + suffix, kTermBytes);
    hit.id = HitId(shard, found[i].value);
    fill_hit_ext(shard, found[i].value, hit.ext);
  }
  return static_cast<int>(n);
}

int datrie_wrapper_imp::get_terms(const char* text, const char* lib_ids, TermHit* hits, int max) {
  if (text == nullptr || lib_ids == nullptr || hits == nullptr || max < 1) return 0;
  const dorvane::LibraryFilter filter(lib_ids);
  // tokens_ and matches_ are members that each call overwrites, so two calls on one object must
  // not overlap.
  dorvane::FoldSplitTokens(text, &tokens_);

  const uint16_t shard = 0;
  std::vector<dorvane::TermMatch>& matches = matches_;
  matches.clear();
  cedar::da* trie = trie_of(shard);
  if (trie != nullptr) {
    extractor_.Extract(*trie, tokens_, [&](int id) { return filter.passes(ext_, id); }, &matches);
  } else {
    // Without a trie no key begins any token; only empty tokens speak.
    for (size_t i = 0; i < tokens_.size(); ++i) {
      std::string_view t = tokens_.token(i);
      while (!t.empty() && dorvane::IsTrimSpace(t.front())) t.remove_prefix(1);
      while (!t.empty() && dorvane::IsTrimSpace(t.back())) t.remove_suffix(1);
      if (t.empty()) std::printf("error:term is empty!\n");
    }
  }

  // Clears all max entries, not just those written, so hits must have room for max.
  std::memset(hits, 0, sizeof(TermHit) * static_cast<size_t>(max));
  int written = 0;
  // Runs from the back: matches A, B, C with max 2 give C, B, and the earliest are the ones left
  // out.
  for (auto it = matches.rbegin(); it != matches.rend() && written < max; ++it, ++written) {
    TermHit& hit = hits[written];
    CopyCut(hit.term, it->text, kTermBytes);
    hit.id = HitId(shard, it->value);
    fill_hit_ext(shard, it->value, hit.ext);
  }
  return written;
}

void datrie_wrapper_imp::lay_out_when_grown(Shard& s) {
  // Insertion scatters a key's nodes over the array; the new layout puts
  // each key's tail on few cache lines. It is rebuilt whole, so it waits
  // until the trie has doubled: a dictionary built up pays at most twice
  // its last layout. A large trie also waits for a flush that saves a
  // batch of new keys (an eighth of what it holds), so that the flush of
  // a single edit stays a write of the files: a layout of 350,000 keys
  // takes longer than that write.
  constexpr size_t kSmallTrieKeys = 16384;
  constexpr size_t kBatchShare = 8;
  // A trie loaded with 1000 keys passes once 1000 more are in; one that began empty passes at its
  // first flush.
  if (s.keys_since_layout == 0 || s.keys_since_layout < s.laid_out_keys) return;
  const size_t keys = s.laid_out_keys + s.keys_since_layout;
  // With 40,000 keys in all, 5,000 unsaved ones are enough, as 5,000 * 8 = 40,000; 4,999 still
  // wait.
  if (keys > kSmallTrieKeys && s.keys_since_save * kBatchShare < keys) return;
  s.trie->relayout();
  s.laid_out_keys += s.keys_since_layout;
  s.keys_since_layout = 0;
}

int datrie_wrapper_imp::flush() {
  if (!ensure_folder()) {
    std::printf("create dir %s failed!\n", folder_.c_str());
    return -1;
  }
  // Every file is replaced whole, so a failure leaves the old one. A trie
  // that could not be saved keeps ext.txt as it was too: its new ids would
  // otherwise carry strings that a reload of the old trie hands to the
  // next new terms. A mark goes only once its trie is on disk, name and
  // all; until then every flush saves the trie again.
  for (int shard = 0; shard < 256; ++shard) {
    if (changed_[shard] != 1) continue;
    auto it = shards_.find(static_cast<uint16_t>(shard));
    if (it == shards_.end() || !it->second.trie) {
      changed_[shard] = 0;
      continue;
    }
    // Must run before keys_since_save goes back to 0, because the batch test reads it.
    lay_out_when_grown(it->second);
    bool durable = false;
    if (dorvane::SaveTrie(*it->second.trie, dir_ + std::to_string(shard) + ".trie", &durable) != 0) return -1;
    it->second.keys_since_save = 0;
    if (durable) changed_[shard] = 0;
  }
  std::string error;
  if (!ext_.write_file(dir_ + "ext.txt", &error)) {
    std::printf("error:%s\n", error.c_str());
    return -1;
  }
  return 0;
}

int datrie_wrapper_imp::import(const char* path) {
  if (path == nullptr) return -1;
  constexpr size_t kMaxLine = 4094;
  constexpr size_t kMaxSide = 2047;
  const bool opened = dorvane::ForEachLine(path, [&](std::string_view s) {
    if (s.size() > kMaxLine) return false;
    const size_t tab = s.find('\t');
    if (tab == std::string_view::npos) return true;
    // Only the first tab splits, so "a\tb\tc" gives "a" and "b\tc". Each side is cut to 2047 bytes
    // by itself.
    const std::string left(s.substr(0, tab).substr(0, kMaxSide));
    const std::string right(s.substr(tab + 1).substr(0, kMaxSide));
    // Each side becomes a term that carries the other side, as written.
    for (int side = 0; side < 2; ++side) {
      const std::string& term = side == 0 ? left : right;
      const std::string& other = side == 0 ? right : left;
      // An empty side makes no term, but the other side still does and then carries an empty
      // string.
      if (term.empty()) continue;
      const std::string folded = dorvane::FoldText(term.c_str());
      // Passes no ext, because add would drop a string the id already has; ext_.add below keeps
      // repeats.
      const int id = add(folded.c_str(), nullptr);
      if (id < 0) {
        std::printf("add_term:%s failed!", folded.c_str());
        // A refused term, for instance over the size limit, loses only this side; import goes on
        // and can still return 0.
        continue;
      }
      ext_.add(id, other);
    }
    return true;
  });
  if (!opened) {
    std::printf("%s不存在！\n", path);
    return -1;
  }
  return 0;
}

int datrie_wrapper_imp::dump(int shard_arg, const char* path) {
  // Only the low 16 bits count: 65536 means shard 0, and -1 means shard 65535.
  const uint16_t shard = static_cast<uint16_t>(shard_arg & 0xFFFF);
  cedar::da* trie = trie_of(shard);
  if (trie == nullptr) {
    std::printf("have no %d.trie!\n", static_cast<int>(shard));
    return -1;
  }
  const size_t n = trie->num_keys();
  std::vector<cedar::da::result_triple> keys(n);
  trie->dump(keys.data(), n);
  FILE* out = stdout;
  if (path != nullptr) {
    out = std::fopen(path, "wb");
    if (out == nullptr) {
      std::printf("open %s failed!\n", path);
      return -1;
    }
  }
  std::string key;
  for (const auto& k : keys) {
    key.assign(k.length + 1, '\0');
    trie->suffix(key.data(), k.length, k.id);
    // The id printed is the trie node where the key ends, from which suffix walks back; the term
    // id is in k.value.
    std::fprintf(out, "id:%zu\tlen:%zu\tterm:%s\n", k.id, k.length, key.c_str());
  }
  // Closes only a file opened here; stdout belongs to the process and is just flushed.
  if (path != nullptr) {
    std::fclose(out);
  } else {
    std::fflush(stdout);
  }
  return static_cast<int>(n);
}

}  // namespace double_array_cedar
