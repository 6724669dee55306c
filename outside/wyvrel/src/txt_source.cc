// TXT sources: each line is a paragraph; the final draft keeps the
// encoding, the byte-order mark and every line end.
#include "source_document.h"
#include "text_file.h"
#include "zip_package.h"

namespace wyvrel {

namespace {

// Copies the source up to each changed sentence, puts in its text and goes on after its span.
// Unchanged sentences are carried along with the text between. For "Hi. Yes." with {4, 8} changed
// to "Ja.", it appends "Hi. ", then "Ja.", then nothing. The spans must be in ascending order
// without overlap, or the length passed to append would go wrong.
std::u16string ReplaceLine(const std::u16string& line, const ParagraphOutputs& outs) {
  std::u16string out;
  int32_t pos = 0;
  for (const SentenceOut& o : outs) {
    if (!o.changed) continue;
    out.append(line, pos, o.span.begin - pos);
    out += o.text;
    pos = o.span.end;
  }
  out.append(line, pos, std::u16string::npos);
  return out;
}

// Empty when no output has text, which WriteFinal takes as a sign to add no contrast line.
std::u16string ContrastLine(const std::u16string& line, const ParagraphOutputs& outs) {
  std::u16string out;
  for (const ContrastPart& part : ContrastParts(line, outs)) {
    out += part.gap;
    out += part.out->text;
  }
  return out;
}

class TxtSource : public SourceDocument {
 public:
  explicit TxtSource(TextLines text) : text_(std::move(text)) {}

  size_t ParagraphCount() const override { return text_.lines.size(); }
  const std::u16string& ParagraphText(size_t i) const override { return text_.lines[i]; }

  WyvrelStatus WriteFinal(const std::string& path, const std::vector<ParagraphOutputs>& outputs,
                          const FinalStyle& style) override {
    // Starts a separate text in the source's encoding; text_ itself is not changed.
    TextLines final_text{text_.encoding, {}, {}};
    const std::u16string usual_end = UsualLineEnd();
    for (size_t i = 0; i < text_.lines.size(); ++i) {
      const ParagraphOutputs none;
      // A line beyond the end of `outputs` counts as having no sentences and is written as it was.
      const ParagraphOutputs& outs = i < outputs.size() ? outputs[i] : none;
      if (style.mode == FinalMode::kReplace) {
        final_text.lines.push_back(ReplaceLine(text_.lines[i], outs));
        final_text.ends.push_back(text_.ends[i]);
        continue;
      }
      final_text.lines.push_back(text_.lines[i]);
      const std::u16string contrast = ContrastLine(text_.lines[i], outs);
      if (contrast.empty()) {
        final_text.ends.push_back(text_.ends[i]);
        continue;
      }
      // The last line has no end of its own; the contrast line needs one.
      final_text.ends.push_back(text_.ends[i].empty() ? usual_end : text_.ends[i]);
      final_text.lines.push_back(contrast);
      // The contrast line takes over the original end. With "\n" as the usual end, a last line
      // "Hi." without one becomes "Hi.\n" plus the contrast text, and the file still ends without
      // a line end.
      final_text.ends.push_back(text_.ends[i]);
    }
    std::string bytes;
    // Encoding comes before writing, so text the encoding cannot hold leaves the file at `path`
    // untouched.
    WyvrelStatus encoded = EncodeText(final_text, &bytes);
    if (!encoded.ok()) return encoded;
    return WriteWholeFile(path, bytes);
  }

 private:
  // Takes the first line end found; a file of one unterminated line falls back to "\r\n".
  std::u16string UsualLineEnd() const {
    for (const auto& end : text_.ends)
      if (!end.empty()) return end;
    return u"\r\n";
  }

  TextLines text_;
};

}  // namespace

// `doc` is set only when both reading and decoding succeed.
WyvrelStatus OpenTxtSource(const std::string& path, std::unique_ptr<SourceDocument>* doc) {
  std::string bytes;
  WyvrelStatus read = ReadWholeFile(path, &bytes);
  if (!read.ok()) return read;
  TextLines text;
  WyvrelStatus decoded = DecodeText(bytes, &text);
  if (!decoded.ok()) return decoded;
  *doc = std::make_unique<TxtSource>(std::move(text));
  return {};
}

}  // namespace wyvrel
