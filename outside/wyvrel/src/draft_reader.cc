/*
 * Reads a translated draft back from its package. ReadDraft parses the document part, looks for
 * the marker among the body's own paragraphs, and only then lets ReadRows collect keys and
 * translations from the body's tables. The text comes through ReadParagraphs, which ignores run
 * formatting, so hidden markers and keys are read like visible text. On failure the result stays
 * empty.
 */
#include "corvasse/textrules/utf_convert.h"
#include "docx_body.h"
#include "draft.h"
#include "segmenter.h"
#include "sentence_key.h"
#include "xml_doc.h"
#include "zip_package.h"

namespace wyvrel {

namespace {

// Text of nothing but blanks gives an empty string, since b then runs up to e.
std::u16string Trimmed(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

// The source ISO code of a marker paragraph; false for another paragraph.
bool ReadMarker(const std::u16string& text, std::string* iso) {
  const std::string utf8 = Utf16ToUtf8(Trimmed(text));
  const std::string marker = kDraftMarker;
  if (utf8.compare(0, marker.size(), marker) != 0) return false;
  // The marker must end the text or be followed by a blank: "WYVREL-WTD 1 en" gives "en", while
  // "WYVREL-WTD 12" is refused.
  if (utf8.size() > marker.size() && utf8[marker.size()] != ' ') return false;
  *iso = utf8.size() > marker.size() ? utf8.substr(marker.size() + 1) : "";
  return true;
}

// The cell's paragraphs, trimmed and joined by a blank, empty ones left out.
std::u16string CellText(xmlNode* cell) {
  std::u16string text;
  for (const DocxParagraph& p : ReadParagraphs(cell)) {
    const std::u16string t = Trimmed(p.text);
    if (t.empty()) continue;
    if (!text.empty()) text += u' ';
    text += t;
  }
  return text;
}

// The key in a row's first cell: the paragraph that is exactly 16 hex
// digits.
bool CellKey(xmlNode* cell, uint64_t* key) {
  for (const DocxParagraph& p : ReadParagraphs(cell))
    if (ParseKeyText(Utf16ToUtf8(Trimmed(p.text)), key)) return true;
  return false;
}

void ReadRows(xmlNode* table, DraftTranslations* out) {
  ForEachElement(table, [out](xmlNode* row) {
    if (!IsW(row, "tr")) return;
    std::vector<xmlNode*> cells;
    ForEachElement(row, [&](xmlNode* c) {
      if (IsW(c, "tc")) cells.push_back(c);
    });
    uint64_t key;
    // Passes over rows without a key, such as the header row, without an error. key is unset until
    // CellKey succeeds, and cells[2] needs the count tested first.
    if (cells.size() < 3 || !CellKey(cells[0], &key)) return;
    out->rows.emplace_back(key, CellText(cells[2]));
  });
}

}  // namespace

WyvrelStatus ReadDraft(const std::string& path, DraftTranslations* out) {
  *out = DraftTranslations();
  ZipReader package;
  WyvrelStatus s = package.Open(path);
  std::string xml;
  if (s.ok()) s = package.Read("word/document.xml", &xml);
  XmlDocPtr doc;
  if (s.ok()) s = ParseXml(xml, "word/document.xml", &doc, true);
  if (!s.ok()) return s;
  xmlNode* body = FindBody(doc.get());
  if (!body) return {kNotDraft, "no document body"};
  bool marked = false;
  ForEachElement(body, [&](xmlNode* c) {
    // Once marked is set no later paragraph is tried, so the first marker's code stands.
    if (!marked && IsW(c, "p")) marked = ReadMarker(ReadParagraph(c).text, &out->source_iso);
  });
  if (!marked) return {kNotDraft, "no draft marker"};
  ForEachElement(body, [out](xmlNode* c) {
    if (IsW(c, "tbl")) ReadRows(c, out);
  });
  return {};
}

}  // namespace wyvrel
