/*
 * Reads a WordprocessingML tree into paragraphs whose pieces point back at the nodes the text came
 * from. WalkBlocks goes down through tables and wrappers to the paragraphs, WalkInline through
 * inline wrappers to the runs, and ReadRun turns a run's children into pieces by way of Add, which
 * appends to the last paragraph. The nodes stay owned by the document, so it must outlive the
 * result.
 */
#include "docx_body.h"

#include <cstring>

#include "corvasse/textrules/utf_convert.h"
#include "xml_doc.h"

namespace wyvrel {

namespace {

bool IsAnyOf(const xmlNode* n, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (IsW(n, name)) return true;
  return false;
}

// Walks the body once, keeping the field state across runs and
// paragraphs: a field's code may span both.
class BodyReader {
 public:
  std::vector<DocxParagraph> Read(xmlNode* container) {
    WalkBlocks(container);
    return std::move(paragraphs_);
  }

  DocxParagraph ReadOne(xmlNode* p) {
    paragraphs_.push_back(DocxParagraph{p, {}, {}});
    WalkInline(p);
    return std::move(paragraphs_.back());
  }

 private:
  // Fields open at this point; true while inside a field's code.
  std::vector<bool> fields_;

  // An outer field still in its code hides the result of a field nested in it, so the whole stack
  // counts: with {true, false} the inner result is skipped too.
  bool InFieldCode() const {
    for (bool code : fields_)
      if (code) return true;
    return false;
  }

  void WalkBlocks(xmlNode* parent) {
    ForEachElement(parent, [this](xmlNode* c) {
      if (IsW(c, "p")) {
        paragraphs_.push_back(DocxParagraph{c, {}, {}});
        WalkInline(c);
      } else if (IsAnyOf(c, {"tbl", "tr", "tc", "sdt", "sdtContent", "customXml", "ins",
                             "moveTo", "smartTag"})) {
        // Elements not named here are passed over with all they hold, which is how w:del and
        // w:moveFrom drop out.
        WalkBlocks(c);
      }
    });
  }

  void WalkInline(xmlNode* parent) {
    ForEachElement(parent, [this](xmlNode* c) {
      if (IsW(c, "r")) {
        ReadRun(c);
      } else if (IsAnyOf(c, {"hyperlink", "smartTag", "ins", "moveTo", "fldSimple", "sdt",
                             "sdtContent", "customXml", "dir", "bdo"})) {
        WalkInline(c);
      }
    });
  }

  void ReadRun(xmlNode* run) {
    ForEachElement(run, [this](xmlNode* c) {
      if (IsW(c, "fldChar")) {
        const std::string type = WAttr(c, "fldCharType");
        if (type == "begin") fields_.push_back(true);
        else if (type == "separate" && !fields_.empty()) fields_.back() = false;
        else if (type == "end" && !fields_.empty()) fields_.pop_back();
        return;
      }
      // Must follow the w:fldChar branch: the marks that end a field's code stand inside it and
      // would otherwise be skipped, leaving the field open.
      if (InFieldCode()) return;
      if (IsW(c, "t")) {
        std::u16string text;
        for (xmlNode* t = c->children; t; t = t->next)
          if (t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE)
            text += Utf8ToUtf16(reinterpret_cast<const char*>(t->content));
        Add(c, text, true);
      } else if (IsW(c, "tab")) {
        Add(c, u"\t", false);
      } else if (IsW(c, "br") || IsW(c, "cr")) {
        Add(c, u"\n", false);
      } else if (IsW(c, "noBreakHyphen")) {
        Add(c, u"\u2011", false);
      }
    });
  }

  // Pieces tile the text without gaps: "Hi", a tab and "you" get begins 0, 2, 3 and lengths 2, 1,
  // 3. Needs a paragraph pushed beforehand.
  void Add(xmlNode* node, const std::u16string& text, bool is_text) {
    DocxParagraph& p = paragraphs_.back();
    p.pieces.push_back(TextPiece{node, static_cast<int32_t>(p.text.size()),
                                 static_cast<int32_t>(text.size()), is_text});
    p.text += text;
  }

  std::vector<DocxParagraph> paragraphs_;
};

}  // namespace

std::vector<DocxParagraph> ReadParagraphs(xmlNode* container) {
  return BodyReader().Read(container);
}

DocxParagraph ReadParagraph(xmlNode* p) { return BodyReader().ReadOne(p); }

xmlNode* FindBody(xmlDoc* doc) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!IsW(root, "document")) return nullptr;
  xmlNode* body = nullptr;
  ForEachElement(root, [&](xmlNode* c) {
    // ForEachElement cannot stop early, so the test on body keeps the first match.
    if (!body && IsW(c, "body")) body = c;
  });
  return body;
}

}  // namespace wyvrel
