// A project of 10 000 analysed drafts (--tiny: 100) whose report the client
// saves with SaveProjectReport: its rows made from the project's analysis
// rows, the total row, then the file written to a temporary file, synced
// and renamed over the path. The anchor: libxlsxwriter writing the same
// cells (made once, beforehand) straight to its file.
//
// BM_SaveProjectReport/format:0 is "报告.xls" (our BIFF8 writer), format:1
// "报告.xlsx" (libxlsxwriter inside the same durable replace). Each
// iteration saves ours, then the anchor; `ours_ms` and `anchor_ms` are per
// file, `ratio` = ours / anchor (target for .xls: at most 1), `ours_kb`
// and `anchor_kb` the file sizes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <chrono>
#include <string>

#include "bench_main.h"
#include "bench_stats.h"
#include "client/quillon/biz/project_manager.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using Cells = std::vector<std::vector<std::string>>;

// Draft names of CJK and Latin words, counts as the analysis gives them,
// unknown counts (-1) here and there.
CVariant MakeProject(long rows) {
  static const char* const kWords[] = {"合同", "条款",     "Manual", "说明书", "Chapter",
                                       "附件", "技术规格", "Terms",  "译稿",   "Appendix"};
  uint32_t seed = 2024;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  CVariant oda = CVariant::NewList();
  oda.list()->reserve(static_cast<size_t>(rows));
  for (long i = 0; i < rows; ++i) {
    const long total = next() * 3 % 90000;
    CVariant row = CVariant::NewMap();
    row.map()->Set("filename", std::string(kWords[next() % 10]) + "_" + std::to_string(i) + "_" +
                                   kWords[next() % 10] + (i % 3 ? ".docx" : ".txt"));
    row.map()->Set("allSentenceWordNumber", total);
    row.map()->Set("repeatSentenceWordNumber", total * (next() % 100) / 100);
    row.map()->Set("termNumber", next() % 17 == 0 ? -1 : next() % 800);
    row.map()->Set("corpusNumber", next() % 2000);
    oda.list()->push_back(row);
  }
  CVariant project = CVariant::NewMap();
  project.map()->Set("name", "XM20240101");
  project.map()->Set("oda", oda);
  return project;
}

Cells ReportCells(const quillon::TProjectManager& manager, const CVariant& project) {
  Cells cells = {{"稿件名称", "总字数", "重复字数", "重复率", "术语条数", "语料条数"}};
  manager.VisitProjectReport(project, [&](int, const std::string& a, const std::string& b,
                                          const std::string& c, const std::string& d,
                                          const std::string& e, const std::string& f) {
    cells.push_back({a, b, c, d, e, f});
  });
  return cells;
}

bool AnchorWrite(const Cells& cells, const std::string& path) {
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
  for (size_t r = 0; r < cells.size(); ++r)
    for (size_t c = 0; c < cells[r].size(); ++c)
      worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                             cells[r][c].c_str(), nullptr);
  return workbook_close(book) == LXW_NO_ERROR;
}

double FileKb(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1024 : 0;
}

void BM_SaveProjectReport(benchmark::State& state) {
  const quillon::TProjectManager manager;
  const CVariant project = MakeProject(bench::Size(100, 10000));
  const Cells cells = ReportCells(manager, project);
  ts_testing::TempDir dir;
  const std::string ours = dir.Sub(state.range(0) == 0 ? "报告.xls" : "报告.xlsx");
  const std::string anchor = dir.Sub("anchor.xlsx");
  double ours_ms = 0, anchor_ms = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const quillon_xls::WriteResult r = manager.SaveProjectReport(project, ours);
    const auto t1 = Clock::now();
    const bool anchored = AnchorWrite(cells, anchor);
    const auto t2 = Clock::now();
    if (!r.ok() || !anchored) {
      state.SkipWithError(r.ok() ? "the anchor failed" : r.reason.c_str());
      return;
    }
    ours_ms += bench::Ms(t0, t1);
    anchor_ms += bench::Ms(t1, t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(cells.size());
  state.counters["ours_ms"] = ours_ms / n;
  state.counters["anchor_ms"] = anchor_ms / n;
  state.counters["ratio"] = anchor_ms > 0 ? ours_ms / anchor_ms : 0;
  state.counters["ours_kb"] = FileKb(ours);
  state.counters["anchor_kb"] = FileKb(anchor);
}

BENCHMARK(BM_SaveProjectReport)->ArgName("format")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
