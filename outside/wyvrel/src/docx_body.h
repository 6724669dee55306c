// The text of a WordprocessingML body: its paragraphs, in the body and in
// tables (nested ones too), each as the pieces of text its runs hold.
//
// A piece is one w:t, w:tab ("\t"), w:br or w:cr ("\n") or
// w:noBreakHyphen (U+2011) of a run. Deleted text (w:del, w:moveFrom,
// w:delText) and field codes (w:instrText, and what lies between a field's
// begin and separate marks) are no pieces; a field's result is. Headers,
// notes and text boxes (w:drawing, w:pict, mc:AlternateContent inside a
// run) are not read.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wyvrel {

struct TextPiece {
  xmlNode* node = nullptr;  // the w:t, w:tab, ... element
  int32_t begin = 0;        // in UTF-16 units of the paragraph's text
  int32_t length = 0;
  bool is_text = false;  // a w:t, whose content can be cut
};

struct DocxParagraph {
  xmlNode* node = nullptr;  // the w:p
  std::u16string text;
  std::vector<TextPiece> pieces;
};

// The paragraphs under `container` (w:body, or a w:tc) in document order.
std::vector<DocxParagraph> ReadParagraphs(xmlNode* container);

// One paragraph (a w:p) alone, its field state starting closed.
DocxParagraph ReadParagraph(xmlNode* p);

// The w:body of a document.xml; null when it has none.
xmlNode* FindBody(xmlDoc* doc);

// The element children of a node.
template <typename F>
void ForEachElement(xmlNode* parent, F&& f) {
  for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) f(c);
}

}  // namespace wyvrel
