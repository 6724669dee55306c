// Writes a report for the readers in other languages:
//   write_report_tool <table.json> <path>
// The table is a JSON array of rows, each an array of strings. Exit 0 when
// written; else 1, with the result code and reason on standard error.
#include <cstdio>

#include "client/quillon/biz/xls/report_writer.h"
#include "platform/json_parse.h"
#include "testing/file_bytes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_report_tool <table.json> <path>\n");
    return 2;
  }
  const std::string json = ts_testing::ReadBytes(argv[1]);
  rapidjson::Document doc;
  ts_platform::JsonLimits limits;
  limits.max_bytes = size_t{1} << 30;
  if (ts_platform::ParseJson(json.data(), json.size(), &doc, limits) !=
          ts_platform::JsonParse::kOk ||
      !doc.IsArray()) {
    std::fprintf(stderr, "%s: not a JSON array\n", argv[1]);
    return 2;
  }
  quillon_xls::ReportTable table;
  for (const auto& row : doc.GetArray()) {
    if (!row.IsArray()) return 2;
    table.emplace_back();
    for (const auto& cell : row.GetArray()) {
      if (!cell.IsString()) return 2;
      table.back().emplace_back(cell.GetString(), cell.GetStringLength());
    }
  }
  const quillon_xls::WriteResult r = quillon_xls::WriteReport(table, argv[2]);
  if (r.ok()) return 0;
  std::fprintf(stderr, "%s: %s\n", quillon_xls::WriteCodeName(r.code), r.reason.c_str());
  return 1;
}
