// The report's rows and the workbook of them, read back by xlrd and by
// Python's HTML parser (tests/report_peer.py).
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>

#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/project_manager.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

using Rows = std::vector<std::string>;

using quillon_test::Yaml;

// Each row as "kind|name|total|repeated|rate|terms|corpus".
Rows Visit(const std::string& project) {
  Rows rows;
  TProjectManager().VisitProjectReport(
      Yaml(project), [&](int kind, const std::string& name, const std::string& total,
                         const std::string& repeated, const std::string& rate,
                         const std::string& terms, const std::string& corpus) {
        rows.push_back(std::to_string(kind) + "|" + name + "|" + total + "|" + repeated + "|" +
                       rate + "|" + terms + "|" + corpus);
      });
  return rows;
}

std::string Row(const char* name, int total, int repeated, int terms, int corpus) {
  return "{filename: '" + std::string(name) + "', allSentenceWordNumber: " +
         std::to_string(total) + ", repeatSentenceWordNumber: " + std::to_string(repeated) +
         ", termNumber: " + std::to_string(terms) + ", corpusNumber: " + std::to_string(corpus) +
         "}";
}

TEST(VisitProjectReportTest, RowsAndTheTotal) {
  struct Case {
    std::string project;
    Rows rows;
  };
  const Case cases[] = {
      {"{}", {"2|合计：|0|0|-|0|0"}},
      {"{oda: {a: 1}}", {"2|合计：|0|0|-|0|0"}},
      {"{oda: [" + Row("a.docx", 1000, 125, -1, 7) + "]}",
       {"1|a.docx|1000|125|12.50 %|-|7", "2|合计：|1000|125|12.50 %|0|7"}},
      {"{oda: [" + Row("empty.txt", 0, 0, 3, 4) + ", 17, " + Row("b.docx", 300, 100, 5, -1) +
           "]}",
       {"1|empty.txt|0|0|-|3|4", "1|b.docx|300|100|33.33 %|5|-", "2|合计：|300|100|33.33 %|8|4"}},
      // A repeated count that is unknown gives no rate, and none in the sum.
      {"{oda: [" + Row("c.docx", 200, -1, 0, 0) + ", " + Row("d.docx", -1, -1, -1, -1) + "]}",
       {"1|c.docx|200|-|-|0|0", "1|d.docx|-|-|-|-|-", "2|合计：|200|0|0.00 %|0|0"}},
      {"{oda: [{filename: x, allSentenceWordNumber: 99999999999}]}",
       {"1|x|-|0|-|0|0", "2|合计：|0|0|-|0|0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Visit(c.project), c.rows) << c.project;
}

// The cells as the peer reads them, a row per line, cells joined by '|'.
std::string ReadBack(const std::string& path) {
  const char* peer = std::getenv("TS_REPORT_PEER");
  if (!peer) return "no TS_REPORT_PEER";
  const std::string command = "/usr/bin/python3 '" + std::string(peer) + "' '" + path + "'";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return "no peer";
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), out)) > 0;) text.append(buffer, n);
  return ::pclose(out) == 0 ? text : "peer failed: " + text;
}

TEST(SaveProjectReportTest, ReadersOfOtherMakersSeeTheRows) {
  const CVariant project = Yaml("{oda: [" + Row("合同 1.docx", 1000, 125, -1, 7) + ", " +
                                Row("<b>&.txt", 0, 0, 2, 3) + "]}");
  const std::string expected =
      "稿件名称|总字数|重复字数|重复率|术语条数|语料条数\n"
      "合同 1.docx|1000|125|12.50 %|-|7\n"
      "<b>&.txt|0|0|-|2|3\n"
      "合计：|1000|125|12.50 %|2|10\n";
  ts_testing::TempDir dir;
  for (const char* name : {"报告.xls", "报告.XLSX", "报告.html"}) {
    const quillon_xls::WriteResult r = TProjectManager().SaveProjectReport(project, dir.Sub(name));
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(ReadBack(dir.Sub(name)), expected) << name;
  }
}

TEST(SaveProjectReportTest, AFileThatCannotBeWrittenIsReported) {
  ts_testing::TempDir dir;
  const quillon_xls::WriteResult r =
      TProjectManager().SaveProjectReport(Yaml("{}"), dir.Sub("missing/报告.xls"));
  EXPECT_EQ(r.code, quillon_xls::WriteCode::kCannotWrite);
  EXPECT_NE(r.reason.find("missing"), std::string::npos) << r.reason;
}

}  // namespace
}  // namespace quillon
