#include "client/quillon/biz/xls/workbook_stream.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/quillon/biz/xls/biff_record.h"
#include "client/quillon/biz/xls/compound_file.h"
#include "client/quillon/biz/xls/shared_strings.h"
#include "corvasse/textrules/utf_convert.h"

namespace quillon_xls {
namespace {

constexpr uint16_t kCellXf = 15;  // the first XF after the 15 style XFs
constexpr int kStyleXfs = 15;

void PutBof(std::string* out, uint16_t kind) {
  const size_t at = BeginRecord(out, kBofRecord);
  Put16(out, 0x0600);  // BIFF8
  Put16(out, kind);
  Put16(out, 0x0DBB);  // build
  Put16(out, 0x07CC);  // year
  Put32(out, 0);       // file history
  Put32(out, 0x06);    // lowest version that can read it
  EndRecord(out, at);
}

void PutEof(std::string* out) { EndRecord(out, BeginRecord(out, kEofRecord)); }

void PutWindow1(std::string* out) {
  const size_t at = BeginRecord(out, kWindow1Record);
  Put16(out, 0);       // left, twips
  Put16(out, 0);       // top
  Put16(out, 0x4000);  // width
  Put16(out, 0x2000);  // height
  Put16(out, 0x0038);  // both scroll bars, the sheet tabs
  Put16(out, 0);       // active sheet
  Put16(out, 0);       // first tab shown
  Put16(out, 1);       // sheets selected
  Put16(out, 600);     // tab bar width, thousandths
  EndRecord(out, at);
}

void PutFont(std::string* out) {
  const size_t at = BeginRecord(out, kFontRecord);
  Put16(out, 200);     // 10 points, in twips
  Put16(out, 0);       // plain
  Put16(out, 0x7FFF);  // the window's text colour
  Put16(out, 400);     // normal weight
  Put16(out, 0);       // no super- or subscript
  Put8(out, 0);        // no underline
  Put8(out, 0);        // family
  Put8(out, 0);        // character set
  Put8(out, 0);
  const std::string_view name = "Arial";
  Put8(out, static_cast<uint8_t>(name.size()));
  Put8(out, 0);  // one byte a character
  out->append(name);
  EndRecord(out, at);
}

enum class XfKind { kNormalStyle, kStyle, kCell };

// The 15 style XFs have no parent (0xFFF) and the attribute flags of Excel's
// own default styles; the cell XF (15) takes everything from the Normal
// style (0).
void PutXf(std::string* out, XfKind kind) {
  const size_t at = BeginRecord(out, kXfRecord);
  Put16(out, 0);                                        // font
  Put16(out, 0);                                        // number format: General
  Put16(out, kind == XfKind::kCell ? 0x0001 : 0xFFF5);  // locked; style flag, parent
  Put8(out, 0x20);                                      // bottom aligned
  Put8(out, 0);                                         // no rotation
  Put8(out, 0);                                         // no indent
  Put8(out, kind == XfKind::kStyle ? 0xF4 : 0);         // attribute flags
  Put32(out, 0);                                        // no borders
  Put32(out, 0);
  Put16(out, 0x20C0);  // pattern colours: automatic
  EndRecord(out, at);
}

void PutStyle(std::string* out) {
  const size_t at = BeginRecord(out, kStyleRecord);
  Put16(out, 0x8000);  // built in, XF 0
  Put8(out, 0);        // Normal
  Put8(out, 0xFF);
  EndRecord(out, at);
}

// Returns where the sheet's offset goes, known only once the globals end.
size_t PutBoundSheet(std::string* out) {
  const size_t at = BeginRecord(out, kBoundSheetRecord);
  const size_t offset_at = out->size();
  Put32(out, 0);
  Put8(out, 0);  // visible
  Put8(out, 0);  // worksheet
  const std::string_view name = "Sheet1";
  Put8(out, static_cast<uint8_t>(name.size()));
  Put8(out, 0);
  out->append(name);
  EndRecord(out, at);
  return offset_at;
}

struct Cell {
  uint16_t row, column;
  uint32_t string;
};

// The cells in row order, each naming its entry in `strings`, which holds
// every distinct text once, in the order of first use.
struct Interned {
  std::vector<Cell> cells;
  std::vector<std::string_view> strings;
};

WriteResult Intern(const ReportTable& table, Interned* in) {
  if (table.size() > kXlsMaxRows)
    return Failure(WriteCode::kTooManyRows,
                   std::to_string(table.size()) + " rows; an .xls sheet holds at most 65536");
  std::unordered_map<std::string_view, uint32_t> ids;
  for (size_t r = 0; r < table.size(); ++r) {
    if (table[r].size() > kXlsMaxColumns)
      return Failure(WriteCode::kTooManyColumns, "row " + std::to_string(r + 1) + " has " +
                                                     std::to_string(table[r].size()) +
                                                     " cells; an .xls sheet holds at most 256");
    for (size_t c = 0; c < table[r].size(); ++c) {
      const auto [it, added] =
          ids.try_emplace(table[r][c], static_cast<uint32_t>(in->strings.size()));
      if (added) in->strings.push_back(table[r][c]);
      in->cells.push_back({static_cast<uint16_t>(r), static_cast<uint16_t>(c), it->second});
    }
  }
  return {};
}

// Where a string is first used, for the message about it.
std::string CellName(const std::vector<Cell>& cells, uint32_t string) {
  const auto it =
      std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.string == string; });
  return "row " + std::to_string(it->row + 1) + ", column " + std::to_string(it->column + 1);
}

WriteResult PutSharedStrings(const Interned& in, std::string* out) {
  SharedStringWriter sst(out, static_cast<uint32_t>(in.cells.size()),
                         static_cast<uint32_t>(in.strings.size()));
  std::u16string units;
  for (size_t i = 0; i < in.strings.size(); ++i) {
    Utf8ToUtf16(in.strings[i], &units);
    if (units.size() > kMaxStringUnits)
      return Failure(WriteCode::kCellTooLong,
                     "the cell at " + CellName(in.cells, static_cast<uint32_t>(i)) + " has " +
                         std::to_string(units.size()) +
                         " UTF-16 units; an .xls cell holds at most 32767");
    sst.Add(units);
  }
  sst.Finish();
  return {};
}

void PutSheet(const ReportTable& table, const Interned& in, std::string* out) {
  PutBof(out, 0x0010);
  size_t at = BeginRecord(out, kDimensionsRecord);
  size_t first_row = table.size(), last_row = 0, columns = 0;
  for (size_t r = 0; r < table.size(); ++r) {
    if (table[r].empty()) continue;
    first_row = std::min(first_row, r);
    last_row = r + 1;
    columns = std::max(columns, table[r].size());
  }
  Put32(out, columns ? static_cast<uint32_t>(first_row) : 0);
  Put32(out, static_cast<uint32_t>(last_row));  // one past the last
  Put16(out, 0);
  Put16(out, static_cast<uint16_t>(columns));
  Put16(out, 0);
  EndRecord(out, at);

  at = BeginRecord(out, kWindow2Record);
  Put16(out, 0x06B6);  // grid, headers, zeros, outline; selected, shown
  Put16(out, 0);       // top row shown
  Put16(out, 0);       // left column shown
  Put32(out, 0x40);    // header colour: automatic
  Put16(out, 0);       // zoom: default
  Put16(out, 0);
  Put32(out, 0);
  EndRecord(out, at);

  out->reserve(out->size() + in.cells.size() * 14 + 4);
  for (const Cell& c : in.cells) {
    at = BeginRecord(out, kLabelSstRecord);
    Put16(out, c.row);
    Put16(out, c.column);
    Put16(out, kCellXf);
    Put32(out, c.string);
    EndRecord(out, at);
  }
  PutEof(out);
}

}  // namespace

WriteResult BuildWorkbookStream(const ReportTable& table, std::string* stream) {
  Interned in;
  if (WriteResult r = Intern(table, &in); !r.ok()) return r;

  std::string& out = *stream;
  out.clear();
  PutBof(&out, 0x0005);
  const size_t at = BeginRecord(&out, kCodePageRecord);
  Put16(&out, 1200);
  EndRecord(&out, at);
  PutWindow1(&out);
  PutFont(&out);
  PutXf(&out, XfKind::kNormalStyle);
  for (int i = 1; i < kStyleXfs; ++i) PutXf(&out, XfKind::kStyle);
  PutXf(&out, XfKind::kCell);
  PutStyle(&out);
  const size_t sheet_offset_at = PutBoundSheet(&out);
  if (WriteResult r = PutSharedStrings(in, &out); !r.ok()) return r;
  PutEof(&out);

  // Truncated past 4 GB, but then the size check below fails the whole.
  Patch32(&out, sheet_offset_at, static_cast<uint32_t>(out.size()));
  PutSheet(table, in, &out);
  if (out.size() > kMaxStreamBytes)
    return Failure(WriteCode::kTooLarge, std::to_string(out.size()) +
                                             " bytes of workbook; an .xls file holds at most 2 GB");
  if (out.size() < kMiniStreamCutoff) out.resize(kMiniStreamCutoff, '\0');
  return {};
}

}  // namespace quillon_xls
