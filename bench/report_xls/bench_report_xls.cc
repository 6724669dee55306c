// A project report of 10 000 draft rows (--tiny: 100) and its total row,
// six text cells each, written by the report writer as the client writes
// it (to a temporary file, synced, renamed over the path), against the
// anchor: libxlsxwriter writing the same cells straight to its file.
//
// BM_Report/format:0 is our .xls writer, format:1 our .xlsx (libxlsxwriter
// inside the same durable replace). Each iteration writes ours, then the
// anchor; `ours_ms` and `anchor_ms` are per file, `ratio` = ours / anchor
// (target for .xls: at most 1), `ours_kb` and `anchor_kb` the file sizes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_main.h"
#include "bench_stats.h"
#include "client/quillon/biz/xls/report_writer.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillon_xls::ReportTable;

std::string Number(long v) { return v < 0 ? "-" : std::to_string(v); }

std::string Rate(long repeated, long total) {
  if (total <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f %%", 100.0 * static_cast<double>(repeated) / total);
  return text;
}

// Draft names of CJK and Latin words with numbers as the counts give them,
// unknown counts ("-") here and there, a total row at the end.
ReportTable MakeReport(long rows) {
  static const char* const kWords[] = {"合同", "条款",     "Manual", "说明书", "Chapter",
                                       "附件", "技术规格", "Terms",  "译稿",   "Appendix"};
  ReportTable table = {{"稿件名称", "总字数", "重复字数", "重复率", "术语条数", "语料条数"}};
  uint32_t seed = 2024;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  long sums[4] = {};
  for (long i = 0; i < rows; ++i) {
    const long total = next() * 3 % 90000;
    const long repeated = total * (next() % 100) / 100;
    const long terms = next() % 17 == 0 ? -1 : next() % 800;
    const long corpus = next() % 2000;
    const std::string name = std::string(kWords[next() % 10]) + "_" + std::to_string(i) + "_" +
                             kWords[next() % 10] + (i % 3 ? ".docx" : ".txt");
    table.push_back({name, Number(total), Number(repeated), Rate(repeated, total), Number(terms),
                     Number(corpus)});
    const long values[4] = {total, repeated, terms, corpus};
    for (int k = 0; k < 4; ++k) sums[k] += values[k] < 0 ? 0 : values[k];
  }
  table.push_back({"合计：", Number(sums[0]), Number(sums[1]), Rate(sums[1], sums[0]),
                   Number(sums[2]), Number(sums[3])});
  return table;
}

bool AnchorWrite(const ReportTable& table, const std::string& path) {
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
  for (size_t r = 0; r < table.size(); ++r)
    for (size_t c = 0; c < table[r].size(); ++c)
      worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                             table[r][c].c_str(), nullptr);
  return workbook_close(book) == LXW_NO_ERROR;
}

double FileKb(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1024 : 0;
}

void BM_Report(benchmark::State& state) {
  const ReportTable table = MakeReport(bench::Size(100, 10000));
  ts_testing::TempDir dir;
  const std::string ours = dir.Sub(state.range(0) == 0 ? "报告.xls" : "报告.xlsx");
  const std::string anchor = dir.Sub("anchor.xlsx");
  double ours_ms = 0, anchor_ms = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const quillon_xls::WriteResult r = quillon_xls::WriteReport(table, ours);
    const auto t1 = Clock::now();
    const bool anchored = AnchorWrite(table, anchor);
    const auto t2 = Clock::now();
    if (!r.ok() || !anchored) {
      state.SkipWithError(r.ok() ? "the anchor failed" : r.reason.c_str());
      return;
    }
    ours_ms += bench::Ms(t0, t1);
    anchor_ms += bench::Ms(t1, t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(table.size());
  state.counters["ours_ms"] = ours_ms / n;
  state.counters["anchor_ms"] = anchor_ms / n;
  state.counters["ratio"] = anchor_ms > 0 ? ours_ms / anchor_ms : 0;
  state.counters["ours_kb"] = FileKb(ours);
  state.counters["anchor_kb"] = FileKb(anchor);
}

BENCHMARK(BM_Report)->ArgName("format")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
