// The benchmark's source: a generated DOCX book of English sentences in
// paragraphs of five, each paragraph's text cut into three runs (the middle
// one bold), a two-by-two table every twentieth paragraph, and about one
// sentence in ten a repeat of an earlier one.
#pragma once

#include <string>

namespace bench {

struct Book {
  std::string docx;          // the package's bytes
  std::string document_xml;  // its word/document.xml
  long sentences = 0;
};

Book MakeBook(long sentences);

}  // namespace bench
