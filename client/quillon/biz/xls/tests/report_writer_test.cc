// The writer's choices and failures. What the files hold is checked by
// independent readers in readback_test.py.
#include "client/quillon/biz/xls/report_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "client/quillon/biz/xls/valid_utf8.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon_xls {
namespace {

using ts_testing::ReadBytes;
using ts_testing::TempDir;

// False for a name too long to look up as well.
bool Exists(const std::string& path) {
  // The error_code overload returns false where the other one would throw.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The near misses matter most: ".xlsm" is not ".xlsx", "r.xls.bak" goes by ".bak", and a dot in a
// folder's name does not count.
TEST(FormatForPath, ChoosesByTheLastEndingInAnyCase) {
  const struct {
    const char* path;
    ReportFormat format;
  } cases[] = {
      {"/p/报告.xls", ReportFormat::kXls}, {"R.XLS", ReportFormat::kXls},
      {"r.Xlsx", ReportFormat::kXlsx},     {"r.htm", ReportFormat::kHtml},
      {"r.HTML", ReportFormat::kHtml},     {"r.txt", ReportFormat::kTabText},
      {"r.xlsm", ReportFormat::kTabText},  {"r.xls.bak", ReportFormat::kTabText},
      {"report", ReportFormat::kTabText},  {"/p/dir.xls/report", ReportFormat::kTabText},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatForPath(c.path), c.format) << c.path;
}

// One ending for each format, so the tests that loop over these reach all four writers.
const char* const kEndings[] = {".xls", ".xlsx", ".html", ".txt"};

// The four paths fail for different reasons, yet each must give kCannotWrite, a reason that names
// the place, and no leftover ".tmp" file.
TEST(WriteReport, UnwritablePlacesFailAndLeaveNothing) {
  TempDir dir;
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("file"), "x"));
  std::filesystem::create_directory(dir.Sub("taken.xls"));
  std::filesystem::create_directory(dir.Sub("taken.xlsx"));
  std::filesystem::create_directory(dir.Sub("taken.html"));
  std::filesystem::create_directory(dir.Sub("taken.txt"));
  const ReportTable table = {{"稿件名称", "总字数"}, {"a.docx", "1000"}};
  for (const char* ending : kEndings) {
    const std::string paths[] = {
        dir.Sub("missing/report") + ending,       // no such folder
        dir.Sub("file/report") + ending,          // a file where a folder should be
        dir.Sub("taken") + ending,                // a folder at the path
        dir.Sub(std::string(300, 'n')) + ending,  // name too long
    };
    for (const std::string& path : paths) {
      const WriteResult r = WriteReport(table, path);
      EXPECT_EQ(r.code, WriteCode::kCannotWrite) << path << ": " << WriteCodeName(r.code);
      EXPECT_NE(r.reason.find(dir.path()), std::string::npos) << r.reason;
      EXPECT_FALSE(Exists(path + ".tmp")) << path;
    }
    // The folder that stood at the path must survive the attempt to replace it.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Sub("taken") + ending));
  }
  EXPECT_EQ(ReadBytes(dir.Sub("file")), "x");
}

TEST(WriteReport, WritesEveryFormatAndReplacesAnOldFile) {
  TempDir dir;
  const ReportTable table = {{"稿件名称"}, {"第一章.docx"}};
  for (const char* ending : kEndings) {
    const std::string path = dir.Sub("报告") + ending;
    // The old content is three bytes long, so the size check below fails if it is still there.
    ASSERT_TRUE(ts_testing::WriteBytes(path, "old"));
    const WriteResult r = WriteReport(table, path);
    ASSERT_TRUE(r.ok()) << ending << ": " << r.reason;
    const std::string bytes = ReadBytes(path);
    EXPECT_GT(bytes.size(), 3u) << ending;
    EXPECT_FALSE(Exists(path + ".tmp")) << ending;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must equal
    // kReportFileMode.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << ending;
  }
}

ReportTable Rows(size_t rows, size_t columns, const std::string& text) {
  return ReportTable(rows, ReportRow(columns, text));
}

// A code unit count of n: emoji take two each.
std::string Emoji(size_t units) {
  // Each round adds four UTF-8 bytes that make one surrogate pair in UTF-16. An odd count is
  // rounded down.
  std::string s;
  for (size_t i = 0; i < units / 2; ++i) s += "\xF0\x9F\x98\x80";
  return s;
}

// Pairs of cases sit on both sides of a limit, such as 65536 and 65537 rows. The emoji cases show
// that the cell limit counts UTF-16 units: 16383 emoji are 65532 bytes but 32766 units and fit,
// while 16384 emoji are 32768 units and do not.
TEST(WriteReport, LimitsOfTheSheetAndTheCell) {
  const struct {
    const char* ending;
    ReportTable table;
    WriteCode code;
  } cases[] = {
      {".xls", Rows(65536, 1, "r"), WriteCode::kOk},
      {".xls", Rows(65537, 1, "r"), WriteCode::kTooManyRows},
      {".xls", Rows(1, 256, "c"), WriteCode::kOk},
      {".xls", Rows(2, 257, "c"), WriteCode::kTooManyColumns},
      {".xls", Rows(1, 1, std::string(32767, 'a')), WriteCode::kOk},
      {".xls", Rows(1, 1, std::string(32768, 'a')), WriteCode::kCellTooLong},
      {".xls", Rows(1, 1, Emoji(32766)), WriteCode::kOk},
      {".xls", Rows(1, 1, Emoji(32768)), WriteCode::kCellTooLong},
      {".xlsx", Rows(1, 16385, "c"), WriteCode::kTooManyColumns},
      {".xlsx", Rows(1, 1, std::string(32767, 'a')), WriteCode::kOk},
      {".xlsx", Rows(1, 1, std::string(32768, 'a')), WriteCode::kCellTooLong},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir.Sub("r" + std::to_string(++n)) + c.ending;
    // An earlier file stands at every path, so a refused table can be shown to leave it untouched.
    ASSERT_TRUE(ts_testing::WriteBytes(path, "earlier report"));
    const WriteResult r = WriteReport(c.table, path);
    EXPECT_EQ(r.code, c.code) << "case " << n << ": " << WriteCodeName(r.code) << " " << r.reason;
    // A successful case has replaced the earlier file, so the checks below apply to failures only.
    if (c.code == WriteCode::kOk) continue;
    EXPECT_FALSE(r.reason.empty()) << "case " << n;
    EXPECT_EQ(ReadBytes(path), "earlier report") << "case " << n;
    EXPECT_FALSE(Exists(path + ".tmp")) << "case " << n;
  }
}

TEST(WriteReport, TabTextQuotesWhatWouldBreakItsFields) {
  TempDir dir;
  const ReportTable table = {
      {"名称", "a\tb", "say \"hi\""},
      {},
      {"two\nlines", "", "bad \xFF byte"},
  };
  // The ending ".csv" is not one that FormatForPath knows, so the output is tab text, not
  // comma-separated.
  ASSERT_TRUE(WriteReport(table, dir.Sub("r.csv")).ok());
  // An empty row still gives its CR LF, and an empty cell leaves two tabs side by side. Dropping
  // the byte FF leaves the spaces on both sides of it.
  EXPECT_EQ(ReadBytes(dir.Sub("r.csv")),
            "名称\t\"a\tb\"\t\"say \"\"hi\"\"\"\r\n"
            "\r\n"
            "\"two\nlines\"\t\tbad  byte\r\n");
}

// The inputs cover a stray byte, an overlong form, an encoded surrogate and a sequence cut short.
// Only the bad bytes go: in the last case E4 B8 is dropped, while the x and the complete character
// after it stay. The literal after FF is split because a following b would be read as another hex
// digit.
TEST(ValidUtf8, DropsWhatIsNotUtf8) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain 中文 \xF0\x9F\x98\x80", "plain 中文 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "ab"},
      {"\xC0\xAF"
       "x",
       "x"},  // overlong
      {"\xED\xA0\x80"
       "x",
       "x"},               // an encoded surrogate
      {"x\xE4\xB8", "x"},  // cut at the end
      {"\xE4\xB8"
       "x\xE4\xB8\xAD",
       "x中"},  // cut, then valid
  };
  for (const auto& c : cases) {
    std::string scratch;
    const std::string in = c.in;
    EXPECT_EQ(ValidUtf8(in, &scratch), c.out) << c.in;
  }
  std::string scratch;
  const std::string valid = "无需复制";
  // Equal pointers prove that valid text comes back as a view of the input and not as a copy in
  // scratch, so the input must outlive the result.
  EXPECT_EQ(ValidUtf8(valid, &scratch).data(), valid.data());
}

}  // namespace
}  // namespace quillon_xls
