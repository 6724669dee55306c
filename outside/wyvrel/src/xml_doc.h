// XML from outside, parsed with libxml2 without network access, without a
// DTD (a document that declares one is refused) and without entity
// expansion, within libxml2's own depth bound.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

#include "wyvrel_library.h"

namespace wyvrel {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// kBadXml with libxml2's message on failure. A tree parsed `read_only`
// keeps small texts inside their nodes (faster for large drafts) and must
// never be changed.
WyvrelStatus ParseXml(std::string_view bytes, const char* name, XmlDocPtr* doc,
                      bool read_only = false);

// The document as UTF-8 XML with its declaration.
WyvrelStatus SerialiseXml(xmlDoc* doc, std::string* bytes);

// The WordprocessingML namespace, and a test of an element's name in it.
extern const char kWordNs[];
bool IsW(const xmlNode* node, const char* local_name);

// The value of a w: attribute; empty when missing.
std::string WAttr(const xmlNode* node, const char* local_name);

}  // namespace wyvrel
