#include <string_view>

#include "client/quillon/biz/xls/format_writers.h"
#include "client/quillon/biz/xls/report_file.h"
#include "client/quillon/biz/xls/valid_utf8.h"

namespace quillon_xls {
namespace {

constexpr std::string_view kHtmlHead =
    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
    "<title>Sheet1</title>\r\n<style>\r\n"
    "table { border-collapse: collapse; }\r\n"
    "td { border: 1px solid #999; padding: 2px 6px; white-space: pre-wrap; }\r\n"
    "</style>\r\n</head>\r\n<body>\r\n<table>\r\n";
constexpr std::string_view kHtmlTail = "</table>\r\n</body>\r\n</html>\r\n";

// A carriage return goes as a reference: HTML parsers fold it into a line
// feed otherwise.
void AppendHtmlEscaped(std::string_view text, std::string* out) {
  for (char ch : text) {
    switch (ch) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      case '\'':
        *out += "&#39;";
        break;
      case '\r':
        *out += "&#13;";
        break;
      default:
        *out += ch;
    }
  }
}

void AppendTabField(std::string_view text, std::string* out) {
  if (text.find_first_of("\t\r\n\"") == std::string_view::npos) {
    *out += text;
    return;
  }
  *out += '"';
  for (char ch : text) {
    if (ch == '"') *out += '"';
    *out += ch;
  }
  *out += '"';
}

}  // namespace

WriteResult WriteHtmlFile(const ReportTable& table, const std::string& path) {
  std::string page(kHtmlHead);
  std::string scratch;
  for (const ReportRow& row : table) {
    page += "<tr>";
    for (const std::string& cell : row) {
      page += "<td>";
      AppendHtmlEscaped(ValidUtf8(cell, &scratch), &page);
      page += "</td>";
    }
    page += "</tr>\r\n";
  }
  page += kHtmlTail;
  return ReplaceReportFile(path, page);
}

WriteResult WriteTabTextFile(const ReportTable& table, const std::string& path) {
  std::string text;
  std::string scratch;
  for (const ReportRow& row : table) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text += '\t';
      AppendTabField(ValidUtf8(row[c], &scratch), &text);
    }
    text += "\r\n";
  }
  return ReplaceReportFile(path, text);
}

}  // namespace quillon_xls
