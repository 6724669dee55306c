/*
 * Loads a whole gettext catalogue into memory and walks its two parallel string tables, pairing
 * entry i of the originals with entry i of the translations. The magic number decides once whether
 * every later word is byte-swapped.
 */
#include "bench/sembrit/mo_reader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bench_sembrit {

namespace {

// memcpy allows unaligned offsets. The caller must make sure that four bytes exist at that
// position.
uint32_t Word(const std::string& data, size_t at, bool swap) {
  uint32_t v;
  std::memcpy(&v, data.data() + at, 4);
  return swap ? __builtin_bswap32(v) : v;
}

// The string of table entry i, or false when it lies outside the file.
bool Entry(const std::string& data, uint32_t table, uint32_t i, bool swap, std::string* out) {
  // Each entry takes 8 bytes, length then offset: entry 2 of a table at 28 starts at 44. The
  // 64-bit sums cannot wrap past the size checks.
  const uint64_t at = static_cast<uint64_t>(table) + 8ull * i;
  if (at + 8 > data.size()) return false;
  const uint32_t len = Word(data, at, swap), off = Word(data, at + 4, swap);
  if (static_cast<uint64_t>(off) + len > data.size()) return false;
  out->assign(data, off, len);
  return true;
}

}  // namespace

// Messages are appended as they are read, so a false result can leave earlier ones in out.
bool ReadMo(const std::string& path, std::vector<MoMessage>* out) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 28) return false;
  const uint32_t magic = Word(data, 0, false);
  bool swap;
  if (magic == 0x950412de) {
    swap = false;
  } else if (magic == 0xde120495) {
    swap = true;
  } else {
    return false;
  }
  const uint32_t n = Word(data, 8, swap), orig = Word(data, 12, swap), trans = Word(data, 16, swap);
  std::string o, t;
  for (uint32_t i = 0; i < n; ++i) {
    if (!Entry(data, orig, i, swap, &o) || !Entry(data, trans, i, swap, &t)) return false;
    const size_t ctx = o.find('\x04');
    // A message context precedes its original, separated by byte 4, and is dropped.
    if (ctx != std::string::npos) o.erase(0, ctx + 1);
    // Only the first plural form is kept: the text up to the first NUL, or all of it if there is
    // none.
    o = o.substr(0, o.find('\0'));
    t = t.substr(0, t.find('\0'));
    out->push_back({o, t});
  }
  return true;
}

}  // namespace bench_sembrit
