// The sentences of a source document, paragraph by paragraph, each with
// its key. Both builders split the same way, so that the final build finds
// every translation of the draft by key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "segmenter.h"
#include "source_document.h"

namespace wyvrel {

struct SourceSentence {
  Span span;
  std::string text;  // UTF-8, trimmed, as it stands in the source
  uint64_t key = 0;
};

using DocumentSentences = std::vector<std::vector<SourceSentence>>;

DocumentSentences SentencesOf(const SourceDocument& doc, Segmenter* segmenter);

// The ISO code that segments a project's language id ("" when it has none).
std::string IsoOfLanguage(int32_t lcid);

}  // namespace wyvrel
