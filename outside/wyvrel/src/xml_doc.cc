/*
 * Parses and writes XML through libxml2 and matches WordprocessingML names by namespace. A parsed
 * tree passes to the caller's XmlDocPtr, while strings that libxml2 allocates are copied and freed
 * before a function returns.
 */
#include "xml_doc.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstring>

namespace wyvrel {

const char kWordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The namespace URI is compared and not the prefix, so a document may bind it to a prefix other
// than w.
bool IsW(const xmlNode* node, const char* local_name) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(node->name), local_name) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), kWordNs) == 0;
}

// xmlGetNsProp returns a copy that has to be freed here. An attribute that is present but empty
// looks the same as a missing one.
std::string WAttr(const xmlNode* node, const char* local_name) {
  xmlChar* v = xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(local_name),
                            reinterpret_cast<const xmlChar*>(kWordNs));
  if (!v) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

WyvrelStatus ParseXml(std::string_view bytes, const char* name, XmlDocPtr* doc,
                      bool read_only) {
  // libxml2 takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > INT_MAX) return {kFileTooLarge, std::string(name) + " too large"};
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return {kInternal, "no XML parser"};
  // No XML_PARSE_NOENT (no entity expansion), no DTDLOAD, no XINCLUDE.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      (read_only ? XML_PARSE_COMPACT : 0);
  doc->reset(xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), name, nullptr,
                               options));
  std::string message;
  if (!*doc) {
    // The error belongs to the parser context, so its text is copied before the context is freed.
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    message = e && e->message ? e->message : "malformed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
  }
  xmlFreeParserCtxt(ctxt);
  if (!*doc) return {kBadXml, std::string(name) + ": " + message};
  // Parsing alone does not reject a DTD, so the finished tree is checked and dropped.
  if ((*doc)->intSubset || (*doc)->extSubset) {
    doc->reset();
    return {kBadXml, std::string(name) + ": a DTD is not allowed"};
  }
  if (!xmlDocGetRootElement(doc->get())) {
    doc->reset();
    return {kBadXml, std::string(name) + ": no root element"};
  }
  return {};
}

WyvrelStatus SerialiseXml(xmlDoc* doc, std::string* bytes) {
  // Stays null when libxml2 cannot write the tree.
  xmlChar* mem = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
  if (!mem) return {kInternal, "cannot write the XML"};
  bytes->assign(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
  xmlFree(mem);
  return {};
}

}  // namespace wyvrel
