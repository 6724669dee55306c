// DOCX sources: the paragraphs of word/document.xml's body; the final
// draft is the same package with that part rewritten.
#include <algorithm>

#include "docx_body.h"
#include "run_edit.h"
#include "source_document.h"
#include "xml_doc.h"
#include "zip_package.h"

namespace wyvrel {

namespace {

constexpr char kDocumentPart[] = "word/document.xml";

// Puts each changed sentence's output in place of its text. The output
// goes into a run like the one the sentence starts in; the text around it
// stays in runs like its own.
class ReplaceEdit {
 public:
  // Keeps pointers into outs and a reference to font, so both must outlive the edit. The outputs
  // must come in the order of their spans, as Apply moves through them once.
  ReplaceEdit(DocxParagraph& p, const ParagraphOutputs& outs, const std::string& font)
      : p_(p), font_(font) {
    for (const SentenceOut& o : outs)
      if (o.changed) changed_.push_back(&o);
  }

  void Apply() {
    if (changed_.empty()) return;
    // EditPiece frees the whole run around its piece, so pieces that share a run have to be parted
    // before the first edit.
    for (TextPiece& piece : p_.pieces) SplitRun(piece.node->parent);
    size_t k = 0;
    // Pieces ascend, so k never has to go back. It passes the sentences that end at or before this
    // piece; one that reaches into the next piece is kept for it.
    for (TextPiece& piece : p_.pieces) {
      while (k < changed_.size() && changed_[k]->span.end <= piece.begin) ++k;
      EditPiece(piece, k);
    }
  }

 private:
  // Offsets count in the paragraph's text, not in the piece, and end is exclusive. With out set,
  // begin and end are unused.
  struct Segment {
    int32_t begin, end;           // kept text of the piece
    const SentenceOut* out;       // or an output in its place
  };

  // Cuts the piece into kept text and outputs, then builds a run for each segment. With a piece at
  // 0..10 and a changed sentence at 3..7 the segments are 0..3, the output and 7..10.
  void EditPiece(const TextPiece& piece, size_t k) {
    const int32_t pb = piece.begin, pe = piece.begin + piece.length;
    std::vector<Segment> segments;
    int32_t pos = pb;
    bool touched = false;
    for (size_t j = k; j < changed_.size() && changed_[j]->span.begin < pe; ++j) {
      const Span s = changed_[j]->span;
      touched = true;
      // A sentence over several pieces gives its output once, in the piece it starts in. For 5..12
      // over pieces 0..8 and 8..15, the first keeps 0..5 and adds the output; the second keeps
      // just 12..15.
      if (s.begin >= pb) {
        if (s.begin > pos) segments.push_back({pos, s.begin, nullptr});
        segments.push_back({0, 0, changed_[j]});
      }
      pos = std::max(pos, std::min(s.end, pe));
    }
    // A piece that no changed sentence meets keeps its own run and node.
    if (!touched) return;
    if (pos < pe) segments.push_back({pos, pe, nullptr});
    xmlNode* run = piece.node->parent;
    for (const Segment& seg : segments) {
      const std::u16string_view text =
          seg.out ? std::u16string_view(seg.out->text)
                  : std::u16string_view(p_.text).substr(seg.begin, seg.end - seg.begin);
      // An empty output leaves no run behind, which is how a sentence is removed.
      if (text.empty()) continue;
      xmlNode* r = NewRunLike(run);
      AppendRunText(r, text);
      if (seg.out && seg.out->translated && !font_.empty()) SetRunFont(r, font_);
      xmlAddPrevSibling(run, r);
    }
    // The old run served as the anchor that keeps the new ones in order, so it goes last. From
    // here on piece.node is dangling.
    xmlUnlinkNode(run);
    xmlFreeNode(run);
  }

  DocxParagraph& p_;
  const std::string& font_;
  std::vector<const SentenceOut*> changed_;
};

// The run that holds the paragraph's text at `offset`.
xmlNode* RunAt(const DocxParagraph& p, int32_t offset) {
  for (const TextPiece& piece : p.pieces)
    if (offset < piece.begin + piece.length) return piece.node->parent;
  return p.pieces.empty() ? nullptr : p.pieces.back().node->parent;
}

// The paragraph's properties for its contrast paragraph, without what must
// stay unique: a section break and the record of a changed format.
xmlNode* CopyParagraphProps(xmlNode* p) {
  xmlNode* props = FirstW(p, "pPr");
  if (!props) return nullptr;
  xmlNode* copy = xmlDocCopyNode(props, p->doc, 1);
  for (const char* unique : {"sectPr", "pPrChange"})
    if (xmlNode* c = FirstW(copy, unique)) {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
  return copy;
}

void AddContrast(DocxParagraph& p, const ParagraphOutputs& outs, const std::string& font) {
  const std::vector<ContrastPart> parts = ContrastParts(p.text, outs);
  if (parts.empty()) return;
  xmlNode* contrast = NewW(p.node, "p");
  // w:pPr has to be the first child of a w:p, so it goes in before the runs.
  if (xmlNode* props = CopyParagraphProps(p.node)) xmlAddChild(contrast, props);
  for (const ContrastPart& part : parts) {
    xmlNode* like = RunAt(p, part.out->span.begin);
    if (!like) continue;
    xmlNode* r = NewRunLike(like);
    // The gap belongs in front of the output, in the same run.
    AppendRunText(r, part.gap);
    AppendRunText(r, part.out->text);
    if (part.out->translated && !font.empty()) SetRunFont(r, font);
    xmlAddChild(contrast, r);
  }
  xmlAddNextSibling(p.node, contrast);
}

class DocxSource : public SourceDocument {
 public:
  size_t ParagraphCount() const override { return paragraphs_.size(); }
  const std::u16string& ParagraphText(size_t i) const override { return paragraphs_[i].text; }

  WyvrelStatus Load(const std::string& path) {
    WyvrelStatus opened = package_.Open(path);
    if (!opened.ok()) return opened;
    std::string xml;
    WyvrelStatus read = package_.Read(kDocumentPart, &xml);
    if (!read.ok()) return read;
    WyvrelStatus parsed = ParseXml(xml, kDocumentPart, &doc_);
    if (!parsed.ok()) return parsed;
    xmlNode* body = FindBody(doc_.get());
    if (!body) return {kBadXml, "word/document.xml has no w:document/w:body"};
    // The paragraphs hold raw pointers into doc_'s tree, so doc_ has to stay alive and unreplaced
    // while they are in use.
    paragraphs_ = ReadParagraphs(body);
    return {};
  }

  // Edits the loaded tree itself, so an object serves for one final draft: afterwards
  // ParagraphCount is 0 and the tree holds the outputs. outputs[i] belongs to paragraph i.
  WyvrelStatus WriteFinal(const std::string& path, const std::vector<ParagraphOutputs>& outputs,
                          const FinalStyle& style) override {
    for (size_t i = 0; i < paragraphs_.size() && i < outputs.size(); ++i) {
      if (style.mode == FinalMode::kReplace) ReplaceEdit(paragraphs_[i], outputs[i], style.font).Apply();
      else AddContrast(paragraphs_[i], outputs[i], style.font);
    }
    paragraphs_.clear();  // the pieces point into runs that may be gone
    ZipParts parts;
    for (const std::string& name : package_.Names()) {
      parts.emplace_back(name, std::string());
      WyvrelStatus s = name == kDocumentPart ? SerialiseXml(doc_.get(), &parts.back().second)
                                             : package_.Read(name, &parts.back().second);
      if (!s.ok()) return s;
    }
    // The package is put together in memory first, so a part that fails to read or serialise
    // returns before the target is written.
    std::string bytes;
    WyvrelStatus packed = PackZip(parts, kPackLevel, &bytes);
    if (!packed.ok()) return packed;
    return WriteWholeFile(path, bytes);
  }

 private:
  ZipReader package_;
  XmlDocPtr doc_;
  std::vector<DocxParagraph> paragraphs_;
};

}  // namespace

WyvrelStatus OpenDocxSource(const std::string& path, std::unique_ptr<SourceDocument>* doc) {
  auto source = std::make_unique<DocxSource>();
  WyvrelStatus loaded = source->Load(path);
  if (!loaded.ok()) return loaded;
  *doc = std::move(source);
  return {};
}

}  // namespace wyvrel
