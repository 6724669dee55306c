#include "client/quillon/biz/xls/compound_file.h"

#include <cassert>
#include <cstdint>
#include <vector>

#include "client/quillon/biz/xls/le_bytes.h"

namespace quillon_xls {
namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kSlotsPerSector = kSectorBytes / 4;
constexpr uint32_t kHeaderTableSlots = 109;  // table sectors the header lists itself
constexpr uint32_t kDirEntryBytes = 128;

constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kTableSector = 0xFFFFFFFD;
constexpr uint32_t kExtensionSector = 0xFFFFFFFC;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;

uint32_t SectorsFor(size_t bytes, uint32_t per_sector) {
  return static_cast<uint32_t>((bytes + per_sector - 1) / per_sector);
}

// Sector counts; the table must also cover its own sectors and those of its
// extension, so the counts grow until they cover themselves.
struct Layout {
  uint32_t stream = 0, table = 0, extension = 0;

  uint32_t table_start() const { return stream; }
  uint32_t extension_start() const { return stream + table; }
  uint32_t directory() const { return stream + table + extension; }
};

Layout Plan(size_t stream_bytes) {
  Layout l;
  l.stream = SectorsFor(stream_bytes, kSectorBytes);
  for (;;) {
    const uint32_t table = SectorsFor(size_t{l.directory()} + 1, kSlotsPerSector);
    const uint32_t extension =
        table > kHeaderTableSlots ? SectorsFor(table - kHeaderTableSlots, kSlotsPerSector - 1) : 0;
    if (table == l.table && extension == l.extension) return l;
    l.table = table;
    l.extension = extension;
  }
}

std::string Header(const Layout& l) {
  std::string h;
  h.reserve(kSectorBytes);
  h.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  h.append(16, '\0');  // class id
  Put16(&h, 0x003E);   // minor version
  Put16(&h, 0x0003);   // major version
  Put16(&h, 0xFFFE);   // byte order mark
  Put16(&h, 9);        // sectors of 2^9 bytes
  Put16(&h, 6);        // mini sectors of 2^6 bytes
  h.append(6, '\0');
  Put32(&h, 0);  // directory sector count: not kept in version 3
  Put32(&h, l.table);
  Put32(&h, l.directory());
  Put32(&h, 0);  // transaction signature
  Put32(&h, kMiniStreamCutoff);
  Put32(&h, kEndOfChain);  // no mini allocation table
  Put32(&h, 0);
  Put32(&h, l.extension ? l.extension_start() : kEndOfChain);
  Put32(&h, l.extension);
  for (uint32_t i = 0; i < kHeaderTableSlots; ++i)
    Put32(&h, i < l.table ? l.table_start() + i : kFreeSector);
  return h;
}

// The allocation table, then its extension sectors: each lists 127 further
// table sectors and the next extension sector.
std::string Tables(const Layout& l) {
  std::vector<uint32_t> slots(size_t{l.table} * kSlotsPerSector, kFreeSector);
  for (uint32_t i = 0; i < l.stream; ++i) slots[i] = i + 1 < l.stream ? i + 1 : kEndOfChain;
  for (uint32_t i = 0; i < l.table; ++i) slots[l.table_start() + i] = kTableSector;
  for (uint32_t i = 0; i < l.extension; ++i) slots[l.extension_start() + i] = kExtensionSector;
  slots[l.directory()] = kEndOfChain;

  std::string out;
  out.reserve((slots.size() + size_t{l.extension} * kSlotsPerSector) * 4);
  for (uint32_t s : slots) Put32(&out, s);
  uint32_t listed = kHeaderTableSlots;
  for (uint32_t i = 0; i < l.extension; ++i) {
    for (uint32_t k = 0; k + 1 < kSlotsPerSector; ++k, ++listed)
      Put32(&out, listed < l.table ? l.table_start() + listed : kFreeSector);
    Put32(&out, i + 1 < l.extension ? l.extension_start() + i + 1 : kEndOfChain);
  }
  return out;
}

void PutEntry(std::string* out, std::u16string_view name, uint8_t type, uint32_t child,
              uint32_t start, uint32_t size) {
  const size_t at = out->size();
  for (char16_t c : name) Put16(out, c);
  out->resize(at + 64, '\0');
  Put16(out, static_cast<uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
  Put8(out, type);
  Put8(out, type ? 1 : 0);  // black: a tree of one
  Put32(out, kNoEntry);     // left sibling
  Put32(out, kNoEntry);     // right sibling
  Put32(out, child);
  out->append(16 + 4 + 8 + 8, '\0');  // class id, state bits, times
  Put32(out, start);
  Put32(out, size);
  Put32(out, 0);  // high half of the size, 0 in version 3
  assert(out->size() - at == kDirEntryBytes);
}

std::string Directory(std::u16string_view name, uint32_t stream_bytes) {
  std::string d;
  d.reserve(kSectorBytes);
  PutEntry(&d, u"Root Entry", 5, 1, kEndOfChain, 0);
  PutEntry(&d, name, 2, kNoEntry, 0, stream_bytes);
  while (d.size() < kSectorBytes) PutEntry(&d, u"", 0, kNoEntry, 0, 0);  // unused
  return d;
}

}  // namespace

bool WriteCompoundFile(std::u16string_view name, std::string_view stream,
                       ts_platform::FileReplacer* out, std::string* error) {
  assert(name.size() <= 31);
  assert(stream.size() >= kMiniStreamCutoff && stream.size() <= kMaxStreamBytes);
  const Layout l = Plan(stream.size());
  std::string tail(size_t{l.stream} * kSectorBytes - stream.size(), '\0');
  tail += Tables(l);
  tail += Directory(name, static_cast<uint32_t>(stream.size()));
  return out->Write(Header(l), error) && out->Write(stream, error) && out->Write(tail, error);
}

}  // namespace quillon_xls
