/*
 * Counts sentences by parsing the XML, recursing to the paragraphs and running the caller's break
 * iterator over each one's joined text. Walk stops descending at a paragraph and leaves that
 * subtree to CollectText, so a paragraph nested in another adds its text to the outer one.
 */
#include "bare_walk.h"

#include <libxml/parser.h>
#include <unicode/unistr.h>

#include <cstring>

namespace bench {

namespace {

// libxml2 keeps the prefix apart from n->name, so "p" matches w:p, and p in other namespaces too.
bool IsW(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

void CollectText(const xmlNode* n, std::string* text) {
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (IsW(c, "t")) {
      for (const xmlNode* t = c->children; t; t = t->next)
        if (t->type == XML_TEXT_NODE) *text += reinterpret_cast<const char*>(t->content);
    } else if (c->type == XML_ELEMENT_NODE) {
      CollectText(c, text);
    }
  }
}

void Walk(const xmlNode* n, icu::BreakIterator* it, long* sentences) {
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (IsW(c, "p")) {
      std::string text;
      CollectText(c, &text);
      const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
      // The iterator reads u in place, so u must live through the loop. Each next() ends one
      // sentence: boundaries 0, 12, 30 count two, and empty text counts none.
      it->setText(u);
      it->first();
      while (it->next() != icu::BreakIterator::DONE) ++*sentences;
    } else if (c->type == XML_ELEMENT_NODE) {
      Walk(c, it, sentences);
    }
  }
}

}  // namespace

long BareWalk(const std::string& xml, icu::BreakIterator* it) {
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr,
                              XML_PARSE_NONET);
  long sentences = 0;
  if (doc) Walk(xmlDocGetRootElement(doc), it, &sentences);
  // Freeing a null doc does nothing, so a failed parse returns 0.
  xmlFreeDoc(doc);
  return sentences;
}

}  // namespace bench
