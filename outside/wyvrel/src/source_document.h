// A source draft, TXT or DOCX: its paragraphs' texts for the builders, and
// the final draft written from what the final builder decided for each of
// their sentences.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "segmenter.h"
#include "wyvrel_library.h"

namespace wyvrel {

// What a final draft holds in place of one sentence.
struct SentenceOut {
  Span span;          // the sentence in its paragraph
  std::u16string text;  // the translation, the source again, or nothing
  bool changed = false;     // text differs from the source sentence
  bool translated = false;  // text is a translation (it takes the font)
};

// The outputs of one paragraph's sentences, in order.
using ParagraphOutputs = std::vector<SentenceOut>;

enum class FinalMode {
  kReplace,   // each sentence gives way to its output
  kContrast,  // the paragraph stays; a paragraph of the outputs follows it
};

struct FinalStyle {
  FinalMode mode = FinalMode::kReplace;
  std::string font;  // for translated runs; empty keeps the source's fonts
};

// One contrast paragraph's parts: each output with the text that stood
// before it since the previous sentence (nothing before the first).
struct ContrastPart {
  std::u16string_view gap;
  const SentenceOut* out;
};
std::vector<ContrastPart> ContrastParts(std::u16string_view paragraph,
                                        const ParagraphOutputs& outs);

class SourceDocument {
 public:
  virtual ~SourceDocument() = default;

  // Opens a .docx or .txt file (by its extension, in any case).
  static WyvrelStatus Open(const std::string& path, std::unique_ptr<SourceDocument>* doc);

  virtual size_t ParagraphCount() const = 0;
  virtual const std::u16string& ParagraphText(size_t i) const = 0;

  // Writes the final draft to `path`: outputs[i] for paragraph i. The
  // document is changed in memory; write once.
  virtual WyvrelStatus WriteFinal(const std::string& path,
                                  const std::vector<ParagraphOutputs>& outputs,
                                  const FinalStyle& style) = 0;
};

enum class FileKind { kUnknown, kDocx, kTxt };
FileKind KindOfPath(const std::string& path);

WyvrelStatus OpenDocxSource(const std::string& path, std::unique_ptr<SourceDocument>* doc);
WyvrelStatus OpenTxtSource(const std::string& path, std::unique_ptr<SourceDocument>* doc);

}  // namespace wyvrel
