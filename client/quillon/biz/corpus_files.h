// The corpus files of a final build, in the project's analyze folder:
// the sentence pairs of the analysis as Project.tmx (TMX 1.4) and as
// Project.json, for the corpus export.
//
// Project.tmx: UTF-8 without a byte-order mark, indented by two blanks,
// declared standalone "no" (its indentation is valid only with the TMX
// DTD's declarations); the header that DTD requires (creationtool
// "Wyvrel", creationtoolversion the program's version, segtype "sentence",
// o-tmf "Wyvrel", adminlang "en-US", srclang, datatype "rtf", creationdate,
// creationid "WYVREL"), then one tu per pair (the entries 2k and 2k+1 of
// OrginTransSentences; a last entry without a partner, and a pair that
// holds something other than texts, are left out), each with the header's
// date. Characters that XML 1.0 cannot hold are left out of the texts.
//
// Project.json: the pairs' array as compact JSON and CR LF, UTF-8 with a
// byte-order mark.
//
// Both are replaced whole (platform/durable_file.h): a failed write leaves
// the last good file in place.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace quillon {

inline constexpr char kProjectTmxName[] = "Project.tmx";
inline constexpr char kProjectJsonName[] = "Project.json";

// `aText` (UTF-8) without what XML 1.0 cannot carry: control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF, encoded
// surrogates and bytes that are no UTF-8.
std::string XmlCharacters(std::string_view aText);

// "yyyymmddThhnnssZ" of a calendar time, in UTC.
std::string TmxDate(std::time_t aUtc);

// The bytes of Project.tmx for the sentences (an array, or null for none).
// Throws std::runtime_error when the XML writer fails.
std::string TmxDocument(const rapidjson::Value* aSentences, const std::string& aSourceIso,
                        const std::string& aTargetIso, const std::string& aDate);

// The bytes of Project.json for the array.
std::string ProjectJsonBytes(const rapidjson::Value& aSentences);

// What a successful final build writes from TotalOrginDraftTransAnalyzeData
// (`aTotal`): Project.tmx, unless a language has no ISO code, then
// Project.json when the total holds OrginTransSentences, the folder made
// when missing. Failures are logged as debug texts ("生成 TMX 失败: " and
// the reason for the TMX) and go no further: the build stands.
void WriteCorpusFiles(const rapidjson::Value& aTotal, int32_t aSourceLang, int32_t aTargetLang,
                      const std::string& aAnalyzeDir, std::time_t aUtc);

}  // namespace quillon
