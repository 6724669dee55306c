#include "dorvane/src/trie_file.h"

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dorvane/src/mem_map.h"
#include "dorvane/src/trie_check.h"
#include "platform/durable_file.h"

namespace dorvane {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the trie file is little-endian and copied as it is");
static_assert(sizeof(cedar::da::node) == 8);

constexpr size_t kVersionAt = 0;
constexpr size_t kFlagAt = 8;
constexpr size_t kFlagSize = 16;
constexpr size_t kTextAt = 24;
constexpr size_t kTextSize = 64;

// strnlen stops at n, so a field filled to its last byte without a zero is still read within its
// bounds.
std::string FieldText(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

}  // namespace

int SaveTrie(const cedar::da& trie, const std::string& path, bool* durable) {
  if (durable != nullptr) *durable = false;
  const size_t bytes = trie.size() * sizeof(cedar::da::node);
  dorvane_durable::FileReplacer out;
  std::string error;
  if (!out.Begin(path, 0644, &error)) {
    std::printf("error:%s\n", error.c_str());
    return -1;
  }
  // Ordinary writes, not a mapping of the new file: a full disk then fails
  // a write, where a store into a mapped page that finds no block for it
  // ends the process with SIGBUS.
  std::string header(kTrieHeaderSize, '\0');
  std::memcpy(header.data() + kVersionAt, "v1.0", 4);
  std::memcpy(header.data() + kFlagAt, "START", 5);
  // The nodes reach the disk before the flag says FILISH, and the whole file
  // before it takes the name: no power loss leaves a finished-looking file
  // with missing nodes.
  bool ok = out.Write(header, &error) &&
            out.Write(std::string_view(reinterpret_cast<const char*>(trie.array()), bytes), &error) &&
            out.Sync(&error);
  if (ok) {
    std::memcpy(header.data() + kTextAt, "000000", 6);
    std::memcpy(header.data() + kFlagAt, "FILISH", 7);
    if (::lseek(out.fd(), 0, SEEK_SET) != 0) {
      error = "cannot seek in " + out.temp_path();
      ok = false;
    } else {
      ok = out.Write(std::string_view(header.data(), kTextAt + kTextSize), &error);
    }
  }
  const dorvane_durable::ReplaceStatus status =
      ok ? out.Commit(&error) : dorvane_durable::ReplaceStatus::kFailed;
  if (status == dorvane_durable::ReplaceStatus::kFailed) {
    std::printf("error:%s\n", error.c_str());
    return -1;
  }
  if (durable != nullptr) *durable = status == dorvane_durable::ReplaceStatus::kDone;
  return 0;
}

int OpenTrie(cedar::da& trie, const std::string& path) {
  MemMap map;
  if (!map.map_read(path)) {
    std::printf("error:%s\n", map.error().c_str());
    return -1;
  }
  if (map.size() <= kTrieHeaderSize) return -1;
  trie.clear();
  const char* p = map.data();
  const std::string version = FieldText(p + kVersionAt, 8);
  if (version != "v1.0") {
    std::fprintf(stderr, "error:%s format not recognized! The ver:%s\n", path.c_str(),
                 version.c_str());
    return -1;
  }
  const std::string flag = FieldText(p + kFlagAt, kFlagSize);
  const std::string text = FieldText(p + kTextAt, kTextSize);
  (void)text;
  if (flag != "FILISH") {
    std::fprintf(stderr, "error:%s is not completed! The flag:%s\n", path.c_str(), flag.c_str());
    return -1;
  }
  const size_t bytes = map.size() - kTrieHeaderSize;
  if (bytes % sizeof(cedar::da::node) != 0) return -1;
  const size_t count = bytes / sizeof(cedar::da::node);
  const auto* nodes = reinterpret_cast<const cedar::da::node*>(p + kTrieHeaderSize);
  if (!ValidNodeArray(nodes, count)) return -1;
  cedar::da::node* copy = cedar::da::allocate_nodes(count);
  std::memcpy(copy, nodes, bytes);
  trie.assign(copy, count);
  return 0;
}

}  // namespace dorvane
