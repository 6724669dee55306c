/*
 * Turns each paragraph's spans into sentences with text and key, keeping one entry per paragraph
 * even when it has no sentence, so indexes match the document's.
 */
#include "sentences.h"

#include "client/quillon/biz/lang_utils.h"
#include "corvasse/textrules/utf_convert.h"
#include "sentence_key.h"

namespace wyvrel {

DocumentSentences SentencesOf(const SourceDocument& doc, Segmenter* segmenter) {
  DocumentSentences all(doc.ParagraphCount());
  for (size_t i = 0; i < all.size(); ++i) {
    const std::u16string& text = doc.ParagraphText(i);
    for (const Span& span : segmenter->Split(text)) {
      const std::u16string_view s = std::u16string_view(text).substr(span.begin, span.end - span.begin);
      // The text stays as written; only the key uses the normalised form.
      all[i].push_back({span, Utf16ToUtf8(s), Fnv1a64(NormaliseSentence(s))});
    }
  }
  return all;
}

std::string IsoOfLanguage(int32_t lcid) { return lang::TLangUtils::Iso639FromLcid(lcid); }

}  // namespace wyvrel
