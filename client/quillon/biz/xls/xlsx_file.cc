#include <xlsxwriter.h>

#include <cctype>
#include <string_view>

#include "client/quillon/biz/xls/format_writers.h"
#include "client/quillon/biz/xls/report_file.h"
#include "client/quillon/biz/xls/valid_utf8.h"

namespace quillon_xls {
namespace {

WriteResult CheckShape(const ReportTable& table) {
  if (table.size() > LXW_ROW_MAX)
    return Failure(WriteCode::kTooManyRows,
                   std::to_string(table.size()) + " rows; an .xlsx sheet holds at most 1048576");
  for (size_t r = 0; r < table.size(); ++r) {
    if (table[r].size() > LXW_COL_MAX)
      return Failure(WriteCode::kTooManyColumns, "row " + std::to_string(r + 1) + " has " +
                                                     std::to_string(table[r].size()) +
                                                     " cells; an .xlsx sheet holds at most 16384");
  }
  return {};
}

bool IsEscapeAt(std::string_view text, size_t i) {
  if (text.size() - i < 7 || text[i + 1] != 'x' || text[i + 6] != '_') return false;
  for (size_t k = i + 2; k < i + 6; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
  return true;
}

// The cell's text as the library takes it: valid UTF-8, NUL-terminated.
// Excel reads "_xHHHH_" in a text as the character HHHH, and the library
// passes such a run on as it is; its underscore goes as "_x005F_", itself.
const char* XlsxText(const std::string& cell, std::string* scratch) {
  const std::string_view text = ValidUtf8(cell, scratch);
  size_t i = text.find('_');
  while (i != std::string_view::npos && !IsEscapeAt(text, i)) i = text.find('_', i + 1);
  if (i == std::string_view::npos)
    return text.data() == cell.data() ? cell.c_str() : scratch->c_str();

  std::string shielded(text.substr(0, i));
  for (; i < text.size(); ++i) {
    if (text[i] == '_' && IsEscapeAt(text, i)) shielded += "_x005F";
    shielded += text[i];
  }
  *scratch = std::move(shielded);
  return scratch->c_str();
}

WriteResult PutCells(const ReportTable& table, lxw_worksheet* sheet) {
  std::string scratch;
  for (size_t r = 0; r < table.size(); ++r) {
    for (size_t c = 0; c < table[r].size(); ++c) {
      const lxw_error e =
          worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                 XlsxText(table[r][c], &scratch), nullptr);
      if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        return Failure(WriteCode::kCellTooLong, "the cell at row " + std::to_string(r + 1) +
                                                    ", column " + std::to_string(c + 1) +
                                                    " is longer than the 32767 characters" +
                                                    " an .xlsx cell holds");
      if (e != LXW_NO_ERROR) return Failure(WriteCode::kCannotWrite, lxw_strerror(e));
    }
  }
  return {};
}

}  // namespace

WriteResult WriteXlsxFile(const ReportTable& table, const std::string& path) {
  if (WriteResult r = CheckShape(table); !r.ok()) return r;
  ts_platform::FileReplacer out;
  if (WriteResult r = BeginReportFile(path, &out); !r.ok()) return r;
  // The library opens the temporary file by name; its writes land in the
  // file that Commit syncs and renames.
  lxw_workbook* book = workbook_new(out.temp_path().c_str());
  lxw_worksheet* sheet = book ? workbook_add_worksheet(book, "Sheet1") : nullptr;
  if (sheet == nullptr) {
    lxw_workbook_free(book);
    return Failure(WriteCode::kCannotWrite, "cannot start a workbook for " + path);
  }
  if (WriteResult r = PutCells(table, sheet); !r.ok()) {
    lxw_workbook_free(book);
    return r;
  }
  if (const lxw_error e = workbook_close(book); e != LXW_NO_ERROR)
    return Failure(WriteCode::kCannotWrite,
                   "cannot write " + out.temp_path() + ": " + lxw_strerror(e));
  return CommitReportFile(&out);
}

}  // namespace quillon_xls
