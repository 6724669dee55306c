/*
 * Chooses the reader for a source file by its extension and prepares the contrast text that
 * follows a paragraph. Open only dispatches; the openers it calls do the reading and fill `doc`.
 */
#include "source_document.h"

#include <algorithm>
#include <cctype>

namespace wyvrel {

FileKind KindOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FileKind::kUnknown;
  std::string ext = path.substr(dot + 1);
  // std::tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "docx") return FileKind::kDocx;
  if (ext == "txt") return FileKind::kTxt;
  return FileKind::kUnknown;
}

WyvrelStatus SourceDocument::Open(const std::string& path, std::unique_ptr<SourceDocument>* doc) {
  switch (KindOfPath(path)) {
    case FileKind::kDocx: return OpenDocxSource(path, doc);
    case FileKind::kTxt: return OpenTxtSource(path, doc);
    case FileKind::kUnknown: break;
  }
  return {kFileTypeUnknown, "neither .docx nor .txt"};
}

std::vector<ContrastPart> ContrastParts(std::u16string_view paragraph,
                                        const ParagraphOutputs& outs) {
  std::vector<ContrastPart> parts;
  int32_t previous_end = -1;
  for (const SentenceOut& o : outs) {
    if (o.text.empty()) continue;
    std::u16string_view gap;
    // With spans {0, 3} and {4, 8} the gap is the single unit at 3. The gap and the pointer refer
    // to the arguments, which must outlive the parts.
    if (previous_end >= 0) gap = paragraph.substr(previous_end, o.span.begin - previous_end);
    parts.push_back({gap, &o});
    previous_end = o.span.end;
  }
  return parts;
}

}  // namespace wyvrel
