/*
 * Writes a build's sentence pairs into the analysis folder twice, as a TMX document and as a JSON
 * array. WriteCorpusFiles finds the array in the total, then runs each output in its own try
 * block, so a failure is logged and neither stops the other nor reaches the caller. TmxDocument
 * makes the whole text in memory through TmxWriter before Replace touches the disk. Sentence text
 * passes through XmlCharacters on its way into the XML, while the JSON takes the array as it
 * stands.
 */
#include "client/quillon/biz/corpus_files.h"

#include <libxml/xmlwriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/lang_utils.h"
#include "client/quillon/biz/usage_log.h"
#include "corvasse/textrules/utf_convert.h"
#include "platform/durable_file.h"
#include "platform/paths.h"

namespace quillon {

namespace {

constexpr mode_t kFileMode = 0644;

// The character ranges XML 1.0 allows. The gap from 0xD800 to 0xDFFF is the surrogates; most
// control characters, 0 among them, also fall outside.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The document as xmlTextWriter makes it, each call checked.
class TmxWriter {
 public:
  TmxWriter() : buffer_(xmlBufferCreate(), xmlBufferFree) {
    if (!buffer_) throw std::runtime_error("out of memory");
    // The writer fills buffer_ but does not own it, so it must be freed first. The destructor's
    // body does that before the members are destroyed.
    writer_ = xmlNewTextWriterMemory(buffer_.get(), 0);
    if (!writer_) throw std::runtime_error("cannot make the XML writer");
  }
  ~TmxWriter() {
    if (writer_) xmlFreeTextWriter(writer_);
  }
  TmxWriter(const TmxWriter&) = delete;
  TmxWriter& operator=(const TmxWriter&) = delete;

  void Start() {
    Check(xmlTextWriterSetIndent(writer_, 1));
    Check(xmlTextWriterSetIndentString(writer_, X("  ")));
    // Not standalone: the TMX DTD declares tmx, header and body with element
    // content, so the indentation inside them is only valid for a document
    // that says it depends on those external declarations.
    Check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "no"));
  }
  void Open(const char* name) { Check(xmlTextWriterStartElement(writer_, X(name))); }
  void Close() { Check(xmlTextWriterEndElement(writer_)); }
  void Attribute(const char* name, const std::string& value) {
    Check(xmlTextWriterWriteAttribute(writer_, X(name), X(value.c_str())));
  }
  void Text(const std::string& text) { Check(xmlTextWriterWriteString(writer_, X(text.c_str()))); }
  // Ends the document and gives its bytes.
  std::string Finish() {
    Check(xmlTextWriterEndDocument(writer_));
    // The content is read only after this, since output could still sit in the writer. Clearing
    // the pointer then keeps the destructor from freeing it again; no other method may be called
    // after Finish.
    xmlFreeTextWriter(writer_);  // flushes into the buffer
    writer_ = nullptr;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_.get())),
                       static_cast<size_t>(xmlBufferLength(buffer_.get())));
  }

 private:
  static void Check(int rc) {
    if (rc < 0) throw std::runtime_error("the XML writer failed");
  }

  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer_;
  xmlTextWriterPtr writer_ = nullptr;
};

void WriteHeader(TmxWriter& w, const std::string& source_iso, const std::string& date) {
  w.Open("header");
  w.Attribute("creationtool", "Wyvrel");
  w.Attribute("creationtoolversion", ts_platform::ProgramVersion());
  w.Attribute("segtype", "sentence");
  w.Attribute("o-tmf", "Wyvrel");
  w.Attribute("adminlang", "en-US");
  w.Attribute("srclang", source_iso);
  w.Attribute("datatype", "rtf");
  w.Attribute("creationdate", date);
  w.Attribute("creationid", "WYVREL");
  w.Close();
}

void WriteVariant(TmxWriter& w, const std::string& iso, const rapidjson::Value& text) {
  w.Open("tuv");
  w.Attribute("xml:lang", iso);
  w.Open("seg");
  // The text goes on as a C string, so a NUL inside it would cut the sentence short; XmlCharacters
  // takes it out beforehand. Markup characters such as & and < are escaped by the XML writer and
  // need no treatment here.
  w.Text(XmlCharacters(std::string_view(text.GetString(), text.GetStringLength())));
  w.Close();
  w.Close();
}

// Replaces `path` with `bytes`; throws with the reason when it cannot.
void Replace(const std::string& path, std::string_view bytes) {
  std::string error;
  if (ts_platform::ReplaceFile(path, bytes, kFileMode, &error) ==
      ts_platform::ReplaceStatus::kFailed)
    throw std::runtime_error(error);
}

const rapidjson::Value* Sentences(const rapidjson::Value& total) {
  if (!total.IsObject()) return nullptr;
  const auto it = total.FindMember("OrginTransSentences");
  return it != total.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
}

void WriteTmx(const rapidjson::Value* sentences, int32_t source_lang, int32_t target_lang,
              const std::string& folder, std::time_t utc) {
  const std::string source_iso = TLangUtils::Iso639FromLcid(source_lang);
  const std::string target_iso = TLangUtils::Iso639FromLcid(target_lang);
  // Either language without an ISO code ends the TMX before a folder or file is touched, so an
  // earlier TMX stays as it was. The message gives both numbers, since the test does not tell
  // which one failed.
  if (source_iso.empty() || target_iso.empty()) {
    char text[128];
    std::snprintf(text, sizeof(text), "生成 TMX 碰到无法转换为 ISO 的语种 %d -> %d", source_lang,
                  target_lang);
    throw std::runtime_error(text);
  }
  const std::string document = TmxDocument(sentences, source_iso, target_iso, TmxDate(utc));
  MakeFolders(folder);
  Replace(folder + "/" + kProjectTmxName, document);
}

}  // namespace

std::string XmlCharacters(std::string_view aText) {
  const auto* p = reinterpret_cast<const unsigned char*>(aText.data());
  const auto* end = p + aText.size();
  std::string out;
  out.reserve(aText.size());
  while (p < end) {
    const unsigned char* next = nullptr;
    const uint32_t c = DecodeUtf8(p, end, &next);
    // Characters that pass are copied as their original bytes, not encoded again. The others
    // vanish without a substitute: a, U+0001, b becomes ab.
    if (c != kSkippedSequence && IsXmlChar(c))
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(next - p));
    p = next;
  }
  return out;
}

std::string TmxDate(std::time_t aUtc) {
  std::tm t{};
  if (!gmtime_r(&aUtc, &t)) return std::string();
  char text[32];
  // strftime gives 0 when the result does not fit and the buffer's content is then unspecified,
  // hence the empty string. A time of 0 gives 19700101T000000Z.
  return std::strftime(text, sizeof(text), "%Y%m%dT%H%M%SZ", &t) ? std::string(text)
                                                                  : std::string();
}

std::string TmxDocument(const rapidjson::Value* aSentences, const std::string& aSourceIso,
                        const std::string& aTargetIso, const std::string& aDate) {
  TmxWriter w;
  w.Start();
  w.Open("tmx");
  w.Attribute("version", "1.4");
  WriteHeader(w, aSourceIso, aDate);
  w.Open("body");
  // A null pointer or a value that is no array counts as no sentences, which yields a valid
  // document with an empty body.
  const rapidjson::SizeType n = aSentences && aSentences->IsArray() ? aSentences->Size() : 0;
  // Sources and targets alternate. With 5 entries k takes 0 and 2, and the last entry, having no
  // partner, is left out. Writing k + 1 < n rather than k < n - 1 matters because the unsigned n -
  // 1 would wrap round at 0.
  for (rapidjson::SizeType k = 0; k + 1 < n; k += 2) {
    const rapidjson::Value& source = (*aSentences)[k];
    const rapidjson::Value& target = (*aSentences)[k + 1];
    // A pair with a member that is no string is skipped whole, and the pairs after it keep their
    // places.
    if (!source.IsString() || !target.IsString()) continue;
    w.Open("tu");
    w.Attribute("creationdate", aDate);
    w.Attribute("creationid", "WYVREL");
    WriteVariant(w, aSourceIso, source);
    WriteVariant(w, aTargetIso, target);
    w.Close();
  }
  w.Close();  // body
  w.Close();  // tmx
  return w.Finish();
}

std::string ProjectJsonBytes(const rapidjson::Value& aSentences) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> w(text);
  aSentences.Accept(w);
  // A UTF-8 byte order mark goes before the compact JSON and a CR LF after it: ["a","b"] takes 3 +
  // 9 + 2 = 14 bytes. Unlike the TMX, this keeps entries that are not strings and an unpaired last
  // one.
  return "\xEF\xBB\xBF" + std::string(text.GetString(), text.GetSize()) + "\r\n";
}

void WriteCorpusFiles(const rapidjson::Value& aTotal, int32_t aSourceLang, int32_t aTargetLang,
                      const std::string& aAnalyzeDir, std::time_t aUtc) {
  const rapidjson::Value* sentences = Sentences(aTotal);
  try {
    WriteTmx(sentences, aSourceLang, aTargetLang, aAnalyzeDir, aUtc);
  } catch (const std::exception& e) {
    TLogOpertion::DLog(std::string("生成 TMX 失败: ") + e.what());
  }
  // Without the array the TMX has still been attempted, with no pairs, but an existing JSON file
  // is left untouched.
  if (!sentences) return;
  try {
    MakeFolders(aAnalyzeDir);
    Replace(aAnalyzeDir + "/" + kProjectJsonName, ProjectJsonBytes(*sentences));
  } catch (const std::exception& e) {
    TLogOpertion::DLog(std::string("生成 Project.json 失败: ") + e.what());
  }
}

}  // namespace quillon
