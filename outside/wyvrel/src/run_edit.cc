/*
 * Edits w:r elements directly in a libxml2 tree. New nodes take their document and namespace from
 * an existing node, so they are written with the same prefix as their surroundings. Text enters
 * through AppendRunText, which gathers plain characters and flushes them as one w:t, while
 * SplitRun clones run shells with NewRunLike and moves content into them. A node belongs to the
 * tree once it is linked; until then its caller must link or free it.
 */
#include "run_edit.h"

#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "docx_body.h"
#include "xml_doc.h"

namespace wyvrel {

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

void AppendT(xmlNode* run, std::u16string_view text) {
  if (text.empty()) return;
  xmlNode* t = xmlAddChild(run, NewW(run, "t"));
  // Without xml:space="preserve" a word processor may drop blanks at the ends of the text.
  xmlNodeSetSpacePreserve(t, 1);
  const std::string utf8 = Utf16ToUtf8(text);
  // A text node takes raw characters and is escaped on saving, so "&" and "<" need no treatment
  // here.
  xmlAddChild(t, xmlNewDocTextLen(run->doc, X(utf8.c_str()), static_cast<int>(utf8.size())));
}

}  // namespace

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

xmlNode* NewW(xmlNode* like, const char* local_name) {
  return xmlNewDocNode(like->doc, like->ns, X(local_name), nullptr);
}

xmlNode* FirstW(xmlNode* parent, const char* local_name) {
  for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
    if (IsW(c, local_name)) return c;
  return nullptr;
}

xmlNode* NewRunLike(xmlNode* run) {
  // Mode 2 copies attributes and namespaces but no children; the properties follow as a deep copy.
  xmlNode* copy = xmlDocCopyNode(run, run->doc, 2);
  if (xmlNode* props = FirstW(run, "rPr")) xmlAddChild(copy, xmlDocCopyNode(props, run->doc, 1));
  return copy;
}

void AppendRunText(xmlNode* run, std::u16string_view text) {
  std::u16string chunk;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u == u'\t' || u == u'\n') {
      // Flushing first keeps the order: "a\tb" becomes w:t "a", w:tab, w:t "b".
      AppendT(run, chunk);
      chunk.clear();
      xmlAddChild(run, NewW(run, u == u'\t' ? "tab" : "br"));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // A surrogate pair is taken whole, since IsXmlChar refuses each half alone.
      chunk.append(text.substr(i++, 2));
    } else if (IsXmlChar(u) && u != u'\r') {
      chunk.push_back(u);
    }
  }
  AppendT(run, chunk);
}

void SetRunFont(xmlNode* run, const std::string& font) {
  xmlNode* props = FirstW(run, "rPr");
  if (!props) {
    props = NewW(run, "rPr");
    // The schema wants rPr as the first child of the run.
    if (run->children) xmlAddPrevSibling(run->children, props);
    else xmlAddChild(run, props);
  }
  if (xmlNode* old = FirstW(props, "rFonts")) {
    // xmlFreeNode does not unlink, so the node must leave the tree before it is freed.
    xmlUnlinkNode(old);
    xmlFreeNode(old);
  }
  xmlNode* fonts = NewW(run, "rFonts");
  for (const char* which : {"ascii", "hAnsi", "eastAsia", "cs"})
    xmlNewNsProp(fonts, run->ns, X(which), X(font.c_str()));
  // The schema wants rFonts right after rStyle.
  if (xmlNode* style = FirstW(props, "rStyle")) xmlAddNextSibling(style, fonts);
  else if (props->children) xmlAddPrevSibling(props->children, fonts);
  else xmlAddChild(props, fonts);
}

void SplitRun(xmlNode* run) {
  std::vector<xmlNode*> content;
  ForEachElement(run, [&](xmlNode* c) {
    if (!IsW(c, "rPr")) content.push_back(c);
  });
  xmlNode* after = run;
  // The first child stays in the original run. Text, tab, text thus become three runs, and moving
  // `after` along keeps them in order.
  for (size_t i = 1; i < content.size(); ++i) {
    xmlNode* piece = NewRunLike(run);
    xmlUnlinkNode(content[i]);
    xmlAddChild(piece, content[i]);
    after = xmlAddNextSibling(after, piece);
  }
}

}  // namespace wyvrel
