// The report of a project's analysis: its rows, and the workbook of them.
#include <cstdio>

#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/biz/xls/report_writer.h"

namespace quillon {

namespace {

const char kTotalName[] = "合计：";

std::string NumberText(int64_t n) { return n < 0 ? "-" : std::to_string(n); }

// A rate over an unknown count would be a made-up figure: "-" instead.
std::string RateText(int64_t repeated, int64_t total) {
  if (total <= 0 || repeated < 0) return "-";
  char text[48];
  std::snprintf(text, sizeof(text), "%.2f %%",
                static_cast<double>(repeated) / static_cast<double>(total) * 100);
  return text;
}

}  // namespace

void TProjectManager::VisitProjectReport(const CVariant& aProject,
                                         const TVisitProjectReportFunc& aFunc) const {
  int64_t sums[4] = {0, 0, 0, 0};
  VarForEach(VarItem(aProject, "oda"), [&](const CVariant& row) {
    if (!row.IsMap()) return;
    // Values beyond 32 bits come only from an edited file: unknown.
    const int64_t counts[4] = {VarAsInt32(VarItem(row, "allSentenceWordNumber"), -1),
                               VarAsInt32(VarItem(row, "repeatSentenceWordNumber"), -1),
                               VarAsInt32(VarItem(row, "termNumber"), -1),
                               VarAsInt32(VarItem(row, "corpusNumber"), -1)};
    for (int k = 0; k < 4; ++k)
      if (counts[k] > 0) sums[k] += counts[k];
    aFunc(1, VarAsText(VarItem(row, "filename")), NumberText(counts[0]), NumberText(counts[1]),
          RateText(counts[1], counts[0]), NumberText(counts[2]), NumberText(counts[3]));
  });
  aFunc(2, kTotalName, NumberText(sums[0]), NumberText(sums[1]), RateText(sums[1], sums[0]),
        NumberText(sums[2]), NumberText(sums[3]));
}

quillon_xls::WriteResult TProjectManager::SaveProjectReport(const CVariant& aProject,
                                                            const std::string& aFileName) const {
  quillon_xls::ReportTable table = {{"稿件名称", "总字数", "重复字数", "重复率", "术语条数", "语料条数"}};
  VisitProjectReport(aProject, [&](int, const std::string& name, const std::string& total,
                                   const std::string& repeated, const std::string& rate,
                                   const std::string& terms, const std::string& corpus) {
    table.push_back({name, total, repeated, rate, terms, corpus});
  });
  return quillon_xls::WriteReport(table, aFileName);
}

}  // namespace quillon
