/*
 * Writes the draft as WordprocessingML text, without building a tree, and packs it with the two
 * parts a minimal DOCX package needs. MakeDraft lays down the hidden marker, the table head, a row
 * per entry and the page setup; cell text goes through AppendParagraph to AppendText, which does
 * the escaping. The row layout must match what ReadDraft looks for: the key in the first cell, the
 * translation in the third.
 */
#include <string_view>

#include "draft.h"
#include "sentence_key.h"
#include "zip_package.h"

namespace wyvrel {

namespace {

// Gives the package reader the content type of the relationship part and of the main document.
constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";

// The package-level relationship by which a reader finds the main document part.
constexpr std::string_view kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";

constexpr std::string_view kHidden = "<w:rPr><w:vanish/></w:rPr>";
constexpr std::string_view kBold = "<w:rPr><w:b/></w:rPr>";

// Column widths in twips: landscape A4 less its margins.
constexpr int kWidths[4] = {900, 5000, 5000, 3938};

// True when Word would drop the text's blanks at its ends without
// xml:space="preserve".
bool NeedsPreserve(std::string_view text) {
  return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

// Appends UTF-8 text as XML character data: escaped, without the
// characters XML cannot hold, tabs and line breaks as their elements.
void AppendText(std::string* out, std::string_view text) {
  // Kept for reuse, because a tab or break closes the current w:t and opens another: "a\tb"
  // becomes a w:t with a, a w:tab and a w:t with b.
  const char* open = NeedsPreserve(text) ? "<w:t xml:space=\"preserve\">" : "<w:t>";
  *out += open;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Where char is signed, the bytes of non-ASCII text are negative; compared as they are they
    // would count as below 0x20 and be dropped.
    const auto u = static_cast<unsigned char>(c);
    // Tab and line break must be tested before the rule that drops characters below 0x20, as they
    // fall under it too. Quotes need no escape in character data.
    if (c == '&') *out += "&amp;";
    else if (c == '<') *out += "&lt;";
    else if (c == '>') *out += "&gt;";
    else if (c == '\t') *out += std::string("</w:t><w:tab/>") + open;
    else if (c == '\n') *out += std::string("</w:t><w:br/>") + open;
    else if (u < 0x20) continue;
    // U+FFFE and U+FFFF (EF BF BE/BF) are no XML characters.
    else if (u == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
             (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) i += 2;
    else out->push_back(c);
  }
  *out += "</w:t>";
}

// A paragraph of one run; an empty one for empty text. The draft keeps its
// markup lean: a large draft's reading time grows with its nodes.
void AppendParagraph(std::string* out, std::string_view text, std::string_view run_props = {},
                     bool hidden_mark = false) {
  // With hidden_mark the long form is written even for empty text, as its mark needs properties.
  if (text.empty() && !hidden_mark) {
    *out += "<w:p/>";
    return;
  }
  *out += "<w:p>";
  // The paragraph mark has its own formatting. If just the run were hidden, Word would still show
  // an empty line for the paragraph.
  if (hidden_mark) *out += "<w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr>";
  if (!text.empty()) {
    *out += "<w:r>";
    *out += run_props;
    AppendText(out, text);
    *out += "</w:r>";
  }
  *out += "</w:p>";
}

// Widths come from the table's grid (fixed layout); only the header row
// names them per cell.
void OpenCell(std::string* out) { *out += "<w:tc>"; }

// column indexes kWidths, so it must be 0 to 3.
void OpenHeaderCell(std::string* out, int column) {
  *out += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(kWidths[column]) +
          "\" w:type=\"dxa\"/></w:tcPr>";
}

// The table width 14838 is the sum of kWidths and also the page width 16838 less two margins of
// 1000. A change to one of these has to be carried into the others.
void AppendTableStart(std::string* out) {
  *out +=
      "<w:tbl><w:tblPr><w:tblW w:w=\"14838\" w:type=\"dxa\"/><w:tblBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
  for (int w : kWidths) *out += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  *out += "</w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>";
  // The first heading is no key, so ReadRows leaves this row out. The w:tblHeader above makes Word
  // repeat it on each page.
  const char* heads[4] = {"序号", "原文", "译文", "参考"};
  for (int c = 0; c < 4; ++c) {
    OpenHeaderCell(out, c);
    AppendParagraph(out, heads[c], kBold);
    *out += "</w:tc>";
  }
  *out += "</w:tr>";
}

// The number is for the human reader; a translation finds its sentence again by the key alone.
void AppendRow(std::string* out, size_t number, const DraftRow& row) {
  *out += "<w:tr>";
  OpenCell(out);
  AppendParagraph(out, std::to_string(number));
  // The key needs a paragraph of its own, since CellKey tests whole paragraphs and would not know
  // it with the row number in front.
  AppendParagraph(out, KeyText(row.key), kHidden, true);
  *out += "</w:tc>";
  OpenCell(out);
  AppendParagraph(out, row.source);
  *out += "</w:tc>";
  OpenCell(out);
  AppendParagraph(out, row.translation);
  *out += "</w:tc>";
  OpenCell(out);
  // A w:tc must hold at least one w:p, so a row without references still gets an empty one.
  if (row.references.empty()) AppendParagraph(out, "");
  for (const std::string& ref : row.references) AppendParagraph(out, ref);
  *out += "</w:tc></w:tr>";
}

}  // namespace

WyvrelStatus MakeDraft(const std::string& source_iso, const std::vector<DraftRow>& rows,
                       std::string* package) {
  std::string doc;
  // A rough guess that saves regrowth: 1000 rows reserve 901024 bytes. Longer text just makes the
  // string grow.
  doc.reserve(1024 + rows.size() * 900);
  doc +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body>";
  // Has to be a direct child of the body, not in a cell, for ReadDraft to find it.
  AppendParagraph(&doc, std::string(kDraftMarker) + " " + source_iso, kHidden, true);
  AppendTableStart(&doc);
  for (size_t i = 0; i < rows.size(); ++i) AppendRow(&doc, i + 1, rows[i]);
  doc +=
      "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"
      "<w:pgMar w:top=\"1000\" w:right=\"1000\" w:bottom=\"1000\" w:left=\"1000\" "
      "w:header=\"500\" w:footer=\"500\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  const ZipParts parts = {{"[Content_Types].xml", std::string(kContentTypes)},
                          {"_rels/.rels", std::string(kPackageRels)},
                          {"word/document.xml", std::move(doc)}};
  return PackZip(parts, kPackLevel, package);
}

}  // namespace wyvrel
